#!/usr/bin/env python3
"""The fault soak of the print roads (run it as scripts/fault-soak.sh).

    scripts/fault-soak.sh [--minutes M] [--road socket|tcp|serial]
                          [--link-bytes-per-s N] [--kill-spooler]
                          [--long-faults] [--build-dir DIR] [--seed S]
                          [--clean]

In a machine root of its own it starts a simulated M37, installs the M37
package and starts the spooler service, the way ./run.sh does. The printer is
reached on the road --road names: "socket", the simulated printer's own
socket (sim:PATH, the default); "tcp", its TCP listener on 127.0.0.1
(tcp:127.0.0.1:PORT, as a printer on the network); "serial", its
pseudo-terminal (serial:PATH, as a printer on a serial line without flow
control; PATH is a link in the machine root to the printer's terminal).
Switched off and on, the printer on the serial road comes back on a new
terminal under the same link, as a printer whose serial port is a USB adapter
inside it: its device goes and comes back. Then, for M minutes (default 10):

  - a print job about every 0.6 s, by turns through the driver (twl-print,
    spooled and written to the port by the print monitor) and by image
    printing on a channel (twl-sample-client print-image), each a picture of
    230 to 600 dot rows (15 to 38 KB on the wire) in which every row carries
    the job's number, the row's index and the number of rows, so that each
    printed ticket can be read back and told whole, cut or glued;
  - two status pollers, as two diagnostic tools would poll;
  - a fault about every 20 s, cleared after 2 to 6 s: paper out, cover
    open, jam, the link lost in the road's own way, the printer switched off
    and on again, the printer silent, the link slowed further; with
    --kill-spooler every third fault (the third, the sixth, ...) is the
    spooler service killed (SIGKILL) while a large job is being written and
    started again 1 to 3 s later. The link is lost by a disconnect of the
    host on the socket; by a disconnect or the cable pulled for the fault's
    time (the printer's "unplug": bytes lost both ways, the connection up) on
    tcp; by the cable pulled on serial.

With --long-faults every third fault (the second, the fifth, ...) is a long
one: paper out, an open cover or a jam that stands 1 to 3 minutes before it
is mended, as a printer waits for a person. Jobs go on being submitted while
it stands; one that stands when the M minutes are over lengthens the
submitting until it is mended, and the bound of the wait for the queue to
drain grows by 3 minutes.

With --kill-spooler every kill is aimed at a large job: the next driver job
gets 8000 to 16000 dot rows (about 0.5 to 1 MB on the wire), and once the
queue shows it printing the service is killed after a fifth to a half of the
time that the bytes beyond what the road's buffers hold take at the link's
rate (at most 60 s), so that the kill lands while the job is being written.
The buffers counted: the socket's send buffer (net.core.wmem_default), the
terminal's (about 64 KB), and on TCP the send buffer grown to its most
(net.ipv4.tcp_wmem, 4 MB as Linux comes) with the printer's receive window.
No ticket of the driver's 3000 mm form is that large: on TCP, and without
--link-bytes-per-s, the kill comes as soon as the job is seen printing and
mostly lands after its last byte has left the service, while the printer
still reads the ticket. The service's next start logs where the kill
landed, and the report counts it: "reset before the job is written again"
is in its middle, "all of it had gone to port" after its last byte. A large
job that does not reach the port within 120 s gives way to any job being
written.

With --link-bytes-per-s N the printer reads the host's bytes at N bytes/s
(the simulated printer's "slow"), so that faults land inside tickets as
they do on a serial line. At the end the faults stop, the soak waits (with
bounds) for the queue to drain, reads every ticket the printer printed and
prints what became of the jobs, and whether the system is back to normal:
its queue empty and the printer's status idle.

How a job is judged:
  whole          one ticket holds all of its rows, in order, and nothing else
  printed twice  more than one such ticket
  lost           no such ticket; its rows may lie in a cut or glued ticket
  glued ticket   a ticket holding rows of more than one job, or a job's rows
                 started over (e.g. the cut job's rows, then the next job's)
  cut ticket     a ticket holding part of one job only
For a lost job, what the system told:
  named in the log       (driver) the spooler service's log has a line
                         "job N on PORT: ..." for its spooler job N
  reported printed       (driver) it left the queue, its last status seen
                         there showed neither an error nor a deletion, and no
                         log line names it
For a job printed whole, what the system told:
  logged not printed     (driver) the last log line naming it says its
                         ticket did not print ("ticket lost", "ticket cut",
                         "cancelled") and that it is not printed again: an
                         operator would print it twice. A line that says
                         its fate is unknown tells no lie.
  caller never told      (image printing) print-image exited 0, which it
                         does only for a ticket it holds printed (or, before
                         it could tell, for bytes handed over)
For a job that left the queue without printing:
  cancelled by the       (driver) the log names it "cancelled: the printer
  cancel rule            took no data for S s": its port took none of it
                         for the cancel time-out. The system's own decision,
                         told in the queue and the log: counted apart and
                         named, no fault of the soak's verdict.
  deleted while only     (driver) never printed whole, not cancelled by the
  stopped                cancel rule, and it left the queue while a long
                         fault stood: the last sighting of it queued (a look
                         at the queue every 0.2 s, or its submission) came
                         before the fault was mended, or less than 10 s
                         after, and the first look that missed it after the
                         fault began. The printer only waited for a person.
The verdict's zero-counts: glued tickets, jobs printed twice, jobs printed
but logged not printed, lost jobs nobody was told of (reported printed, and
caller never told) and jobs deleted while the printer was only stopped.
Each is 0 when nothing went wrong; the verdict line names those that are
not.
The machine root is kept (its path is printed; --clean removes it): the
tickets, the spooler service's log and soak-report.txt with every job that
was not printed whole once, every faulty ticket and the faults' times.

Everything started is stopped at the end, also on Ctrl-C or SIGTERM, and
every wait is bounded. Exit status 0 when the soak ran and every zero-count
is 0, 1 when one is not (or the soak could not run: then a message says
why), 2 for a bad command line, 130 when interrupted.
"""

import argparse
import hashlib
import os
import random
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib
from dataclasses import dataclass, field
from pathlib import Path
from typing import Optional

PRINTER = "Trevalo M37"
DRIVER = "Quarnholt Trevalo M37"
PORT = "COM1:"
ROADS = ("socket", "tcp", "serial")
TCP_HOST = "127.0.0.1"

JOB_INTERVAL_S = 0.6
FAULT_INTERVAL_S = (15.0, 25.0)   # about every 20 s
FAULT_HOLD_S = (2.0, 6.0)         # cleared after a few seconds
FIRST_FAULT_S = 8.0
POLL_INTERVAL_S = 0.25            # a diagnostic tool's timer
QUEUE_LOOK_INTERVAL_S = 0.2
ROWS = (230, 600)                 # about 63 bytes a dot row on the wire: 15 to 38 KB

# Bounds of every wait.
PRINTER_START_S = 10
TOOL_S = 30                       # setup steps, twl-print, a status inquiry
IMAGE_JOB_S = 200                 # print-image: opening 5 s, three writes of up to 60 s
DRAIN_S = 300                     # the queue and the jobs under way at the end
SETTLE_S = 60                     # the printer's last tickets

# Status labels that tell the caller something is wrong with its ticket.
TROUBLE_LABELS = ("LAST PRINTOUT LOST", "PAPER OUT DETECTED", "PRINT HEAD UP DETECTED",
                  "PRINTER ERROR", "PRINTER STALLED", "SYSTEM FAILURE", "POWER FAILURE")

