"""A whole console against an exchange that misbehaves on its link (the exchange simulator,
tests/peers/pabxsim, with its CTI application), and tools that send faster than the link carries.

- FrameTooLongOverTcpHdlc, FrameTooLongOverSerial: the exchange sends one information frame of
  257, 4096 and 40000 bytes (the link allows 256). The console resets the link and says so; the
  link comes back, and a CSTA snapshot and a programmer tool's request are answered within 10 s.
- ToolFloodOverTcpHdlc: a programmer tool writes thousands of frames as fast as its socket takes
  them; the exchange receives every one, in order.
- OddDataOverPlainTcp: 300 FRM_DATA of the exchange that claim a console object as their origin
  are dropped with a bounded number of lines (the rest counted), and the link goes on.
Each class has a console and a simulator of its own; ctest runs the classes side by side.
"""

import os
import sys
import tempfile
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "peers"))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
sys.path.insert(0, os.path.join(ROOT, "tests", "Aplicativos", "Interfaces", "ToolServer"))

import consoleproc  # noqa: E402
import csta_asn1 as c  # noqa: E402
import demo  # noqa: E402  (the settings of a console linked to the simulator)
from csta_client import CstaClient  # noqa: E402
from pabxsim import cti, hdlc  # noqa: E402
from pabxsim.bridge import Message  # noqa: E402
from pabxsim.cli import Simulator  # noqa: E402
from tool_console_test import account_words  # noqa: E402
from toolpeer import ToolPeer, frame_bytes  # noqa: E402

PASSWORD = "6092"
SIM_POLL_MS = 20
WAIT = 60
# What the console must manage after a frame too long.
ANSWER_S = 10
DEVICES = [cti.Device(201, "201"), cti.Device(202, "202"), cti.Device(203, "203")]
UP = "PonteServerStatus TRAP_RUNNING"
DOWN = "PonteServerStatus TRAP_STOPED"
PROG_USER = (0, "ana", "1234")
PROG_REQUEST = {"kind": 5, "dest": 118, "code": 78}
# LogLimiter::kLinesPerCause: the lines one cause writes in a minute before it only counts.
LINES_PER_CAUSE = 20


class LinkedConsole:
    """A console whose one bridge runs over `link` to a simulator with the CTI application, and
    whose programmer tool server has one account."""

    def __init__(self, work, link, site_id=8):
        self.site = os.path.join(work, "site")
        os.makedirs(self.site)
        self.link = link
        self.sim = self.simulator()
        env = {}
        where = self.sim.describe()
        if link == "serial":
            links = os.path.join(work, "links")
            os.makedirs(links)
            self.com1 = os.path.join(links, "COM1")
            os.symlink(where["pty"], self.com1)
            env["ORVO_SERIAL_LINKS"] = links
        demo.write_settings(self.site, link, where.get("port", 0))
        with open(os.path.join(self.site, "Orvo.ini"), "a", newline="") as f:
            f.write("[Application%d]\r\nKey4001=%s\r\n"
                    % (consoleproc.PROG, demo.ini_words(account_words(*PROG_USER))))
        try:
            self.console = consoleproc.start(self.site, site_id, name="Enlace%d" % site_id,
                                             env=env)
        except BaseException:
            self.sim.close()
            raise
        self.ports = self.console.ports

    def simulator(self):
        sim = Simulator(self.link, poll_ms=SIM_POLL_MS, out=None, bridge=True, level=1,
                        record=True)
        sim.start()
        self.cti = cti.ExchangeCti(sim.apps, DEVICES, event_gap_s=0.005)
        return sim

    def reopen_serial_line(self):
        """Closes the serial line's pty (as a cable pulled out) and, once the console has said
        the link is down, gives COM1 a new pty."""
        first = len(self.console.lines)
        self.sim.close()
        if not self.console.wait_line(DOWN, WAIT, first):
            raise AssertionError("the link was not said to be down")
        self.sim = self.simulator()
        spare = self.com1 + ".new"
        os.symlink(self.sim.describe()["pty"], spare)
        os.replace(spare, self.com1)
        return first

    def wait_csta_ready(self):
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline:
            client = CstaClient(self.ports[consoleproc.CSTA])
            try:
                if client.associate("probe", PASSWORD) == "accepted":
                    client.monitor_start("203")
                    return
            except AssertionError:
                pass
            finally:
                client.close()
            time.sleep(0.2)
        raise AssertionError("the CSTA server never accepted an association")

    def stop(self):
        try:
            self.console.stop(timeout=30)
        finally:
            self.sim.close()


