#!/usr/bin/env python3
"""How the fault soak reads printed tickets back and judges the jobs: a
ticket told whole when it is not, or a lost job not counted where it
belongs, would make the soak's figures lie."""

import struct
import sys
import tempfile
import unittest
import zlib
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
import fault_soak as soak  # noqa: E402

BLANK = bytes(soak.ROW_BYTES)


def job_rows(job, rows, indexes=None):
    return [soak.row_dots(job, i, rows) for i in (range(rows) if indexes is None else indexes)]


def damaged(row, at):
    changed = bytearray(row)
    changed[at] ^= 0x10
    return bytes(changed)


def filtered(kind, line, previous):
    """A PNG row filter, the way an encoder applies it (one byte a step)."""
    out = bytearray(len(line))
    for i, x in enumerate(line):
        a = line[i - 1] if i else 0
        b = previous[i]
        c = previous[i - 1] if i else 0
        if kind == 1:
            predicted = a
        elif kind == 2:
            predicted = b
        elif kind == 3:
            predicted = (a + b) >> 1
        elif kind == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            predicted = a if pa <= pb and pa <= pc else b if pb <= pc else c
        else:
            predicted = 0
        out[i] = (x - predicted) & 0xFF
    return bytes(out)


def write_ticket(path, rows, filters=(0,)):
    """A ticket as the simulated printer writes it: one bit a dot, greyscale,
    a zero bit black."""
    raw, previous = bytearray(), bytes(soak.ROW_BYTES)
    for y, row in enumerate(rows):
        line = bytes(255 - b for b in row)
        kind = filters[y % len(filters)]
        raw += bytes([kind]) + filtered(kind, line, previous)
        previous = line
    chunk = lambda kind, data: (struct.pack(">I", len(data)) + kind + data +  # noqa: E731
                                struct.pack(">I", zlib.crc32(kind + data)))
    header = struct.pack(">IIBBBBB", soak.HEAD_DOTS, len(rows), 1, 0, 0, 0, 0)
    path.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw))) +
                     chunk(b"IEND", b""))


class TicketTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def read(self, rows, filters=(0,)):
        path = Path(self.folder.name) / "ticket-000001.png"
        write_ticket(path, rows, filters)
        return soak.read_ticket(path)

    def test_kinds(self):
        whole = job_rows(7, 40)
        cases = [
            # name, dot rows, kind, segments as (job, first, last, count)
            ("whole, with blank rows around", [BLANK] * 3 + whole + [BLANK] * 2, "whole", [(7, 0, 39, 40)]),
            ("glued: the cut job's rows, then the next job's", whole[:25] + job_rows(8, 30), "glued",
             [(7, 0, 24, 25), (8, 0, 29, 30)]),
            ("glued: a job begun again after its cut start", whole[:10] + whole, "glued",
             [(7, 0, 9, 10), (7, 0, 39, 40)]),
            ("glued: a row printed again", whole[:10] + whole[9:], "glued", [(7, 0, 9, 10), (7, 9, 39, 31)]),
            ("cut: its start eaten by a half command", job_rows(8, 30)[2:], "cut", [(8, 2, 29, 28)]),
            ("cut: its end never came", whole[:39], "cut", [(7, 0, 38, 39)]),
            ("cut: rows missing in the middle", whole[:12] + whole[20:], "cut", [(7, 0, 39, 32)]),
            ("a damaged row: a dot of the drawn part", whole[:5] + [damaged(whole[5], 60)] + whole[6:], "cut",
             [(7, 0, 39, 39)]),
            ("a damaged row: a cell not clean", whole[:5] + [damaged(whole[5], 3)] + whole[6:], "cut",
             [(7, 0, 39, 39)]),
            ("all its rows, and a row of no job", whole + [bytes([0xAA]) * soak.ROW_BYTES], "cut", [(7, 0, 39, 40)]),
            ("no job's rows", [BLANK] * 4, "foreign", []),
            ("only rows of no job", [bytes([0xAA]) * soak.ROW_BYTES] * 4, "unreadable", []),
        ]
        for name, rows, kind, segments in cases:
            with self.subTest(name):
                ticket = self.read(rows)
                self.assertEqual(kind, ticket.kind, ticket.describe())
                self.assertEqual(segments, [(s.job, s.first, s.last, s.count) for s in ticket.segments])

    def test_every_row_filter_reads_the_same(self):
        rows = job_rows(300, 12)
        for kind in range(5):
            with self.subTest(filter=kind):
                ticket = self.read(rows, filters=(kind,))
                self.assertEqual("whole", ticket.kind, ticket.describe())
        self.assertEqual("whole", self.read(rows, filters=(0, 1, 2, 3, 4)).kind)

    def test_a_file_that_is_no_ticket(self):
        path = Path(self.folder.name) / "ticket-000002.png"
        path.write_bytes(b"not a picture")
        self.assertEqual("unreadable", soak.read_ticket(path).kind)

    def test_the_picture_prints_as_a_whole_ticket(self):
        # The picture's pixels, one dot each, as the printer prints them.
        picture = soak.job_picture(65535, 30)
        data = zlib.decompress(picture[picture.index(b"IDAT") + 4:-16])
        stride = 1 + soak.HEAD_DOTS * 3
        rows = []
        for y in range(30):
            pixels = data[y * stride + 1:(y + 1) * stride]
            bits = "".join("1" if pixels[x * 3] == 0 else "0" for x in range(soak.HEAD_DOTS))
            rows.append(int(bits, 2).to_bytes(soak.ROW_BYTES, "big"))
        ticket = self.read(rows)
        self.assertEqual("whole", ticket.kind, ticket.describe())
        self.assertEqual(65535, ticket.segments[0].job)