# --long-faults: faults a person mends, standing 1 to 3 minutes.
LONG_FAULT_KINDS = ("paper out", "cover open", "jam")
LONG_FAULT_HOLD_S = (60.0, 180.0)
LONG_FAULT_GRACE_S = 10.0         # a job leaving the queue this soon after the mend left during the fault

# --kill-spooler: the service is killed while a large job is being written.
LARGE_ROWS = (8000, 16000)        # 0.5 to 1 MB on the wire, more than a socket's or terminal's buffers hold
LARGE_JOB_WAIT_S = 120            # for the large job to reach the port
LARGE_KILL_DELAY_S = 60           # at most, from the moment it is seen being written
LARGE_SPOOL_S = 120               # twl-print renders and spools it

JOB_STATUS_ERROR = 0x2
JOB_STATUS_DELETING = 0x4
JOB_STATUS_PRINTING = 0x10
SERVICE_DOWN_S = (1.0, 3.0)       # a killed spooler service is started again after this
CANCEL_RULE_TEXT = "cancelled: the printer took no data"


class Interrupted(Exception):
    pass


# ---- the job code in the picture --------------------------------------------------------
#
# A dot row (80 bytes on the M37's head) is 48 cells of one byte, each all
# black (1) or all white (0): a start mark (1, 0), the job's number (16 bits),
# the row's index (14 bits), the job's number of rows (14 bits) and an end
# mark (0, 1); then 32 bytes of dots drawn from those three numbers, which
# check the whole row and, unlike the cells, hardly pack. A row whose cells
# are not clean, or whose marks or drawn dots are wrong, is damaged.

HEAD_DOTS = 640
ROW_BYTES = HEAD_DOTS // 8
CELLS = 48
CODE_BITS, INDEX_BITS, COUNT_BITS = 16, 14, 14
MAX_JOB_NUMBER = (1 << CODE_BITS) - 1
MAX_ROWS = (1 << INDEX_BITS) - 1


def row_cells(job: int, index: int, rows: int) -> str:
    return f"10{job:0{CODE_BITS}b}{index:0{INDEX_BITS}b}{rows:0{COUNT_BITS}b}01"


def row_noise(job: int, index: int, rows: int) -> bytes:
    return hashlib.blake2b(f"{job}/{index}/{rows}".encode(), digest_size=ROW_BYTES - CELLS).digest()


def row_dots(job: int, index: int, rows: int) -> bytes:
    """The printed dot row (1 bit a dot, most significant bit leftmost,
    1 = black)."""
    cells = bytes(0xFF if c == "1" else 0 for c in row_cells(job, index, rows))
    return cells + row_noise(job, index, rows)


_CELL_TEXT = bytes.maketrans(b"\x00\xff", b"01")


def decode_row(dots: bytes):
    """One printed dot row: (job, index, rows), "blank" for a white row,
    None for a damaged one."""
    if not dots.strip(b"\x00"):
        return "blank"
    if len(dots) < ROW_BYTES or dots[ROW_BYTES:].strip(b"\x00") or dots[:CELLS].translate(None, b"\x00\xff"):
        return None
    cells = dots[:CELLS].translate(_CELL_TEXT).decode()
    if cells[:2] != "10" or cells[-2:] != "01":
        return None
    job = int(cells[2:2 + CODE_BITS], 2)
    index = int(cells[2 + CODE_BITS:2 + CODE_BITS + INDEX_BITS], 2)
    rows = int(cells[2 + CODE_BITS + INDEX_BITS:-2], 2)
    if index >= rows or dots[CELLS:ROW_BYTES] != row_noise(job, index, rows):
        return None
    return job, index, rows


# ---- PNG ----------------------------------------------------------------------------------

def _chunk(kind: bytes, data: bytes) -> bytes:
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


# The eight RGB pixels of a byte of dots.
_RGB_OF_BYTE = [b"".join(b"\x00\x00\x00" if byte & (0x80 >> bit) else b"\xff\xff\xff" for bit in range(8))
                for byte in range(256)]


def job_picture(job: int, rows: int) -> bytes:
    """The job's picture: an RGB PNG (image printing takes 24 or 32 bits a
    pixel) as wide as the head, one pixel a dot."""
    raw = bytearray()
    for index in range(rows):
        raw += b"\x00"  # no filter
        raw += b"".join(_RGB_OF_BYTE[byte] for byte in row_dots(job, index, rows))
    header = struct.pack(">IIBBBBB", HEAD_DOTS, rows, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", header) + _chunk(b"IDAT", zlib.compress(bytes(raw), 6)) +
            _chunk(b"IEND", b""))


def _unfilter(kind: int, line: bytearray, previous: bytes) -> None:
    # One byte a pixel step for one-bit pictures.
    if kind == 1:
        for i in range(1, len(line)):
            line[i] = (line[i] + line[i - 1]) & 0xFF
    elif kind == 2:
        for i in range(len(line)):
            line[i] = (line[i] + previous[i]) & 0xFF
    elif kind == 3:
        for i in range(len(line)):
            left = line[i - 1] if i else 0
            line[i] = (line[i] + ((left + previous[i]) >> 1)) & 0xFF
    elif kind == 4:
        for i in range(len(line)):
            a = line[i - 1] if i else 0
            b = previous[i]
            c = previous[i - 1] if i else 0
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
    elif kind != 0:
        raise ValueError(f"unknown PNG row filter {kind}")


_INVERT = bytes(255 - i for i in range(256))


def ticket_dot_rows(path: Path) -> list:
    """The dot rows of a ticket the simulated printer wrote (a one-bit PNG),
    each as bytes with 1 = black."""
    data = path.read_bytes()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    pos, idat, header, palette = 8, bytearray(), None, None
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = body
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    if header is None:
        raise ValueError("no PNG header")
    width, height, depth, colour, _, _, interlace = header
    if depth != 1 or colour not in (0, 3) or interlace:
        raise ValueError(f"a PNG of {depth} bits, colour type {colour}, not a printer's ticket")
    # Greyscale: a zero bit is black. Palette: as its first entry says.
    zero_is_black = colour == 0 or (palette is not None and sum(palette[0:3]) < 384)
    stride = (width + 7) // 8
    raw = zlib.decompress(bytes(idat))
    rows, previous = [], bytes(stride)
    for y in range(height):
        start = y * (stride + 1)
        line = bytearray(raw[start + 1:start + 1 + stride])
        _unfilter(raw[start], line, previous)
        previous = bytes(line)
        rows.append(previous.translate(_INVERT) if zero_is_black else previous)
    return rows


# ---- what a ticket holds ---------------------------------------------------------------------

@dataclass
class Segment:
    """Rows of one job in a ticket, each after the one before (a damaged row
    or a row that never came leaves a gap)."""
    job: int
    rows: int       # the job's number of rows
    first: int      # index of the first row here
    last: int       # index of the last row here
    count: int      # rows here

    @property
    def complete(self) -> bool:
        return self.first == 0 and self.last == self.rows - 1 and self.count == self.rows


@dataclass
class Ticket:
    name: str
    segments: list = field(default_factory=list)
    damaged_rows: int = 0
    error: str = ""

    @property
    def kind(self) -> str:
        """whole, glued (rows of two jobs, or a job's rows begun again), cut
        (part of one job), unreadable, or foreign (no job's rows at all)."""
        if self.error or (not self.segments and self.damaged_rows):
            return "unreadable"
        if not self.segments:
            return "foreign"
        if len(self.segments) > 1:
            return "glued"
        return "whole" if self.segments[0].complete and not self.damaged_rows else "cut"

    def describe(self) -> str:
        if not self.segments and not self.damaged_rows:
            return f"{self.name}: {self.error or 'no dot rows'}"
        parts = []
        for s in self.segments:
            gaps = "" if s.count == s.last - s.first + 1 else f", {s.last - s.first + 1 - s.count} missing"
            parts.append(f"{s.count} rows of job {s.job} ({s.first}-{s.last} of {s.rows}{gaps})")
        if self.damaged_rows:
            parts.append(f"{self.damaged_rows} damaged")
        total = sum(s.count for s in self.segments) + self.damaged_rows
        return f"{self.name}: {total} rows = " + " + ".join(parts)