class LinkedConsoleCase(consoleproc.SharedWorld):
    """A unittest.TestCase's part: one console and simulator for the class's tests."""

    LINK = None

    @classmethod
    def make_world(cls, work):
        return LinkedConsole(work, cls.LINK)

    @classmethod
    def wait_world(cls, world):
        if not world.console.wait_line(UP, WAIT):
            raise AssertionError("the link never came up")

    def setUp(self):
        self.assertTrue(self.world.console.running(), self.world.console.lines[-30:])
        self.handlers = []

    def tearDown(self):
        for handler in self.handlers:
            self.world.sim.apps.off(handler)

    def answer(self, pattern, reply):
        self.handlers.append(self.world.sim.apps.on(pattern, reply))

    def prog_tool(self):
        tool = ToolPeer(self.world.ports[consoleproc.PROG])
        self.addCleanup(tool.close)
        self.assertEqual(tool.login("%s,%s" % PROG_USER[1:]), [6, 0x8003, 1, 0, 0])
        return tool

    def registered(self, start):
        """The tool client ids the exchange has registered since event `start`."""
        ev = self.world.sim.wait_event(
            lambda e: e.get("ev") == "register" and any(
                10300 <= i <= 10600 for i in e.get("registered", ())), WAIT, start)
        self.assertIsNotNone(ev)


class FrameTooLong(LinkedConsoleCase):
    """The case of a frame too long, on the class's link."""

    def snapshot(self, deadline):
        """A snapshot of a device by a new association, made again while the CSTA server, which
        takes the exchange's device list again after a link reset, refuses it: the result."""
        while True:
            csta = CstaClient(self.world.ports[consoleproc.CSTA], timeout=ANSWER_S)
            try:
                if csta.associate("agent", PASSWORD) == "accepted":
                    return csta.expect_result(csta.snapshot_device("203"), c.SnapshotDeviceData)
            finally:
                csta.close()
            self.assertLess(time.monotonic(), deadline, "no association accepted")
            time.sleep(0.1)

    def test_a_frame_too_long_resets_the_link_and_the_console_answers_again_within_10_s(self):
        self.world.wait_csta_ready()
        self.answer(PROG_REQUEST, lambda msg: [
            Message(3, 118, msg.origin, 0x8004, [1, msg.data[0], msg.data[1], 1, 0xAA])])
        start = self.world.sim.event_count()
        tool = self.prog_tool()
        self.registered(start)
        link = self.world.sim.link
        console = self.world.console
        for n, size in enumerate((257, 4096, 40000)):
            with self.subTest(size=size):
                first = len(console.lines)
                with link.lock:
                    link.knobs.max_info = size
                # One message of exactly `size` bytes (its code and data) in one frame.
                link.send_message(0x0E0E, bytes(size - 2))
                why = "quadro com %d bytes de informa\u00e7\u00e3o (limite 256) recebido" % size
                self.assertTrue(console.wait_line(why, WAIT, first), console.lines[-30:])
                said = time.monotonic()
                with link.lock:
                    link.knobs.max_info = hdlc.MAX_INFO
                # The clients see the link go down and come back, and are answered.
                self.assertTrue(console.wait_line(DOWN, ANSWER_S, first), console.lines[-30:])
                down = next(k for k in range(first, len(console.lines))
                            if DOWN in console.lines[k])
                self.assertTrue(console.wait_line(UP, ANSWER_S, down), console.lines[-30:])
                self.assertIsNotNone(self.snapshot(said + ANSWER_S))
                tool.send([3, 4, 135, n, 0])
                self.assertEqual(tool.read_until(3, 0x8004, match=lambda w: w[4] == n),
                                 [3, 0x8004, 1, 135, n, 1, 0xAA])
                took = time.monotonic() - said
                print("%d bytes: a snapshot and a tool's request answered %.1f s after the "
                      "reset" % (size, took), file=sys.stderr)
                self.assertLess(took, ANSWER_S)


class FrameTooLongOverTcpHdlc(FrameTooLong, unittest.TestCase):
    LINK = "tcp-hdlc"


