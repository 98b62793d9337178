#!/usr/bin/env python3
"""The measuring half of bench/print-throughput.sh, which builds the machine
(TWL_MACHINE_ROOT) and runs this on it:

    print_throughput_measure.py --bin DIR --road driver|raw --input FILE
        --jobs M --timeout S --printer NAME=TICKET_FOLDER ... [--printer-sim PID ...]
        [--backlog N1,N2...]

Submits M jobs to every printer at once (road driver: twl-print PRINTER
FILE; road raw: twl-spool print PRINTER FILE), waits until every printer's
simulated printer has printed them and its queue is empty, and prints jobs/s,
the CPU time per job of the spooler service, the submitters, the simulated
printers and the processes those started, and the submitters' peak memory
(max RSS).

With --backlog it drains queues instead, one length after the other: it
stops the spooler service, queues N raw jobs of FILE for every printer
(twl-spool print), starts the service and waits until every queue is empty;
it prints the service's CPU time per ticket over each drain (from /proc:
from the first ticket out to the empty queue, over the first tenth of the
tickets, and from the moment the service runs), and how the longest
backlog's compares with the shortest's.

CPU times: the spooler service's and the simulated printers' from
/proc/PID/stat (their own, and their waited-for children's as "others"),
before and after; each submitter's from its resource usage when it is
waited for. The queue looks of this script are told apart and counted in none.

Every wait is bounded by --timeout; on a time-out, SIGTERM or SIGINT every
process this script started is killed and waited for. Exit status 0 when
every job was printed, 1 otherwise.
"""

import argparse
import concurrent.futures
import os
import signal
import subprocess
import sys
import time
from pathlib import Path

TICKS_PER_S = os.sysconf("SC_CLK_TCK")
LOOK_INTERVAL_S = 0.02        # reaping submitters, counting tickets
QUEUE_LOOK_INTERVAL_S = 0.05  # a printer's queue, once its tickets are out
QUEUE_FALLBACK_S = 2.0        # a printer's queue while its tickets are not
LAUNCHERS = 32                # threads starting the submitters


class Stopped(Exception):
    pass


class Failed(Exception):
    pass


def on_signal(number, _frame):
    raise Stopped(f"stopped by signal {number}")


def process_ticks(pid: int):
    """(own, waited-for children's) user + system clock ticks of a process."""
    fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    # After the command: state is field 3; utime, stime, cutime, cstime 14..17.
    return int(fields[11]) + int(fields[12]), int(fields[13]) + int(fields[14])


def spooler_service_pid(machine_root: str):
    """The spoolsv process of this machine root."""
    wanted = f"TWL_MACHINE_ROOT={machine_root}".encode()
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if Path(f"/proc/{entry}/comm").read_text().strip() != "spoolsv":
                continue
            if wanted in Path(f"/proc/{entry}/environ").read_bytes().split(b"\0"):
                return int(entry)
        except OSError:
            continue
    return None


def tickets(folder: Path) -> int:
    try:
        return sum(1 for name in os.listdir(folder) if name.startswith("ticket-") and name.endswith(".png"))
    except FileNotFoundError:
        return 0