def ticket_of_rows(name: str, rows) -> Ticket:
    ticket = Ticket(name)
    current = None
    for dots in rows:
        row = decode_row(dots)
        if row == "blank":
            continue
        if row is None:
            ticket.damaged_rows += 1
            continue
        job, index, count = row
        if current and current.job == job and current.rows == count and index > current.last:
            current.last = index
            current.count += 1
        else:
            current = Segment(job, count, index, index, 1)
            ticket.segments.append(current)
    return ticket


def read_ticket(path: Path) -> Ticket:
    try:
        return ticket_of_rows(path.name, ticket_dot_rows(path))
    except (OSError, ValueError, zlib.error) as e:
        return Ticket(path.name, error=str(e))


# ---- the roads -----------------------------------------------------------------------------

def printer_link_arguments(road: str, root: Path, tcp_port: Optional[int]) -> list:
    """printer-sim's arguments for the host's side of `road`. A printer
    switched on again keeps its TCP port: the spooler's port names it."""
    control = ["--control", str(root / "printer.ctl")]
    if road == "tcp":
        return ["--tcp", f"{TCP_HOST}:{tcp_port or 0}"] + control
    if road == "serial":
        return ["--pty"] + control
    return ["--socket", str(root / "printer.sock")]


def port_spec(road: str, root: Path, tcp_port: Optional[int]) -> str:
    """The spooler's port for `road` (the TCP port once the printer chose it)."""
    if road == "tcp":
        return f"tcp:{TCP_HOST}:{tcp_port}"
    if road == "serial":
        return f"serial:{root / 'printer-tty'}"
    return f"sim:{root / 'printer.sock'}"


def fault_kinds(road: str, kill_spooler: bool) -> list:
    """The faults a soak on `road` injects: the link is lost in the road's
    own way."""
    link = {"socket": ["disconnect"], "tcp": ["disconnect", "unplug"], "serial": ["unplug"]}[road]
    kinds = ["paper out", "cover open", "jam"] + link + ["printer restart", "silence", "slow"]
    return kinds + (["spooler killed"] if kill_spooler else [])


def announced(text: str) -> dict:
    """The start lines of printer-sim ("socket PATH", "tcp HOST:PORT", "pty
    PATH", "control PATH"), by their first word."""
    lines = {}
    for line in text.splitlines():
        key, _, value = line.partition(" ")
        if value and key in ("socket", "tcp", "pty", "control"):
            lines[key] = value
    return lines


@dataclass
class QueueEntry:
    status: int     # the job's status word
    size: int       # bytes spooled
    text: str = ""  # the status text its port monitor set, if any


def parse_queue(text: str) -> dict:
    """Spooler job id -> QueueEntry, from `twl-spool jobs` ("ID\tDOCUMENT\tN
    bytes\tstatus 0xS", then "\tTEXT" when the job has a status text)."""
    jobs = {}
    for line in text.splitlines():
        m = re.match(r"(\d+)\t.*?\t(\d+) bytes\tstatus 0x([0-9A-Fa-f]+)(?:\t(.*))?$", line)
        if m:
            jobs[int(m.group(1))] = QueueEntry(int(m.group(3), 16), int(m.group(2)), m.group(4) or "")
    return jobs


# ---- the machine ---------------------------------------------------------------------------