class FrameTooLongOverSerial(FrameTooLong, unittest.TestCase):
    LINK = "serial"


class ToolFloodOverTcpHdlc(LinkedConsoleCase, unittest.TestCase):
    LINK = "tcp-hdlc"
    FRAMES = 4000

    def test_a_tool_that_sends_faster_than_the_link_loses_nothing_and_keeps_its_order(self):
        start = self.world.sim.event_count()
        tool = self.prog_tool()
        self.registered(start)
        start = self.world.sim.event_count()
        sent = threading.Event()

        def flood():
            # Sent in pieces as fast as the socket takes them.
            frames = [[3, 4, 136, i, 0] for i in range(self.FRAMES)]
            for k in range(0, len(frames), 100):
                tool.send_raw(b"".join(frame_bytes(f) for f in frames[k:k + 100]))
            sent.set()

        writer = threading.Thread(target=flood, daemon=True)
        writer.start()
        last = self.world.sim.wait_event(
            lambda e: e.get("ev") == "data" and e.get("dest") == 118 and e["data"][:2] == [
                136, self.FRAMES - 1], WAIT * 3, start)
        self.assertIsNotNone(last, "the last frame never reached the exchange")
        self.assertTrue(sent.wait(WAIT))
        got = [e["data"][1] for e in self.world.sim.events[start:]
               if e.get("ev") == "data" and e.get("dest") == 118 and e["data"][:1] == [136]]
        self.assertEqual(got, list(range(self.FRAMES)))


class SerialLineReopenedBesideASecondSerialSite(LinkedConsoleCase, unittest.TestCase):
    LINK = "serial"
    CYCLES = 5

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.other_work = tempfile.TemporaryDirectory()
        try:
            cls.other = LinkedConsole(cls.other_work.name, "serial", site_id=9)
            if not cls.other.console.wait_line(UP, WAIT):
                cls.other.stop()
                raise AssertionError("the second site's link never came up")
        except BaseException:
            cls.other_work.cleanup()
            cls.world.stop()
            cls.work.cleanup()
            raise
        cls.other_up = len(cls.other.console.lines)

    @classmethod
    def tearDownClass(cls):
        try:
            cls.other.stop()
            code = cls.other.console.proc.returncode
            if code != 0:
                sys.stderr.write("\n".join(cls.other.console.lines)[-6000:] + "\n")
            assert code == 0, "the second console ended with %r" % code
        finally:
            cls.other_work.cleanup()
            super().tearDownClass()

    def test_the_line_comes_back_after_each_reopening_and_the_other_site_stays_up(self):
        console = self.world.console
        for cycle in range(self.CYCLES):
            with self.subTest(cycle=cycle):
                first = self.world.reopen_serial_line()
                self.assertTrue(console.wait_line(UP, WAIT, first), console.lines[-30:])
                self.assertTrue(console.running())
                self.assertTrue(self.other.console.running())
        other = self.other.console.lines[self.other_up:]
        self.assertFalse([l for l in other if DOWN in l], "the second site's link went down")


class OddDataOverPlainTcp(LinkedConsoleCase, unittest.TestCase):
    LINK = "tcp"
    FRAMES = 300

    def test_data_claiming_a_console_origin_is_dropped_with_a_bounded_count_of_lines(self):
        self.answer(PROG_REQUEST, lambda msg: [
            Message(3, 118, msg.origin, 0x8004, [1, msg.data[0], msg.data[1], 1, 0xBB])])
        start = self.world.sim.event_count()
        tool = self.prog_tool()
        self.registered(start)
        for i in range(self.FRAMES):
            self.world.sim.bridge.send(Message(5, 10000 + (i * 37) % 600, 135, 7, [i]),
                                       force=True)
        # Every one of them has been read once the tool's request, which follows them on the
        # link, is answered.
        tool.send([3, 4, 135, 9, 0])
        self.assertEqual(tool.read_until(3, 0x8004, match=lambda w: w[4] == 9),
                         [3, 0x8004, 1, 135, 9, 1, 0xBB])
        lines = [l for l in self.world.console.lines if "do console descartado" in l]
        self.assertGreater(len(lines), 0)
        self.assertLessEqual(len(lines), LINES_PER_CAUSE)


if __name__ == "__main__":
    unittest.main()