class JudgeTest(unittest.TestCase):
    """One job of each fate, judged together as at the end of a soak."""

    def test_fates(self):
        def whole_ticket(job):
            return soak.Ticket(f"t{job}", [soak.Segment(job, 10, 0, 9, 10)])

        Job, Sighting = soak.Job, soak.QueueSighting
        jobs = {
            "whole": Job(1, "driver", 10, 0, spool_id=101, submitted=True),
            "twice": Job(2, "driver", 10, 0, spool_id=102, submitted=True),
            "left the queue as printed": Job(3, "driver", 10, 0, spool_id=103, submitted=True),
            "never seen queued": Job(4, "driver", 10, 0, spool_id=104, submitted=True),
            "named in the log": Job(5, "driver", 10, 0, spool_id=105, submitted=True),
            "left the queue in error": Job(6, "driver", 10, 0, spool_id=106, submitted=True),
            "still queued": Job(7, "driver", 10, 0, spool_id=107, submitted=True),
            # print-image exits 0 only for a ticket it holds printed; whatever
            # the printer's status shows afterwards, a lost one was never told.
            "image, exit 0, lost": Job(8, "image", 10, 0, submitted=True),
            "image, exit 0, its rows in a glued ticket": Job(9, "image", 10, 0, submitted=True),
            "image, exit 0, printed": Job(10, "image", 10, 0, submitted=True),
            "image, told lost": Job(11, "image", 10, 0, submitted=False, refusal="lost: paper out"),
            "image, told unknown, printed": Job(12, "image", 10, 0, submitted=False, refusal="unknown"),
        }
        tickets = [whole_ticket(1), whole_ticket(2), whole_ticket(2), whole_ticket(10), whole_ticket(12),
                   soak.Ticket("glued", [soak.Segment(3, 10, 0, 4, 5), soak.Segment(1, 10, 0, 9, 10)]),
                   soak.Ticket("glued 2", [soak.Segment(9, 10, 0, 6, 7), soak.Segment(10, 10, 0, 9, 10)])]
        sightings = {103: Sighting(0x10, gone=True), 105: Sighting(0x10, gone=True),
                     106: Sighting(0x12, gone=True), 107: Sighting(0x2)}
        named = {105: ["job 105 on COM1:: ticket lost (paper out)"]}
        v = soak.judge(list(jobs.values()), tickets, named, sightings, final_queue={107: 0x2})

        def names(selected):
            return sorted(name for name, job in jobs.items() if job in selected)

        self.assertEqual(sorted(["whole", "twice", "image, exit 0, printed", "image, told unknown, printed"]),
                         names(v.whole))
        self.assertEqual(["twice"], names(v.twice))
        self.assertEqual(sorted(["image, told lost", "image, told unknown, printed"]), names(v.refused))
        self.assertEqual(["image, told unknown, printed"], names(v.refused_printed))
        self.assertEqual(sorted(["left the queue as printed", "never seen queued", "named in the log",
                                 "left the queue in error", "still queued", "image, exit 0, lost",
                                 "image, exit 0, its rows in a glued ticket"]), names(v.lost))
        self.assertEqual(["named in the log"], names(v.lost_named))
        self.assertEqual(sorted(["left the queue as printed", "never seen queued"]), names(v.lost_reported))
        self.assertEqual(sorted(["image, exit 0, lost", "image, exit 0, its rows in a glued ticket"]),
                         names(v.unseen_image))
        self.assertEqual({3: ["glued"], 1: ["glued"], 9: ["glued 2"], 10: ["glued 2"]}, v.pieces)

    def test_an_unreadable_final_queue_claims_nothing_printed(self):
        job = soak.Job(1, "driver", 10, 0, spool_id=101, submitted=True)
        v = soak.judge([job], [], {}, {}, final_queue=None)
        self.assertEqual([job], v.lost)
        self.assertEqual([], v.lost_reported)