class Machine:
    """The simulated printer, the installed package and the spooler service
    in a machine root of their own, and every process started for them."""

    def __init__(self, build_dir: Path, root: Path, link_rate: Optional[int], road: str = "socket"):
        self.bin = build_dir / "bin"
        self.setup_program = build_dir / "setup" / "Twl-SetupWindow"
        self.root = root
        self.tickets = root / "tickets"
        self.road = road
        self.tcp_port: Optional[int] = None
        self.control_path: Optional[str] = None
        self.env = dict(os.environ, TWL_MACHINE_ROOT=str(root / "machine"))
        self.link_rate = link_rate
        self.printer: Optional[subprocess.Popen] = None
        self.printer_starts = 0
        self.service_started = False
        self._children = set()
        self._closed = False      # once shut down, nothing new starts
        self._lock = threading.Lock()

    @property
    def service_log(self) -> Path:
        return self.root / "machine" / "spoolsv.log"

    # Every program runs with a bound; one that outlives it is killed.
    def run(self, args, timeout: float) -> subprocess.CompletedProcess:
        with self._lock:
            if self._closed:
                return subprocess.CompletedProcess(args, -1, "", "not started: the soak is ending")
            process = subprocess.Popen([str(a) for a in args], env=self.env, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, errors="replace")
            self._children.add(process)
        try:
            out, err = process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            out, err = process.communicate()
            err += f"\n(killed after {timeout:g} s)"
            process.returncode = -9
        finally:
            with self._lock:
                self._children.discard(process)
        return subprocess.CompletedProcess(process.args, process.returncode, out, err)

    def tool(self, name: str, *args, timeout: float = TOOL_S) -> subprocess.CompletedProcess:
        return self.run([self.bin / name, *args], timeout)

    def must(self, what: str, result: subprocess.CompletedProcess) -> str:
        if result.returncode != 0:
            raise RuntimeError(f"{what} failed: {(result.stderr or result.stdout).strip()}")
        return result.stdout

    # ---- the simulated printer

    def start_printer(self) -> None:
        out_file = self.root / f"printer-sim-{self.printer_starts}.out"
        with open(out_file, "w") as out, self._lock:
            if self._closed:
                raise RuntimeError("the printer is not started again: the soak is ending")
            self.printer = subprocess.Popen(
                [str(self.bin / "printer-sim"), "--model", "M37", "--edition", "qz",
                 *printer_link_arguments(self.road, self.root, self.tcp_port),
                 "--state", str(self.root / "printer.state"), "--output", str(self.tickets)],
                env=self.env, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT)
        self.printer_starts += 1
        deadline = time.monotonic() + PRINTER_START_S
        while time.monotonic() < deadline:
            text = out_file.read_text(errors="replace")
            if re.search(r"^ready$", text, re.M):
                lines = announced(text)
                self.control_path = lines["control"]
                if self.road == "tcp":
                    self.tcp_port = int(lines["tcp"].rpartition(":")[2])
                if self.road == "serial":
                    # The spooler's port names the link; it follows the new terminal.
                    link = self.root / "printer-tty"
                    fresh = self.root / "printer-tty.new"
                    fresh.unlink(missing_ok=True)
                    fresh.symlink_to(lines["pty"])
                    fresh.replace(link)
                self.set_link(self.link_rate)
                return
            if self.printer.poll() is not None:
                break
            time.sleep(0.05)
        raise RuntimeError(f"the simulated printer did not start: {out_file.read_text(errors='replace').strip()}")

    def stop_printer(self, hard: bool) -> None:
        """Switches the printer off: SIGKILL is the plug pulled, SIGTERM an
        orderly end."""
        with self._lock:
            process, self.printer = self.printer, None
        if process is None or process.poll() is not None:
            return
        process.send_signal(signal.SIGKILL if hard else signal.SIGTERM)
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait(timeout=5)

    def control(self, line: str) -> str:
        """One line to the simulated printer's control socket; its answer."""
        if self.control_path is None or self.printer is None:
            return "ERROR the printer is off"
        try:
            with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
                s.settimeout(5)
                s.connect(self.control_path)
                s.sendall(line.encode() + b"\n")
                answer = b""
                while not answer.endswith(b"\n"):
                    part = s.recv(65536)
                    if not part:
                        break
                    answer += part
            return answer.decode(errors="replace").strip()
        except OSError as e:
            return f"ERROR {e}"

    def set_link(self, rate: Optional[int]) -> None:
        """The printer takes the host's bytes at `rate` bytes/s (None: as fast
        as they come): so many a read, a read every 10 ms."""
        if rate is None:
            self.control("slow off")
        elif rate >= 100:
            self.control(f"slow {min(65536, rate // 100)} 10")
        else:
            self.control(f"slow 1 {max(1, 1000 // rate)}")

    def printer_words(self) -> dict:
        answer = self.control("status")
        return dict(w.split("=", 1) for w in answer.split()[1:] if "=" in w) if answer.startswith("OK") else {}

    # ---- the package and the service

    def install(self) -> None:
        self.tickets.mkdir(parents=True, exist_ok=True)
        self.start_printer()
        self.must("installing the M37 package", self.run([self.setup_program, "-s", "-installM37"], 120))
        self.must("setting the port", self.tool("twl-spool", "port", "set", PORT,
                                                port_spec(self.road, self.root, self.tcp_port)))
        self.must("adding the printer", self.tool("twl-spool", "printer", "add", PRINTER, DRIVER, PORT))
        self.service_started = True
        self.must("starting the spooler service", self.tool("twl-spool", "service", "start"))
        self.must("the first status inquiry", self.tool("twl-sample-client", "status", "--timeout", "10000", PRINTER))
        # The driver's ticket ends where the picture ends.
        self.must("turning variable paper size on", self.tool("twl-sample-client", "variable-paper-size", "on", PRINTER))

    def service_pid(self) -> Optional[int]:
        """The spooler service of this machine root, found by its command line."""
        machine_root = self.env["TWL_MACHINE_ROOT"]
        for entry in Path("/proc").iterdir():
            if not entry.name.isdigit():
                continue
            try:
                words = (entry / "cmdline").read_bytes().split(b"\0")
            except OSError:
                continue
            text = [w.decode(errors="replace") for w in words if w]
            if text and os.path.basename(text[0]) == "spoolsv" and machine_root in text:
                return int(entry.name)
        return None

    def kill_service(self) -> str:
        """The spooler service killed as a crash would end it (SIGKILL)."""
        pid = self.service_pid()
        if pid is None:
            return "ERROR the spooler service was not running"
        os.kill(pid, signal.SIGKILL)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and Path(f"/proc/{pid}").exists():
            stat = Path(f"/proc/{pid}/stat").read_text(errors="replace") if Path(f"/proc/{pid}/stat").exists() else ""
            if stat.rsplit(")", 1)[-1].split()[:1] == ["Z"]:
                break
            time.sleep(0.02)
        return f"OK killed {pid}"

    def start_service(self) -> None:
        deadline = time.monotonic() + TOOL_S
        while True:
            result = self.tool("twl-spool", "service", "start")
            if result.returncode == 0 or time.monotonic() >= deadline:
                break
            time.sleep(0.2)  # the killed service's lock may still be on its way out
        self.must("starting the spooler service again", result)

    def queue(self) -> Optional[dict]:
        """The printer's queue (see parse_queue); None when it cannot be
        read."""
        result = self.tool("twl-spool", "jobs", PRINTER, timeout=10)
        return parse_queue(result.stdout) if result.returncode == 0 else None

    def shutdown(self) -> None:
        with self._lock:
            self._closed = True
            children = list(self._children)
        for process in children:
            if process.poll() is None:
                process.kill()
        if self.service_started:
            stop = subprocess.run([str(self.bin / "twl-spool"), "service", "stop"], env=self.env,
                                  stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
            if stop.returncode != 0:
                say(f"the spooler service did not stop: {stop.stderr.decode(errors='replace').strip()}")
        self.stop_printer(hard=False)


# ---- the printer's status as a caller reads it ---------------------------------------------

@dataclass
class StatusReading:
    answered: bool
    state: str = ""
    lit: tuple = ()

    @property
    def trouble(self) -> list:
        return [label for label in TROUBLE_LABELS if label in self.lit]


def parse_status(text: str) -> StatusReading:
    """The printer's status as twl-sample-client status shows it."""
    state = re.search(r"^\s+state\s+#\d+ (.*)$", text, re.M)
    # The lit labels are the line below the status bits, blank when none is.
    bits = re.search(r"^\s+status bits\s.*\n[ \t]*(.*)$", text, re.M)
    lit = tuple(label.strip() for label in bits.group(1).split(",") if label.strip()) if bits else ()
    return StatusReading(True, state.group(1).strip() if state else "?", lit)


def read_status(machine: Machine, timeout_ms: int = 5000) -> StatusReading:
    result = machine.tool("twl-sample-client", "status", "--timeout", str(timeout_ms), PRINTER,
                          timeout=timeout_ms / 1000 + 10)
    return parse_status(result.stdout) if result.returncode == 0 else StatusReading(False)


def note_queue(sightings: dict, queue: dict, looked: float) -> None:
    """Records one look at the queue, begun at `looked`: the jobs it shows,
    and the jobs it no longer shows that an earlier look or a submission
    before it had seen queued."""
    for job_id, entry in queue.items():
        sightings[job_id] = QueueSighting(entry.status, looked, None, entry.text)
    for job_id, sighting in sightings.items():
        if job_id not in queue and sighting.gone_at is None and sighting.last_seen <= looked:
            sighting.gone_at = looked


def link_buffer_bytes(road: str) -> int:
    """About what the host's end of the road holds of a job's bytes beyond
    what the printer has read: a socket's send buffer; on TCP the send
    buffer grown to its most (net.ipv4.tcp_wmem) and the printer's receive
    window; a terminal's buffers."""
    def number(path: str, index: int, fallback: int) -> int:
        try:
            return int(Path(path).read_text().split()[index])
        except (OSError, ValueError, IndexError):
            return fallback
    if road == "tcp":
        return number("/proc/sys/net/ipv4/tcp_wmem", 2, 4 << 20) + number("/proc/sys/net/ipv4/tcp_rmem", 1, 128 << 10)
    if road == "socket":
        return number("/proc/sys/net/core/wmem_default", 0, 208 << 10)
    return 64 << 10


def kill_delay(size: int, buffered: int, link_rate: Optional[int], rng: random.Random) -> float:
    """How long after a job of `size` bytes is seen printing the service is
    killed: the port takes `buffered` bytes at once and the rest at the
    link's rate, and the kill comes after a fifth to a half of that rest's
    time (at most LARGE_KILL_DELAY_S). A job the buffers hold whole, or a
    link of no set rate, leaves no such time: the kill comes at once, its
    best chance."""
    if not link_rate or size <= buffered:
        return rng.uniform(0.0, 0.2)
    return min(LARGE_KILL_DELAY_S, rng.uniform(0.2, 0.5) * (size - buffered) / link_rate)


# ---- the soak ------------------------------------------------------------------------------

@dataclass
class Job:
    number: int               # the job code in its picture
    road: str                 # "driver" or "image"
    rows: int
    at: float                 # seconds since the soak's start
    spool_id: Optional[int] = None
    submitted: Optional[bool] = None    # the tool's verdict; None while it runs
    refusal: str = ""         # what the tool said when it failed
    queued_at: Optional[float] = None   # (driver) when twl-print had spooled it
    large: bool = False       # made large for a kill of the spooler service


@dataclass
class QueueSighting:
    """What the looks at the queue saw of one spooler job (times in seconds
    since the soak's start)."""
    status: int
    last_seen: float = 0.0            # the last look that found it queued
    gone_at: Optional[float] = None   # the first look after that which did not
    text: str = ""                    # its last status text
    looked: bool = True               # False: known from its submission only

    @property
    def gone(self) -> bool:
        return self.gone_at is not None


@dataclass
class Fault:
    at: float
    kind: str
    hold: float
    answer: str
    long: bool = False
    cleared_at: Optional[float] = None
    large_job: Optional[Job] = None   # spooler killed: the large job it was aimed at

    @property
    def end(self) -> float:
        return self.cleared_at if self.cleared_at is not None else self.at + self.hold


class Soak:
    def __init__(self, machine: Machine, minutes: float, rng: random.Random, kill_spooler: bool = False,
                 long_faults: bool = False):
        self.machine = machine
        self.fault_kinds = fault_kinds(machine.road, kill_spooler)
        self.long_faults = long_faults
        self.minutes = minutes
        self.rng = rng
        self.jobs: list = []
        self.faults: list = []
        self.sightings: dict = {}
        self.polls = [0, 0]           # answered, not answered
        self.stop_faults = threading.Event()
        self.stop_watch = threading.Event()
        self.long_fault_standing = threading.Event()
        self.large_wanted = threading.Event()
        self.large_job: Optional[Job] = None
        self.job_threads: list = []
        self.lock = threading.Lock()
        self.start = time.monotonic()
        self.pictures = machine.root / "pictures"
        self.pictures.mkdir(exist_ok=True)
        self.drain_note = ""

    def now(self) -> float:
        return time.monotonic() - self.start

    # ---- jobs

    def submit(self, job: Job) -> None:
        picture = self.pictures / f"job-{job.number:05d}.png"
        picture.write_bytes(job_picture(job.number, job.rows))
        if job.road == "driver":
            result = self.machine.tool("twl-print", PRINTER, picture, timeout=LARGE_SPOOL_S if job.large else TOOL_S)
            out = result.stdout.strip()
            if result.returncode == 0 and out.isdigit():
                with self.lock:
                    job.spool_id, job.queued_at = int(out), self.now()
                    # A job that leaves the queue before any look finds it
                    # left it after this.
                    self.sightings.setdefault(job.spool_id, QueueSighting(0, job.queued_at, looked=False))
                job.submitted = True
            else:
                job.submitted, job.refusal = False, (result.stderr or out).strip()
        else:
            # Exit status 0 is the caller told its ticket printed; anything
            # else tells it lost or unknown, with a text.
            result = self.machine.tool("twl-sample-client", "print-image", PRINTER, picture, timeout=IMAGE_JOB_S)
            job.submitted = result.returncode == 0
            job.refusal = "" if job.submitted else (result.stderr or result.stdout).strip()

    def submitting(self) -> bool:
        # The soak's time grows by a long fault that stands at its end: jobs
        # go on queueing behind it until it is mended.
        return self.now() < self.minutes * 60 or self.long_fault_standing.is_set()

    def run_jobs(self) -> None:
        number, due = 0, 0.0
        while self.submitting() and number < MAX_JOB_NUMBER:
            number += 1
            road = "driver" if number % 2 else "image"
            large = road == "driver" and self.large_wanted.is_set()
            rows = self.rng.randint(*(LARGE_ROWS if large else ROWS))
            job = Job(number, road, rows, self.now(), large=large)
            with self.lock:
                self.jobs.append(job)
                if large:
                    self.large_wanted.clear()
                    self.large_job = job
            thread = threading.Thread(target=self.submit, args=(job,), daemon=True)
            thread.start()
            self.job_threads.append(thread)
            due += JOB_INTERVAL_S * self.rng.uniform(0.8, 1.2)
            while self.submitting() and self.now() < due:
                time.sleep(min(0.05, max(0.0, due - self.now())))

    # ---- faults

    def inject(self, fault: Fault) -> str:
        m, kind, hold = self.machine, fault.kind, fault.hold
        if kind == "paper out":
            return m.control("paper-out on")
        if kind == "cover open":
            return m.control("cover open")
        if kind == "jam":
            return m.control("jam " + self.rng.choice(["paper", "cutter", "presenter"]))
        if kind == "disconnect":
            return m.control("disconnect")
        if kind == "unplug":
            return m.control(f"unplug {int(hold * 1000)}")
        if kind == "printer restart":
            m.stop_printer(hard=True)
            return "OK switched off"
        if kind == "silence":
            return m.control(f"silence {int(hold * 1000)}")
        if kind == "slow":
            rate = m.link_rate // 8 if m.link_rate else 25600
            m.set_link(max(1, rate))
            return f"OK {max(1, rate)} bytes/s"
        if kind == "spooler killed":
            return self.kill_inside_large_job(fault)
        raise ValueError(kind)

    def kill_inside_large_job(self, fault: Fault) -> str:
        """Kills the spooler service while a large job is being written: the
        next driver job is made large; once the queue shows it printing, part
        of its bytes is let go at the link's rate, then the service is killed.
        A large job not seen printing in time gives way to any job being
        written (at most a few seconds' wait)."""
        with self.lock:
            self.large_job = None
        self.large_wanted.set()
        job, entry = None, None
        deadline = time.monotonic() + LARGE_JOB_WAIT_S
        while entry is None and time.monotonic() < deadline and not self.stop_faults.is_set():
            time.sleep(0.1)
            with self.lock:
                job = self.large_job
                queued = job is not None and job.spool_id is not None
                sighting = self.sightings.get(job.spool_id) if queued else None
            if (job is not None and job.submitted is False) or (sighting is not None and sighting.gone):
                break  # refused, or gone before a look found it printing
            if queued:
                found = (self.look_at_queue() or {}).get(job.spool_id)
                if found is not None and found.status & JOB_STATUS_PRINTING:
                    entry = found
        self.large_wanted.clear()
        m = self.machine
        if entry is None:
            deadline = time.monotonic() + 5
            while time.monotonic() < deadline:
                queue = self.look_at_queue() or {}
                if any(e.status & JOB_STATUS_PRINTING for e in queue.values()):
                    break
                time.sleep(0.05)
            note = "the large job was not seen being written" if job is not None else "no large job was submitted"
            return f"{m.kill_service()}; {note}"
        delay = kill_delay(entry.size, link_buffer_bytes(m.road), m.link_rate, self.rng)
        time.sleep(delay)
        fault.large_job = job
        return (f"{m.kill_service()} {delay:.1f} s into large job {job.number} "
                f"(spooler job {job.spool_id}, {job.rows} rows, {entry.size} bytes)")

    def clear(self, kind: str) -> None:
        m = self.machine
        if kind == "paper out":
            m.control("paper-out off")
        elif kind == "cover open":
            m.control("cover closed")
        elif kind == "jam":
            m.control("jam off")
        elif kind == "printer restart":
            m.start_printer()
        elif kind == "silence":
            m.control("silence 0")
        elif kind == "unplug":
            m.control("unplug 0")
        elif kind == "slow":
            m.set_link(m.link_rate)
        elif kind == "spooler killed":
            m.start_service()

    def next_fault(self) -> Fault:
        """By turns: any short fault; a long one (with --long-faults); a kill
        of the spooler service (with --kill-spooler). A turn whose option is
        off is any short fault too."""
        turn = len(self.faults) % 3
        # A long one only while jobs are still due, so that jobs queue behind it.
        if turn == 1 and self.long_faults and self.now() < self.minutes * 60:
            kind = self.rng.choice(LONG_FAULT_KINDS)
            return Fault(self.now(), kind, self.rng.uniform(*LONG_FAULT_HOLD_S), "", long=True)
        if turn == 2 and "spooler killed" in self.fault_kinds:
            return Fault(self.now(), "spooler killed", self.rng.uniform(*SERVICE_DOWN_S), "")
        kind = self.rng.choice([k for k in self.fault_kinds if k != "spooler killed"])
        return Fault(self.now(), kind, self.rng.uniform(*FAULT_HOLD_S), "")

    def run_faults(self) -> None:
        wait = FIRST_FAULT_S
        while not self.stop_faults.wait(wait):
            fault = self.next_fault()
            with self.lock:
                self.faults.append(fault)
            if fault.long:
                self.long_fault_standing.set()
            fault.answer = self.inject(fault)
            if fault.kind == "spooler killed":
                fault.at = self.now()  # when it was killed, not when a large job was asked for
            time.sleep(fault.hold)  # a fault is always cleared, also when the soak ends meanwhile
            try:
                self.clear(fault.kind)
            except RuntimeError as e:  # the printer or service did not start again; the end makes another try
                with self.lock:
                    fault.answer += f"; not cleared: {e}"
            fault.cleared_at = self.now()
            self.long_fault_standing.clear()
            wait = self.rng.uniform(*FAULT_INTERVAL_S)

    # ---- watchers

    def run_poller(self) -> None:
        while not self.stop_watch.is_set():
            reading = read_status(self.machine, 3000)
            with self.lock:
                self.polls[0 if reading.answered else 1] += 1
            self.stop_watch.wait(POLL_INTERVAL_S)

    def look_at_queue(self) -> Optional[dict]:
        looked = self.now()
        queue = self.machine.queue()
        if queue is None:
            return None
        with self.lock:
            note_queue(self.sightings, queue, looked)
        return queue

    def run_queue_watch(self) -> None:
        while not self.stop_watch.is_set():
            self.look_at_queue()
            self.stop_watch.wait(QUEUE_LOOK_INTERVAL_S)

    # ---- the whole run

    def run(self) -> None:
        watchers = [threading.Thread(target=self.run_poller, daemon=True) for _ in range(2)]
        watchers.append(threading.Thread(target=self.run_queue_watch, daemon=True))
        faults = threading.Thread(target=self.run_faults, daemon=True)
        for thread in watchers + [faults]:
            thread.start()
        self.run_jobs()
        say(f"{len(self.jobs)} jobs submitted; the faults stop, waiting for the queue to drain ...")
        self.stop_faults.set()
        faults.join(max(FAULT_HOLD_S[1], LONG_FAULT_HOLD_S[1]) + LARGE_KILL_DELAY_S + PRINTER_START_S + TOOL_S)
        self.make_printer_normal()
        self.drain()
        self.stop_watch.set()
        for thread in watchers:
            thread.join(15)

    def make_printer_normal(self) -> None:
        m = self.machine
        if m.printer is None or m.printer.poll() is not None:
            m.start_printer()
        if m.service_pid() is None:
            m.start_service()
        for line in ("paper-out off", "cover closed", "jam off", "silence 0", "unplug 0"):
            m.control(line)
        m.set_link(m.link_rate)

    def drain(self) -> None:
        # A long fault leaves a long queue behind it.
        drain_s = DRAIN_S + (LONG_FAULT_HOLD_S[1] if self.long_faults else 0)
        deadline = time.monotonic() + drain_s
        for thread in self.job_threads:
            thread.join(max(0.0, deadline - time.monotonic()))
        running = sum(thread.is_alive() for thread in self.job_threads)
        if running:
            self.drain_note += f"{running} submissions still running after {drain_s} s; "
        while time.monotonic() < deadline:
            queue = self.look_at_queue()
            if queue == {}:
                break
            time.sleep(0.5)
        else:
            self.drain_note += f"the queue did not drain within {drain_s} s; "
        # The printer finishes what reached it: no ticket under way, and no
        # dot row printed for a while (the pollers' inquiries still arrive).
        last, still_since, deadline = None, time.monotonic(), time.monotonic() + SETTLE_S
        while time.monotonic() < deadline:
            words = self.machine.printer_words()
            now_words = (words.get("printed-dot-rows"), words.get("next-ticket"), words.get("printing"))
            if now_words != last:
                last, still_since = now_words, time.monotonic()
            elif time.monotonic() - still_since >= 3 and words.get("printing") == "off":
                break
            time.sleep(0.25)
        else:
            self.drain_note += f"the printer was still busy after {SETTLE_S} s; "


# ---- the report ---------------------------------------------------------------------------

def named_in_log(log: Path) -> dict:
    """Spooler job id -> the service log's lines "job N on PORT: ..."."""
    named = {}
    if log.exists():
        for line in log.read_text(errors="replace").splitlines():
            m = re.search(r"\bjob (\d+) on \S", line)
            if m:
                named.setdefault(int(m.group(1)), []).append(line)
    return named


def kill_landings(log: Path) -> dict:
    """Spooler job id -> where a kill of the service landed in it, as the
    service's next start logged it: "in its middle" (written again after a
    reset) or "after its last byte" (the printer asked what became of it)."""
    landings = {}
    if log.exists():
        for line in log.read_text(errors="replace").splitlines():
            m = re.search(r"\bjob (\d+): (?:printer on port \S+ reset before the job is written again|"
                          r"(all of it had gone to port))", line)
            if m:
                landings[int(m.group(1))] = "after its last byte" if m.group(2) else "in its middle"
    return landings


def cancelled_by_rule(lines: list) -> bool:
    """The log names the job cancelled by the print monitor's cancel rule:
    its port took none of it for the cancel time-out."""
    return any(CANCEL_RULE_TEXT in line for line in lines)


@dataclass
class Verdict:
    """What became of the jobs, by the tickets and by what the system told."""
    whole_count: dict = field(default_factory=dict)   # job number -> whole tickets
    pieces: dict = field(default_factory=dict)        # job number -> tickets with some of its rows
    whole: list = field(default_factory=list)         # jobs printed whole at least once
    refused: list = field(default_factory=list)       # the submitting tool failed: the caller was told
    refused_printed: list = field(default_factory=list)
    lost: list = field(default_factory=list)          # submitted, never printed whole
    lost_named: list = field(default_factory=list)
    lost_reported: list = field(default_factory=list)
    unseen_image: list = field(default_factory=list)
    whole_logged_unprinted: list = field(default_factory=list)
    twice: list = field(default_factory=list)
    tickets_by_kind: dict = field(default_factory=dict)
    cancelled_by_rule: list = field(default_factory=list)      # (driver) named cancelled by the cancel rule
    deleted_while_stopped: list = field(default_factory=list)  # (driver) left the queue unprinted in a long fault

    def zero_counts(self) -> dict:
        """The figures that are zero when nothing went wrong, by their names
        in the report."""
        return {
            "glued tickets": len(self.tickets_by_kind.get("glued", [])),
            "printed twice": len(self.twice),
            "printed, logged not printed": len(self.whole_logged_unprinted),
            "lost, nobody told": len(self.lost_reported) + len(self.unseen_image),
            "deleted while only stopped": len(self.deleted_while_stopped),
        }

    def failed(self) -> list:
        """The zero-counts that are not zero, with their figures."""
        return [f"{name} {n}" for name, n in self.zero_counts().items() if n]


def left_during(sighting: Optional[QueueSighting], queued_at: Optional[float], stops) -> Optional[tuple]:
    """The long fault (start, end) during which the job left the queue: it
    was last known queued (by a look, or by its submission) before the
    fault's end and a grace time, and the first look that missed it came
    after the fault's start. None when it left at no such time or is not
    known to have left."""
    if sighting is None or sighting.gone_at is None:
        return None
    present = max(sighting.last_seen, queued_at or 0.0)
    for start, end in stops:
        if present < end + LONG_FAULT_GRACE_S and sighting.gone_at > start:
            return start, end
    return None


def judge(jobs: list, tickets: list, named: dict, sightings: dict, final_queue: Optional[dict],
          stops=()) -> Verdict:
    """`stops`: the long faults as (start, end) in seconds since the soak's
    start, the times of `sightings`."""
    v = Verdict()
    for ticket in tickets:
        v.tickets_by_kind.setdefault(ticket.kind, []).append(ticket)
        if ticket.kind == "whole":
            job = ticket.segments[0].job
            v.whole_count[job] = v.whole_count.get(job, 0) + 1
        else:
            for segment in ticket.segments:
                v.pieces.setdefault(segment.job, []).append(ticket.name)

    def reported_printed(job: Job) -> bool:
        # The spooler's word on a driver job: it left the queue with neither
        # an error nor a deletion shown, and the log names it nowhere.
        if job.spool_id in named:
            return False
        if final_queue is None or job.spool_id in final_queue:
            return False
        sighting = sightings.get(job.spool_id)
        return sighting is None or not sighting.status & (JOB_STATUS_ERROR | JOB_STATUS_DELETING)

    def logged_unprinted(job: Job) -> bool:
        # The last word of the log on the job says it did not print and is
        # not printed again; "unknown" is no such claim.
        lines = named.get(job.spool_id, [])
        if not lines:
            return False
        last = lines[-1]
        claims = ("ticket lost" in last or "ticket cut" in last or "cancelled" in last)
        return claims and "not printed" in last and "unknown" not in last

    for job in jobs:
        printed = v.whole_count.get(job.number, 0)
        by_rule = job.road == "driver" and cancelled_by_rule(named.get(job.spool_id, []))
        if by_rule:
            v.cancelled_by_rule.append(job)
        elif (job.road == "driver" and job.submitted and not printed and
              left_during(sightings.get(job.spool_id), job.queued_at, stops)):
            v.deleted_while_stopped.append(job)
        if printed:
            v.whole.append(job)
            if job.road == "driver" and logged_unprinted(job):
                v.whole_logged_unprinted.append(job)
        if printed > 1:
            v.twice.append(job)
        if job.submitted is False:
            v.refused.append(job)
            if printed:
                v.refused_printed.append(job)
            continue
        if printed:
            continue
        v.lost.append(job)
        if job.road == "driver":
            if job.spool_id in named:
                v.lost_named.append(job)
            elif reported_printed(job):
                v.lost_reported.append(job)
        elif job.submitted:
            v.unseen_image.append(job)
    return v


def job_names(jobs: list, most: int = 8) -> str:
    """A few jobs by their numbers (and spooler job ids)."""
    names = [f"{j.number}" + (f"/{j.spool_id}" if j.spool_id is not None else "") for j in jobs[:most]]
    return "jobs " + ", ".join(names) + (f", ... ({len(jobs) - most} more)" if len(jobs) > most else "")


def kill_figures(faults: list, landings: dict) -> str:
    """Where the kills of the spooler service landed, by what its next
    start logged of the large job each was aimed at."""
    kills = [f for f in faults if f.kind == "spooler killed"]
    aimed = [f for f in kills if f.large_job is not None]
    where = [landings.get(f.large_job.spool_id) for f in aimed]
    inside, after = where.count("in its middle"), where.count("after its last byte")
    return (f"{len(kills)} kills: {inside} inside a large job's writing, {after} after its last byte, "
            f"{len(aimed) - inside - after} not logged, {len(kills) - len(aimed)} not at a large job")


def report(soak: Soak, args, final_queue: Optional[dict], final_status: StatusReading) -> tuple:
    """The summary lines, the details for soak-report.txt and the
    zero-counts that are not zero."""
    machine = soak.machine
    tickets = [read_ticket(p) for p in sorted(machine.tickets.glob("ticket-*.png"))]
    named = named_in_log(machine.service_log)
    jobs = soak.jobs
    long_faults = [f for f in soak.faults if f.long]
    stops = [(f.at, f.end) for f in long_faults]
    v = judge(jobs, tickets, named, soak.sightings, final_queue, stops)
    kinds = {kind: v.tickets_by_kind.get(kind, []) for kind in ("whole", "glued", "cut", "unreadable", "foreign")}

    normal = (final_queue == {} and final_status.answered and final_status.state == "IDLE" and
              "PRINTER READY" in final_status.lit and
              not [x for x in final_status.trouble if x != "LAST PRINTOUT LOST"])
    status_text = (f"status {final_status.state}" + (f" ({', '.join(final_status.lit)})" if final_status.lit else "")
                   if final_status.answered else "status not answered")
    queue_text = ("queue not readable" if final_queue is None else "queue empty" if not final_queue
                  else f"{len(final_queue)} jobs still queued")
    faults_by_kind: dict = {}
    for f in soak.faults:
        kind = f.kind + (" (long)" if f.long else "")
        faults_by_kind[kind] = faults_by_kind.get(kind, 0) + 1
    drivers = sum(j.road == "driver" for j in jobs)
    lost_driver = sum(j.road == "driver" for j in v.lost)
    printer = machine.printer_words()
    link = f"{args.link_bytes_per_s} bytes/s" if args.link_bytes_per_s else "normal"
    road = f"{args.road} ({port_spec(machine.road, machine.root, machine.tcp_port)})"
    glued = kinds["glued"]
    landings = kill_landings(machine.service_log)
    zero = v.zero_counts()
    failed = v.failed()

    def named_list(selected: list) -> str:
        return f"  ({job_names(selected)})" if selected else ""

    lines = [
        f"fault soak: {args.minutes:g} min, road {road}, link {link}, seed {args.seed}" +
        (", spooler service killed now and then" if args.kill_spooler else "") +
        (", long faults" if args.long_faults else ""),
        f"faults                         {len(soak.faults):5d}  (" +
        ", ".join(f"{k} {n}" for k, n in sorted(faults_by_kind.items())) + ")",
    ]
    if args.long_faults:
        lines.append(f"long faults                    {len(long_faults):5d}  (" +
                     ", ".join(f"{f.kind} {f.end - f.at:.0f} s from {f.at:.0f} s" for f in long_faults) + ")")
    if args.kill_spooler:
        large = [j for j in jobs if j.large]
        lines.append(f"large jobs                     {len(large):5d}  ({kill_figures(soak.faults, landings)})")
    lines += [
        f"jobs submitted                 {len(jobs):5d}  ({drivers} driver, {len(jobs) - drivers} image printing)",
        f"whole tickets                  {len(v.whole):5d}",
        f"refused or told not printed    {len(v.refused):5d}  (the caller was told)" +
        (f"; {len(v.refused_printed)} printed whole all the same" if v.refused_printed else ""),
        f"lost                           {len(v.lost):5d}  ({lost_driver} driver, {len(v.lost) - lost_driver} image printing)",
        f"  driver: named in the log     {len(v.lost_named):5d}",
        f"  nobody told                  {zero['lost, nobody told']:5d}  (driver reported printed "
        f"{len(v.lost_reported)}, image caller never told {len(v.unseen_image)})",
        f"cancelled by the cancel rule   {len(v.cancelled_by_rule):5d}" + named_list(v.cancelled_by_rule),
        f"deleted while only stopped     {len(v.deleted_while_stopped):5d}" + named_list(v.deleted_while_stopped),
        f"printed, logged not printed    {len(v.whole_logged_unprinted):5d}  (driver)",
        f"glued tickets                  {len(glued):5d}" +
        ("  e.g. " + "; ".join(t.describe() for t in glued[:2]) if glued else ""),
        f"cut tickets                    {len(kinds['cut']):5d}",
        f"unreadable tickets             {len(kinds['unreadable']):5d}",
        f"printed twice                  {len(v.twice):5d}",
        f"back to normal                 {'  yes' if normal else '   no'}  ({queue_text}, {status_text})",
        f"status polls                   {soak.polls[0]:5d}  answered, {soak.polls[1]} not answered",
        f"the printer counted            {printer.get('tickets', '?'):>5}  tickets, {printer.get('lost-tickets', '?')} lost",
    ]
    if soak.drain_note:
        lines.append("note: " + soak.drain_note.rstrip("; "))
    if kinds["foreign"]:
        lines.append(f"note: {len(kinds['foreign'])} tickets without any job's rows")
    lines.append("verdict: " + (f"FAILED ({', '.join(failed)})" if failed else
                                "passed (" + ", ".join(f"{name} 0" for name in zero) + ")"))
    if not args.clean:
        lines.append(f"details: {machine.root / 'soak-report.txt'}")

    detail = ["faults (seconds from the start, kind, held, the printer's answer):"]
    detail += [f"  {f.at:7.1f}  {f.kind + (' (long)' if f.long else ''):23s} {f.end - f.at:5.1f} s  {f.answer}"
               for f in soak.faults]
    detail.append("jobs not printed whole exactly once:")
    for j in jobs:
        n = v.whole_count.get(j.number, 0)
        if n == 1 and j.submitted and j not in v.whole_logged_unprinted:
            continue
        what = [f"job {j.number} ({j.road}, {j.rows} rows{', large' if j.large else ''}, at {j.at:.1f} s)"]
        if j.spool_id is not None:
            what.append(f"spooler job {j.spool_id}")
        what.append(f"printed whole {n} times")
        if j.submitted is False:
            what.append(f"told: {j.refusal}")
        if j.number in v.pieces:
            what.append("pieces in " + ", ".join(v.pieces[j.number]))
        if j.spool_id in named:
            what += named[j.spool_id]
        if j.spool_id is not None:
            s = soak.sightings.get(j.spool_id)
            if s is None or not s.looked:
                what.append("never seen in the queue")
            else:
                what.append(f"last seen in the queue at {s.last_seen:.1f} s with status 0x{s.status:X}" +
                            (f" ({s.text})" if s.text else ""))
            if s is not None and s.gone:
                what.append(f"missed by a look at {s.gone_at:.1f} s")
        if j in v.lost_reported:
            what.append("REPORTED PRINTED")
        if j in v.whole_logged_unprinted:
            what.append("PRINTED, LOGGED NOT PRINTED")
        if j in v.deleted_while_stopped:
            start, end = left_during(soak.sightings.get(j.spool_id), j.queued_at, stops)
            what.append(f"DELETED WHILE ONLY STOPPED (the long fault from {start:.1f} to {end:.1f} s)")
        if j in v.cancelled_by_rule:
            what.append("cancelled by the cancel rule")
        detail.append("  " + "; ".join(what))
    detail.append("tickets that are not whole:")
    detail += ["  " + t.describe() for t in tickets if t.kind != "whole"]
    if final_queue:
        detail.append("still queued: " + ", ".join(map(str, sorted(final_queue))))
    return lines, detail, failed


# ---- main ---------------------------------------------------------------------------------

def say(text: str) -> None:
    print(f"fault-soak: {text}", file=sys.stderr, flush=True)


def positive(kind):
    def parse(text):
        try:
            value = kind(text)
        except ValueError:
            raise argparse.ArgumentTypeError(f"{text!r} is not a number")
        if value <= 0:
            raise argparse.ArgumentTypeError(f"{text} is not above 0")
        return value
    return parse


def main() -> int:
    parser = argparse.ArgumentParser(prog="fault-soak.sh", description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--minutes", type=positive(float), default=10.0, help="how long jobs are submitted (10)")
    parser.add_argument("--road", choices=ROADS, default="socket",
                        help="how the spooler reaches the printer: its socket, TCP or serial (socket)")
    parser.add_argument("--link-bytes-per-s", type=positive(int), default=None,
                        help="the printer reads the host's bytes at this rate (default: as they come)")
    parser.add_argument("--build-dir", default="build", help="the build tree (build)")
    parser.add_argument("--seed", type=int, default=None, help="the random choices' seed (a new one each run)")
    parser.add_argument("--clean", action="store_true", help="remove the machine root at the end")
    parser.add_argument("--kill-spooler", action="store_true",
                        help="make every third fault (the third, sixth, ...) a kill of the spooler service "
                             "(SIGKILL) while a large job is being written; it is started again 1 to 3 s later")
    parser.add_argument("--long-faults", action="store_true",
                        help="make every third fault (the second, fifth, ...) a paper out, an open cover or "
                             "a jam that stands "
                             f"{LONG_FAULT_HOLD_S[0] / 60:g} to {LONG_FAULT_HOLD_S[1] / 60:g} minutes")
    args = parser.parse_args()
    if args.seed is None:
        args.seed = random.SystemRandom().randrange(1 << 31)

    repo = Path(__file__).resolve().parent.parent
    build_dir = (repo / args.build_dir).resolve() if not os.path.isabs(args.build_dir) else Path(args.build_dir)
    for program in ("printer-sim", "twl-spool", "spoolsv", "twl-print", "twl-sample-client"):
        if not os.access(build_dir / "bin" / program, os.X_OK):
            say(f"{build_dir / 'bin' / program} is missing: build the tree first (cmake --build {build_dir})")
            return 1
    if not os.access(build_dir / "setup" / "Twl-SetupWindow", os.X_OK):
        say(f"{build_dir}/setup/Twl-SetupWindow is missing: build the tree first")
        return 1

    root = Path(tempfile.mkdtemp(prefix="trevalo-soak-", dir=os.environ.get("TMPDIR", "/tmp")))
    machine = Machine(build_dir, root, args.link_bytes_per_s, args.road)

    def interrupted(signum, _frame):
        raise Interrupted(signal.Signals(signum).name)

    for signum in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(signum, interrupted)
    status = 0
    try:
        say(f"machine root {root}")
        machine.install()
        say(f"soaking for {args.minutes:g} min (seed {args.seed}) ...")
        soak = Soak(machine, args.minutes, random.Random(args.seed), args.kill_spooler, args.long_faults)
        soak.run()
        final_queue = machine.queue()
        final_status = read_status(machine, 10000)
        say("reading the tickets ...")
        lines, detail, failed = report(soak, args, final_queue, final_status)
        (root / "soak-report.txt").write_text("\n".join(lines + [""] + detail) + "\n")
        print("\n".join(lines), flush=True)
        status = 1 if failed else 0
    except Interrupted as e:
        say(f"interrupted ({e}); stopping what was started")
        status = 130
    except RuntimeError as e:
        say(str(e))
        if machine.service_log.exists():
            say("the spooler service's log ends:\n" + "\n".join(machine.service_log.read_text().splitlines()[-5:]))
        status = 1
    finally:
        for signum in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            signal.signal(signum, signal.SIG_IGN)
        machine.shutdown()
        if args.clean:
            shutil.rmtree(root, ignore_errors=True)
    return status


if __name__ == "__main__":
    sys.exit(main())
