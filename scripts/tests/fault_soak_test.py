#!/usr/bin/env python3
"""How the fault soak reads printed tickets back and judges the jobs: a
ticket told whole when it is not, or a lost job not counted where it
belongs, would make the soak's figures lie."""

import random
import struct
import sys
import tempfile
import types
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

    def test_a_large_jobs_rows(self):
        # Large jobs count their rows past what ten bits hold.
        rows = soak.LARGE_ROWS[1]
        self.assertLessEqual(rows, soak.MAX_ROWS)
        whole = job_rows(65535, rows)
        self.assertEqual("whole", soak.ticket_of_rows("large", whole).kind)
        glued = soak.ticket_of_rows("glued", whole[:1500] + job_rows(2, 20))
        self.assertEqual([(65535, 0, 1499, rows), (2, 0, 19, 20)],
                         [(s.job, s.first, s.last, s.rows) for s in glued.segments])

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
        sightings = {103: Sighting(0x10, 5.0, gone_at=6.0), 105: Sighting(0x10, 5.0, gone_at=6.0),
                     106: Sighting(0x12, 5.0, gone_at=6.0), 107: Sighting(0x2, 5.0)}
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
        # No long fault stood: nothing was deleted while the printer was only stopped.
        self.assertEqual([], v.deleted_while_stopped)
        self.assertEqual(["glued tickets 2", "printed twice 1", "lost, nobody told 4"], v.failed())

    def test_a_sound_run_fails_no_zero_count(self):
        jobs = [soak.Job(1, "driver", 10, 0, spool_id=101, submitted=True, queued_at=1.0),
                soak.Job(2, "image", 10, 0, submitted=True)]
        tickets = [soak.Ticket("t1", [soak.Segment(1, 10, 0, 9, 10)]), soak.Ticket("t2", [soak.Segment(2, 10, 0, 9, 10)])]
        v = soak.judge(jobs, tickets, {}, {101: soak.QueueSighting(0x10, 2.0, gone_at=3.0)}, {}, [(2.5, 90.0)])
        self.assertEqual([], v.failed())
        self.assertEqual({"glued tickets", "printed twice", "printed, logged not printed", "lost, nobody told",
                          "deleted while only stopped"}, set(v.zero_counts()))

    def test_an_unreadable_final_queue_claims_nothing_printed(self):
        job = soak.Job(1, "driver", 10, 0, spool_id=101, submitted=True)
        v = soak.judge([job], [], {}, {}, final_queue=None)
        self.assertEqual([job], v.lost)
        self.assertEqual([], v.lost_reported)


class StoppedPrinterTest(unittest.TestCase):
    """A driver job that leaves the queue unprinted while a long fault stands
    was deleted while the printer only waited for a person, unless the cancel
    rule took it (counted apart)."""

    STOP = (100.0, 200.0)    # a long fault, mended at 200 s
    CANCELLED = "2026-01-01 10:00:00 spoolsv[1]: job 101 on COM1: cancelled: the printer took no data for 30 s"

    def judged(self, sighting, queued_at=50.0, printed=False, log=(), road="driver"):
        job = soak.Job(1, road, 10, 0, spool_id=101 if road == "driver" else None, submitted=True,
                       queued_at=queued_at if road == "driver" else None)
        tickets = [soak.Ticket("t1", [soak.Segment(1, 10, 0, 9, 10)])] if printed else []
        named = {101: list(log)} if log else {}
        return soak.judge([job], tickets, named, {101: sighting} if sighting else {}, {}, [self.STOP])

    def test_when_and_how_a_job_left(self):
        Sighting = soak.QueueSighting
        cases = [
            # name, sighting, its submission, printed whole, log lines, deleted while stopped, cancel rule
            ("left while it stood", Sighting(0x10, 150.0, gone_at=150.2), 50.0, False, (), True, False),
            ("queued before it, missed just after it began", Sighting(0x10, 99.9, gone_at=100.1), 50.0, False, (),
             True, False),
            ("left soon after the mend", Sighting(0x10, 205.0, gone_at=205.2), 50.0, False, (), True, False),
            ("never found by a look, submitted while it stood", Sighting(0, 150.0, gone_at=150.2, looked=False),
             150.0, False, (), True, False),
            ("the cancel rule took it", Sighting(0x10, 150.0, gone_at=150.2), 50.0, False, (self.CANCELLED,), False,
             True),
            ("left while it stood, but printed whole", Sighting(0x10, 150.0, gone_at=150.2), 50.0, True, (), False,
             False),
            ("left before it began", Sighting(0x10, 90.0, gone_at=90.2), 50.0, False, (), False, False),
            ("left well after the mend", Sighting(0x10, 215.0, gone_at=215.2), 50.0, False, (), False, False),
            ("submitted after the mend, missed later", Sighting(0x10, 150.0, gone_at=230.0), 225.0, False, (),
             False, False),
            ("still queued", Sighting(0x2, 150.0), 50.0, False, (), False, False),
            ("never in the queue's sight", None, 50.0, False, (), False, False),
        ]
        for name, sighting, queued_at, printed, log, deleted, by_rule in cases:
            with self.subTest(name):
                v = self.judged(sighting, queued_at, printed, log)
                self.assertEqual(deleted, bool(v.deleted_while_stopped))
                self.assertEqual(by_rule, bool(v.cancelled_by_rule))
                self.assertEqual(deleted, "deleted while only stopped 1" in v.failed())

    def test_the_cancel_rule_is_no_failure(self):
        v = self.judged(soak.QueueSighting(0x10, 150.0, gone_at=150.2), log=(self.CANCELLED,))
        self.assertEqual([], v.failed())
        # Another line of the same job that says "cancelled" is not the rule's.
        other = "2026-01-01 10:00:00 spoolsv[1]: job 101 on COM1: cancelled by the user"
        v = self.judged(soak.QueueSighting(0x10, 150.0, gone_at=150.2), log=(other,))
        self.assertEqual([], v.cancelled_by_rule)
        self.assertEqual(1, len(v.deleted_while_stopped))