class RoadTest(unittest.TestCase):
    """Each road reaches the printer its own way and loses its link in its
    own way; a printer switched off and on must be found where the spooler's
    port still points."""

    def test_each_road_from_the_printer_to_the_port(self):
        root = Path("/tmp/soak-root")
        cases = [
            # road, TCP port known, printer-sim's link arguments, the spooler's port, link faults
            ("socket", None, ["--socket", "/tmp/soak-root/printer.sock"], "sim:/tmp/soak-root/printer.sock",
             ["disconnect"]),
            ("tcp", None, ["--tcp", "127.0.0.1:0", "--control", "/tmp/soak-root/printer.ctl"], None,
             ["disconnect", "unplug"]),
            ("tcp", 40123, ["--tcp", "127.0.0.1:40123", "--control", "/tmp/soak-root/printer.ctl"],
             "tcp:127.0.0.1:40123", ["disconnect", "unplug"]),
            ("serial", None, ["--pty", "--control", "/tmp/soak-root/printer.ctl"], "serial:/tmp/soak-root/printer-tty",
             ["unplug"]),
        ]
        link_faults = {"disconnect", "unplug"}
        for road, port, arguments, spec, faults in cases:
            with self.subTest(road=road, port=port):
                self.assertEqual(arguments, soak.printer_link_arguments(road, root, port))
                if spec is not None:
                    self.assertEqual(spec, soak.port_spec(road, root, port))
                kinds = soak.fault_kinds(road, kill_spooler=False)
                self.assertEqual(faults, [k for k in kinds if k in link_faults])
                self.assertIn("printer restart", kinds)
                self.assertNotIn("spooler killed", kinds)
                self.assertIn("spooler killed", soak.fault_kinds(road, kill_spooler=True))

    def test_the_printers_start_lines(self):
        lines = soak.announced("tcp 127.0.0.1:40123\ncontrol /r/printer.ctl\nready\n")
        self.assertEqual({"tcp": "127.0.0.1:40123", "control": "/r/printer.ctl"}, lines)
        self.assertEqual({"pty": "/dev/pts/7", "control": "/r/c"}, soak.announced("pty /dev/pts/7\ncontrol /r/c\nready"))


class StatusTest(unittest.TestCase):
    def test_what_the_caller_reads(self):
        def shown(state, lit):
            return (f'printer "Trevalo M37"\nstatus\n  state                {state}\n'
                    f"  status bits          0x00000000\n  {'':20s} {lit}\n  error                [0000]\n")

        cases = [
            ("lost printout", shown("#03 IDLE", "PRINTER READY, LAST PRINTOUT LOST"), "IDLE",
             ("PRINTER READY", "LAST PRINTOUT LOST"), ["LAST PRINTOUT LOST"]),
            ("paper out", shown("#07 OUT OF PAPER", "PAPER OUT DETECTED"), "OUT OF PAPER",
             ("PAPER OUT DETECTED",), ["PAPER OUT DETECTED"]),
            ("no label lit", shown("#04 PRINTING", ""), "PRINTING", (), []),
        ]
        for name, text, state, lit, trouble in cases:
            with self.subTest(name):
                reading = soak.parse_status(text)
                self.assertEqual((state, lit, trouble), (reading.state, reading.lit, reading.trouble))


class LogTest(unittest.TestCase):
    def test_lines_naming_a_job_on_a_port(self):
        with tempfile.TemporaryDirectory() as folder:
            log = Path(folder) / "spoolsv.log"
            log.write_text(
                "2026-01-01 10:00:00 spoolsv[1]: job 12 on COM1:: ticket lost (paper out)\n"
                "2026-01-01 10:00:01 spoolsv[1]: job 13: writing to port COM1: failed (error 5); retrying\n"
                "2026-01-01 10:00:02 spoolsv[1]: job 14 on USB001: its fate is unknown\n")
            self.assertEqual([12, 14], sorted(soak.named_in_log(log)))
            self.assertEqual({}, soak.named_in_log(Path(folder) / "missing.log"))


if __name__ == "__main__":
    unittest.main()