class Run:
    def __init__(self, args):
        self.args = args
        self.env = dict(os.environ)
        self.submitters = {}    # pid -> (Popen, printer)
        self.failed = 0
        self.submitter_cpu_s = 0.0
        self.submitter_max_rss_kb = 0
        self.look_cpu_s = 0.0
        self.looks = []
        self.expected = {}    # printer -> tickets its simulated printer is to have printed

    def submit_command(self, printer: str):
        if self.args.road == "driver":
            return [str(self.args.bin / "twl-print"), printer, str(self.args.input)]
        return [str(self.args.bin / "twl-spool"), "print", printer, str(self.args.input)]

    def reap(self, block: bool = False) -> None:
        for pid in list(self.submitters):
            done, status, usage = os.wait4(pid, 0 if block else os.WNOHANG)
            if done == 0:
                continue
            process, printer = self.submitters.pop(pid)
            # Told, so that the Popen object never waits for the number again.
            process.returncode = os.waitstatus_to_exitcode(status)
            self.submitter_cpu_s += usage.ru_utime + usage.ru_stime
            self.submitter_max_rss_kb = max(self.submitter_max_rss_kb, usage.ru_maxrss)
            if not (os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0):
                self.failed += 1
                self.expected[printer] -= 1

    def queue_is_empty(self, printer: str, deadline: float) -> bool:
        """One look at the printer's queue through twl-spool jobs."""
        look = subprocess.Popen([str(self.args.bin / "twl-spool"), "jobs", printer], env=self.env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.looks.append(look)
        try:
            out, _ = look.communicate(timeout=max(0.1, deadline - time.monotonic()))
        except subprocess.TimeoutExpired:
            look.kill()
            look.communicate()
            return False
        finally:
            self.looks.remove(look)
        return look.returncode == 0 and not out.strip()

    def measure(self) -> int:
        args = self.args
        printers = list(args.printer)
        spoolsv = spooler_service_pid(os.environ["TWL_MACHINE_ROOT"])
        if spoolsv is None:
            print("print-throughput: the spooler service of this machine does not run", file=sys.stderr)
            return 1
        watched = {"spoolsv": [spoolsv], "printer-sim": list(args.printer_sim)}
        before = {kind: [process_ticks(pid) for pid in pids] for kind, pids in watched.items()}
        self.expected = {name: tickets(folder) + args.jobs for name, folder in printers}
        looks_before = os.times()

        errors = open(args.errors, "ab")
        start = time.monotonic()
        deadline = start + args.timeout

        # A start waits until the program runs, which on a busy machine takes
        # a while: several threads start the submitters side by side.
        def launch(name: str):
            return subprocess.Popen(self.submit_command(name), env=self.env, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=errors), name

        order = [name for _ in range(args.jobs) for name, _folder in printers]
        with concurrent.futures.ThreadPoolExecutor(max_workers=LAUNCHERS) as launchers:
            for process, name in launchers.map(launch, order):
                self.submitters[process.pid] = (process, name)
        submitted = time.monotonic() - start
        errors.close()

        # A printer is done when none of its submitters runs and its queue is
        # empty. Its queue is looked at often once its tickets are out, and
        # now and then before (a job that prints no ticket).
        empty = {}            # printer -> when its queue was seen empty
        last_look = {name: start for name, _ in printers}
        while (len(empty) < len(printers) or self.submitters) and time.monotonic() < deadline:
            self.reap()
            running = {printer for _, printer in self.submitters.values()}
            for name, folder in printers:
                if name in empty or name in running:
                    continue
                interval = QUEUE_LOOK_INTERVAL_S if tickets(folder) >= self.expected[name] else QUEUE_FALLBACK_S
                if time.monotonic() - last_look[name] < interval:
                    continue
                last_look[name] = time.monotonic()
                if self.queue_is_empty(name, deadline):
                    empty[name] = time.monotonic()
            time.sleep(LOOK_INTERVAL_S)
        looks_after = os.times()
        after = {kind: [process_ticks(pid) for pid in pids] for kind, pids in watched.items()}

        jobs = args.jobs * len(printers)
        if len(empty) < len(printers) or self.submitters:
            for name, _ in printers:
                if name not in empty:
                    print(f"print-throughput: after {args.timeout:g} s the queue of {name} is not empty "
                          f"({tickets(dict(printers)[name])} tickets of {self.expected[name]})", file=sys.stderr)
            if self.submitters:
                print(f"print-throughput: {len(self.submitters)} submitters still ran after {args.timeout:g} s",
                      file=sys.stderr)
            return 1
        elapsed = max(empty.values()) - start

        def cpu_s(kind: str, index: int) -> float:
            return sum(a[index] - b[index] for a, b in zip(after[kind], before[kind])) / TICKS_PER_S

        submitter = "twl-print" if args.road == "driver" else "twl-spool print"
        per_job = {
            "spoolsv": cpu_s("spoolsv", 0),
            submitter: self.submitter_cpu_s,
            "printer-sim": cpu_s("printer-sim", 0),
            "others": cpu_s("spoolsv", 1) + cpu_s("printer-sim", 1),
        }
        # Every child waited for counts in this process's children's times:
        # the queue looks are what the submitters leave of them.
        look_s = (looks_after.children_user + looks_after.children_system -
                  looks_before.children_user - looks_before.children_system) - self.submitter_cpu_s
        done = jobs - self.failed
        print(f"road {args.road}, {len(printers)} printers x {args.jobs} jobs = {jobs} jobs "
              f"(submitted in {submitted * 1000:.0f} ms), queues empty after {elapsed:.2f} s")
        if self.failed:
            print(f"  {self.failed} submissions failed (see {args.errors})")
        for name, folder in printers:
            if tickets(folder) < self.expected[name]:
                print(f"  {name} printed {self.expected[name] - tickets(folder)} tickets fewer than it was sent jobs")
        print(f"  jobs/s: {done / elapsed:.2f}")
        print("  CPU per job (ms): " + ", ".join(f"{kind} {1000 * s / max(done, 1):.1f}" for kind, s in per_job.items()) +
              f", all {1000 * sum(per_job.values()) / max(done, 1):.1f}")
        print(f"  (not counted: this script's queue looks, {1000 * look_s / max(done, 1):.1f} ms per job)")
        print(f"  {submitter} peak memory (max RSS): {self.submitter_max_rss_kb / 1024:.1f} MB")
        return 0 if self.failed == 0 else 1

    def spool(self, command, deadline: float) -> None:
        """One twl-spool command that must succeed within the time left."""
        done = subprocess.run([str(self.args.bin / "twl-spool")] + command, env=self.env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                              timeout=max(1.0, deadline - time.monotonic()))
        if done.returncode != 0:
            raise Failed(f"twl-spool {' '.join(command)} failed: {done.stderr.decode(errors='replace').strip()}")

    def drain(self, length: int, deadline: float):
        """One backlog: a dict of the drain's seconds and the spooler
        service's CPU seconds from its start, from the first ticket out and
        over the first tenth of the tickets; None when it did not drain in time."""
        args = self.args
        printers = list(args.printer)
        self.spool(["service", "stop"], deadline)
        # The stopped service lets its lock go before its process has ended:
        # the next one is told apart by waiting for the old one to be gone.
        while spooler_service_pid(os.environ["TWL_MACHINE_ROOT"]) is not None:
            if time.monotonic() >= deadline:
                raise Failed("the stopped spooler service's process did not end")
            time.sleep(LOOK_INTERVAL_S)
        order = [name for _ in range(length) for name, _folder in printers]

        def queue(name: str) -> bool:
            command = [str(args.bin / "twl-spool"), "print", name, str(args.input)]
            done = subprocess.run(command, env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL, timeout=max(1.0, deadline - time.monotonic()))
            return done.returncode == 0

        with concurrent.futures.ThreadPoolExecutor(max_workers=LAUNCHERS) as launchers:
            queued = sum(launchers.map(queue, order))
        if queued != len(order):
            raise Failed(f"only {queued} of {len(order)} jobs could be queued")
        before = {name: tickets(folder) for name, folder in printers}

        def printed(count: int) -> bool:
            return all(tickets(folder) >= before[name] + count for name, folder in printers)

        self.spool(["service", "start"], deadline)
        spoolsv = spooler_service_pid(os.environ["TWL_MACHINE_ROOT"])
        if spoolsv is None:
            raise Failed("the spooler service of this machine does not run")
        start = time.monotonic()
        # CPU ticks at the service's start, at the first ticket, at the first tenth's last.
        marks = [process_ticks(spoolsv)[0]]
        empty = set()
        while len(empty) < len(printers) and time.monotonic() < deadline:
            if len(marks) < 3 and printed(1 if len(marks) == 1 else max(2, length // 10)):
                marks.append(process_ticks(spoolsv)[0])
                continue
            for name, folder in printers:
                out = tickets(folder) >= before[name] + length
                if name not in empty and out and self.queue_is_empty(name, deadline):
                    empty.add(name)
            time.sleep(LOOK_INTERVAL_S)
        if len(empty) < len(printers):
            return None
        end = process_ticks(spoolsv)[0]
        marks += [end] * (3 - len(marks))
        return {"seconds": time.monotonic() - start, "from start": (end - marks[0]) / TICKS_PER_S,
                "from first": (end - marks[1]) / TICKS_PER_S, "first tenth": (marks[2] - marks[1]) / TICKS_PER_S}

    def backlog(self) -> int:
        args = self.args
        lengths = [int(length) for length in args.backlog.split(",")]
        deadline = time.monotonic() + args.timeout
        steady = {}
        printers = len(args.printer)
        for length in lengths:
            drained = self.drain(length, deadline)
            if drained is None:
                print(f"print-throughput: a backlog of {length} jobs per printer did not drain within "
                      f"{args.timeout:g} s", file=sys.stderr)
                return 1
            jobs = length * printers
            # Tickets after the first, and after the first up to the first tenth's last.
            later = max(1, (length - 1) * printers)
            tenth = max(1, (max(2, length // 10) - 1) * printers)
            steady.setdefault(length, []).append(1000 * drained["from first"] / later)
            print(f"backlog of {length} jobs x {printers} printers: drained in {drained['seconds']:.2f} s "
                  f"({jobs / drained['seconds']:.2f} jobs/s)")
            print(f"  spoolsv CPU per ticket (ms): {steady[length][-1]:.2f} from the first ticket on, "
                  f"{1000 * drained['first tenth'] / tenth:.2f} over the first tenth, "
                  f"{1000 * drained['from start'] / jobs:.2f} with the service's start")
        if len(steady) > 1:
            # A length given more than once (40,1000,40 on a busy machine) counts with its mean.
            shortest, longest = min(steady), max(steady)
            mean = {length: sum(figures) / len(figures) for length, figures in steady.items()}
            print(f"spoolsv CPU per ticket with {longest} queued / with {shortest} (from the first ticket on): "
                  f"{mean[longest] / mean[shortest]:.2f}x")
        return 0

    def stop(self) -> None:
        """Every process this script started, killed and waited for."""
        for process, _ in list(self.submitters.values()) + [(look, None) for look in self.looks]:
            if process.poll() is None:
                process.kill()
        for process, _ in list(self.submitters.values()):
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                pass
        self.submitters.clear()


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bin", type=Path, required=True)
    parser.add_argument("--road", choices=("driver", "raw"), required=True)
    parser.add_argument("--input", type=Path, required=True)
    parser.add_argument("--jobs", type=int, required=True)
    parser.add_argument("--timeout", type=float, required=True)
    parser.add_argument("--errors", type=Path, required=True, help="where the submitters' complaints go")
    parser.add_argument("--printer", action="append", required=True,
                        type=lambda text: tuple(text.split("=", 1)[:1]) + (Path(text.split("=", 1)[1]),))
    parser.add_argument("--printer-sim", action="append", type=int, default=[])
    parser.add_argument("--backlog", help="queue lengths to drain, as 40,1000")
    args = parser.parse_args()
    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGINT, on_signal)
    run = Run(args)
    try:
        return run.backlog() if args.backlog else run.measure()
    except (Failed, subprocess.TimeoutExpired) as failed:
        print(f"print-throughput: {failed}", file=sys.stderr)
        return 1
    except Stopped as stopped:
        print(f"print-throughput: {stopped}", file=sys.stderr)
        return 130
    finally:
        run.stop()


if __name__ == "__main__":
    sys.exit(main())