class FaultTurnTest(unittest.TestCase):
    def test_long_faults_and_kills_take_their_turns(self):
        cases = [
            # kill the service, long faults, the kinds of the first six faults ("long", "kill" or "short")
            (False, False, ["short"] * 6),
            (True, False, ["short", "short", "kill"] * 2),
            (False, True, ["short", "long", "short"] * 2),
            (True, True, ["short", "long", "kill"] * 2),
        ]
        for kill, long_faults, turns in cases:
            with self.subTest(kill=kill, long_faults=long_faults), tempfile.TemporaryDirectory() as root:
                machine = types.SimpleNamespace(road="tcp", root=Path(root))
                run = soak.Soak(machine, 10, random.Random(3), kill_spooler=kill, long_faults=long_faults)
                seen = []
                for _ in turns:
                    fault = run.next_fault()
                    run.faults.append(fault)
                    if fault.long:
                        self.assertIn(fault.kind, soak.LONG_FAULT_KINDS)
                        self.assertTrue(60 <= fault.hold <= 180, fault.hold)
                        seen.append("long")
                    elif fault.kind == "spooler killed":
                        seen.append("kill")
                    else:
                        self.assertLessEqual(fault.hold, soak.FAULT_HOLD_S[1])
                        seen.append("short")
                self.assertEqual(turns, seen)


class QueueTest(unittest.TestCase):
    def test_the_listing(self):
        listing = ("12\tjob-00003.png\t31744 bytes\tstatus 0x10\n"
                   "13\tmy\ttabbed doc\t20480 bytes\tstatus 0x0\twaiting: the printer is out of paper\n"
                   "14\tjob-00007.png\t0 bytes\tstatus 0x12\tticket lost (paper out); printing it again (1 of 3)\n"
                   "printer \"Trevalo M37\": 3 jobs\n")
        self.assertEqual({12: soak.QueueEntry(0x10, 31744, ""),
                          13: soak.QueueEntry(0x0, 20480, "waiting: the printer is out of paper"),
                          14: soak.QueueEntry(0x12, 0, "ticket lost (paper out); printing it again (1 of 3)")},
                         soak.parse_queue(listing))

    def test_looks_tell_when_a_job_left(self):
        Entry, Sighting = soak.QueueEntry, soak.QueueSighting
        sightings = {}
        soak.note_queue(sightings, {1: Entry(0x10, 100), 2: Entry(0, 100)}, 10.0)
        # Job 3 was spooled after the next look began: that look cannot miss it.
        sightings[3] = Sighting(0, 10.6, looked=False)
        soak.note_queue(sightings, {2: Entry(0, 100, "waiting: the printer is out of paper")}, 10.5)
        soak.note_queue(sightings, {}, 11.0)
        soak.note_queue(sightings, {}, 11.5)
        self.assertEqual((10.0, 10.5), (sightings[1].last_seen, sightings[1].gone_at))
        self.assertEqual((10.5, 11.0, "waiting: the printer is out of paper"),
                         (sightings[2].last_seen, sightings[2].gone_at, sightings[2].text))
        self.assertEqual((10.6, 11.0, False), (sightings[3].last_seen, sightings[3].gone_at, sightings[3].looked))
        # Found again (printed again after a restart): queued once more.
        soak.note_queue(sightings, {1: Entry(0x10, 100)}, 12.0)
        self.assertFalse(sightings[1].gone)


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
        self.assertEqual({"pty": "/dev/pts/7", "control": "/r/c"},
                         soak.announced("pty /dev/pts/7\ncontrol /r/c\nready"))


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
    def test_where_the_kills_landed(self):
        with tempfile.TemporaryDirectory() as folder:
            log = Path(folder) / "spoolsv.log"
            log.write_text(
                "2026-01-01 10:00:00 spoolsv[1]: job 21: printer on port COM1: reset before the job is written again\n"
                "2026-01-01 10:00:01 spoolsv[2]: job 22: all of it had gone to port COM1: when the service ended; "
                "the printer is asked what became of its ticket\n"
                "2026-01-01 10:00:02 spoolsv[2]: job 23: printer on port COM1: reset, as the job before it stopped "
                "in its middle\n"
                "2026-01-01 10:00:03 spoolsv[2]: job 24: printer on port COM1: could not be reset (error 5)\n")
            landings = soak.kill_landings(log)
            self.assertEqual({21: "in its middle", 22: "after its last byte"}, landings)

            def kill(spool_id):
                return soak.Fault(0, "spooler killed", 1, "OK", large_job=None if spool_id is None else
                                  soak.Job(1, "driver", 9000, 0, spool_id=spool_id, large=True))

            faults = [kill(21), kill(22), kill(24), kill(None), soak.Fault(0, "jam", 3, "OK")]
            self.assertEqual("4 kills: 1 inside a large job's writing, 1 after its last byte, 1 not logged, "
                             "1 not at a large job", soak.kill_figures(faults, landings))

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
