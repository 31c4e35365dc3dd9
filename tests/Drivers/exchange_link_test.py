"""A whole console against an exchange that misbehaves on its link (the exchange simulator,
tests/peers/pabxsim, with its CTI application), and tools that send faster than the link carries.

- FrameTooLongOverTcpHdlc, FrameTooLongOverSerial: an exchange that keeps what it sent until it
  is acknowledged, across link resets too, sends one message in an information frame of 300 and
  of 40000 bytes (the link allows 256). The console acknowledges the frame, drops its message and
  says so within seconds; the link stays up, and a CSTA snapshot and a programmer tool's request
  are answered.
- LinkCutsOverTcpHdlc, LinkCutsOverSerial: the exchange cuts the link (closes the TCP connection;
  the serial line is replaced) time after time. Each cut is seen at once and the link comes back;
  the flapping is said in the log within seconds, every stop and return is accounted for in the
  log (a line of its own or a count), and right after the last cut a new programmer tool's state
  query and a CSTA snapshot are answered.
- ToolFloodOverTcpHdlc: a programmer tool writes thousands of frames as fast as its socket takes
  them; the exchange receives every one, in order.
- SerialLineReopenedBesideASecondSerialSite: the serial line of one console is replaced five
  times; it comes back each time, and the second console's line never stops.
- OddDataOverPlainTcp: 300 FRM_DATA of the exchange that claim a console object as their origin
  are dropped with a bounded number of lines (the rest counted), and the link goes on.
Each class has a console and a simulator of its own; ctest runs the classes side by side. The
serial consoles that lose their line run the link's timers faster (ORVO_LINK_TIME_DIVISOR) and
make their next client sooner (ORVO_LINK_CLIENT_PAUSE_MS).
"""

import os
import re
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
# The line that says the link flaps, and those that count its changes (LinkChangeLog).
FLAPPING = re.compile(r"enlace reiniciado \d+ vezes nos últimos [\d.]+ s: (.*); as próximas "
                      r"mudanças serão contadas")
COUNTED_STOPS = re.compile(r"enlace reiniciado (\d+) vez(?:es)? nos .*; de volta (\d+) vez")
COUNTED_RETURNS = re.compile(r"enlace de volta (\d+) vez(?:es)? nos .*sem reinícios")
# A serial console whose line is replaced: its timers five times faster (it opens the port again
# after 100 ms, and a silence of 1.4 s still ends the link), its next client made at once.
FAST_SERIAL = {"ORVO_LINK_TIME_DIVISOR": "5", "ORVO_LINK_CLIENT_PAUSE_MS": "50"}
PROG_USER = (0, "ana", "1234")
PROG_REQUEST = {"kind": 5, "dest": 118, "code": 78}
# LogLimiter::kLinesPerCause: the lines one cause writes in a minute before it only counts.
LINES_PER_CAUSE = 20


def accounted(lines):
    """(stops, returns) that the log lines account for: the lines of their own and the counts
    of the counting lines (the line that says the link flaps counts lines already written)."""
    stops = returns = 0
    for line in lines:
        if line.endswith(DOWN):
            stops += 1
        elif line.endswith(UP):
            returns += 1
        else:
            m = COUNTED_STOPS.search(line)
            if m:
                stops += int(m.group(1))
                returns += int(m.group(2))
                continue
            m = COUNTED_RETURNS.search(line)
            if m:
                returns += int(m.group(1))
    return stops, returns


class LinkedConsole:
    """A console whose one bridge runs over `link` to a simulator with the CTI application, and
    whose programmer tool server has one account."""

    def __init__(self, work, link, site_id=8, env=None, poll_ms=SIM_POLL_MS):
        self.site = os.path.join(work, "site")
        os.makedirs(self.site)
        self.link = link
        self.poll_ms = poll_ms
        self.sim = self.simulator()
        env = dict(env or {})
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
        sim = Simulator(self.link, poll_ms=self.poll_ms, out=None, bridge=True, level=1,
                        record=True)
        sim.start()
        self.cti = cti.ExchangeCti(sim.apps, DEVICES, event_gap_s=0.005)
        return sim

    def link_running(self):
        """Whether the console says its exchange link runs (GetOrvoStatus: [2, pid])."""
        with self.console.proxy() as proxy:
            return proxy.GetOrvoStatus()[0] == 2

    def wait_running(self, timeout=WAIT):
        deadline = time.monotonic() + timeout
        while not self.link_running():
            if time.monotonic() > deadline:
                raise AssertionError("the link does not run: %s" % self.console.lines[-20:])
            time.sleep(0.02)

    def cut(self):
        """Cuts the link from the exchange's side: the TCP connection is closed; the serial line
        is replaced (COM1 names a new pty, then the old one is closed, as a line pulled out and
        another plugged in: the console never opens a pty that is gone). Answers the index of the
        simulator's events from which its next login comes."""
        if self.link != "serial":
            start = self.sim.event_count()
            self.sim.command({"cmd": "disconnect"})
            return start
        old = self.sim
        self.sim = self.simulator()
        spare = self.com1 + ".new"
        os.symlink(self.sim.describe()["pty"], spare)
        os.replace(spare, self.com1)
        old.close()
        return 0

    def wait_back(self, start):
        """After a cut: the console has logged in again and its link runs."""
        if self.sim.wait_event(lambda e: e.get("ev") == "login" and e.get("ok"), WAIT,
                               start) is None:
            raise AssertionError("no login after the cut: %s" % self.console.lines[-20:])
        self.wait_running()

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
    ENV = None  # the console's environment beside consoleproc's
    POLL_MS = SIM_POLL_MS

    @classmethod
    def make_world(cls, work):
        return LinkedConsole(work, cls.LINK, env=cls.ENV, poll_ms=cls.POLL_MS)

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

    def snapshot(self, deadline):
        """A snapshot of a device by a new association, made again while the CSTA server, which
        takes the exchange's device list again after a link reset, refuses it: the result."""
        while True:
            csta = CstaClient(self.world.ports[consoleproc.CSTA], timeout=ANSWER_S)
            try:
                try:
                    accepted = csta.associate("agent", PASSWORD) == "accepted"
                except AssertionError:
                    accepted = False  # aborted: the link is not up (yet)
                if accepted:
                    return csta.expect_result(csta.snapshot_device("203"), c.SnapshotDeviceData)
            finally:
                csta.close()
            self.assertLess(time.monotonic(), deadline, "no association accepted")
            time.sleep(0.1)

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

    def test_a_frame_too_long_is_acknowledged_its_message_dropped_and_the_link_kept(self):
        self.world.wait_csta_ready()
        self.answer(PROG_REQUEST, lambda msg: [
            Message(3, 118, msg.origin, 0x8004, [1, msg.data[0], msg.data[1], 1, 0xAA])])
        start = self.world.sim.event_count()
        tool = self.prog_tool()
        self.registered(start)
        link = self.world.sim.link
        console = self.world.console
        begin = self.world.sim.event_count()
        with link.lock:
            # An exchange that sends what was not acknowledged again after a link reset: were
            # the frame answered by a reset, the link would flap for ever.
            link.knobs.keep_unacked = True
        for n, size in enumerate(self.SIZES):
            with self.subTest(size=size):
                first = len(console.lines)
                sent = time.monotonic()
                with link.lock:
                    link.knobs.max_info = size
                    # One message of exactly `size` bytes (its code and data) in one frame.
                    link.send_message(0x0E0E, bytes(size - 2))
                    link.knobs.max_info = hdlc.MAX_INFO
                why = ("quadro com %d bytes de informa\u00e7\u00e3o (limite 256) recebido e "
                       "confirmado sem a informa\u00e7\u00e3o: uma mensagem da central perdida" % size)
                self.assertTrue(console.wait_line(why, ANSWER_S, first), console.lines[-30:])
                said = time.monotonic()
                self.assertIsNotNone(self.snapshot(said + ANSWER_S))
                tool.send([3, 4, 135, n, 0])
                self.assertEqual(tool.read_until(3, 0x8004, match=lambda w: w[4] == n),
                                 [3, 0x8004, 1, 135, n, 1, 0xAA])
                took = time.monotonic() - sent
                print("%d bytes: said after %.1f s; a snapshot and a tool's request answered "
                      "%.1f s after it was sent" % (size, said - sent, took), file=sys.stderr)
                self.assertLess(took, ANSWER_S)
                with link.lock:
                    waiting = [e[3] for e in link.outstanding] + list(link.queue)
                    if link.current is not None:
                        waiting.append(link.current)
                self.assertFalse([m for m in waiting if m[:2] == b"\x0e\x0e"],
                                 "the exchange's queue moved on")
                self.assertFalse([l for l in console.lines[first:] if DOWN in l],
                                 "the link was kept")
        self.assertFalse([e for e in self.world.sim.events[begin:] if e.get("ev") == "sabme"],
                         "the link was never reset")


class FrameTooLongOverTcpHdlc(FrameTooLong, unittest.TestCase):
    LINK = "tcp-hdlc"
    SIZES = (300, 40000)


class FrameTooLongOverSerial(FrameTooLong, unittest.TestCase):
    LINK = "serial"
    # The serial reader takes a byte at a time: a frame of 40000 bytes would keep it as long as
    # the link's silence allows (7 s), as 40000 bytes at 57600 baud would.
    SIZES = (300, 4096)


class LinkCuts(LinkedConsoleCase):
    """The exchange cuts the class's link CUTS times, each time once it runs again."""

    CUTS = 50
    CAUSE = None
    # The window in which the console counts the link's stops (10 s unless set).
    WINDOW_S = 5

    def state_query(self, tool, deadline):
        """A programmer tool's state query [6, 3, 101, 1, 111], asked again every second (a
        request sent while the link is down is not kept) until answered: the answer."""
        while True:
            tool.send([6, 3, 101, 1, 111])
            answer = tool.read_until(6, 0x8003, timeout=1.0)
            if answer is not None:
                return answer
            self.assertLess(time.monotonic(), deadline, "the state query was never answered")

    def test_every_cut_is_seen_and_logged_and_a_new_tool_is_answered_after_the_last(self):
        world = self.world
        console = world.console
        world.wait_running()
        first_cut = None
        flapping_said = None
        for n in range(self.CUTS):
            if n > 0:
                world.wait_back(start)
            if first_cut is None:
                first_cut = time.monotonic()
            start = world.cut()
            if flapping_said is None and any(FLAPPING.search(l) for l in console.lines):
                flapping_said = time.monotonic() - first_cut
        cuts_took = time.monotonic() - first_cut
        # Right after the last cut: a new tool and a new association, answered once the link
        # is back.
        last = time.monotonic()
        tool = ToolPeer(world.ports[consoleproc.PROG])
        self.addCleanup(tool.close)
        self.assertEqual(tool.login("%s,%s" % PROG_USER[1:]), [6, 0x8003, 1, 0, 0])
        self.assertEqual(self.state_query(tool, last + ANSWER_S), [6, 0x8003, 3, 101, 0])
        self.assertIsNotNone(self.snapshot(last + ANSWER_S))
        answered = time.monotonic() - last
        # The exchange saw the tool's query: its own answer went back on the link.
        self.assertTrue([e for e in world.sim.events
                         if e.get("ev") == "data" and e.get("dest") == 101 and e["data"] == [111]])
        if flapping_said is None and any(FLAPPING.search(l) for l in console.lines):
            flapping_said = cuts_took
        # The end of the console writes what its window under way counted.
        self.assertEqual(console.stop(timeout=30), 0)
        lines = console.lines
        print("%d cuts in %.1f s (flapping said after %s s); the tool and a snapshot answered "
              "%.1f s after the last; %d log lines of the link" % (
                  self.CUTS, cuts_took, "%.1f" % flapping_said if flapping_said else "-",
                  answered, sum(1 for l in lines if UP in l or DOWN in l or "enlace " in l)),
              file=sys.stderr)
        flapping = [m for m in map(FLAPPING.search, lines) if m]
        self.assertTrue(flapping, "the flapping was never said")
        self.assertIn(self.CAUSE, flapping[0].group(1))
        self.assertIsNotNone(flapping_said)
        self.assertLess(flapping_said, 3 * self.WINDOW_S, "said within seconds")
        # The first start, then one stop and one return a cut.
        self.assertEqual(accounted(lines), (self.CUTS, self.CUTS + 1),
                         [l for l in lines if UP in l or DOWN in l or "enlace " in l])


class LinkCutsOverTcpHdlc(LinkCuts, unittest.TestCase):
    LINK = "tcp-hdlc"
    CAUSE = "conexão TCP encerrada pela central (3)"
    # The link is up at the exchange's tenth poll: polls 5 ms apart, and the next connection made
    # 10 ms after the last one went.
    POLL_MS = 5
    ENV = {"ORVO_LINK_LOG_WINDOW_MS": str(LinkCuts.WINDOW_S * 1000), "ORVO_LINK_RECREATE_MS": "10"}


class LinkCutsOverSerial(LinkCuts, unittest.TestCase):
    LINK = "serial"
    CUTS = 20
    CAUSE = "porta serial falhou (3)"
    ENV = dict(FAST_SERIAL, ORVO_LINK_LOG_WINDOW_MS=str(LinkCuts.WINDOW_S * 1000))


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
    ENV = FAST_SERIAL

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
        self.world.wait_running()
        for cycle in range(self.CYCLES):
            with self.subTest(cycle=cycle):
                self.world.wait_back(self.world.cut())
                self.assertTrue(console.running())
                self.assertTrue(self.other.console.running())
        other = self.other.console.lines[self.other_up:]
        self.assertFalse([l for l in other if DOWN in l or "enlace " in l],
                         "the second site's link went down")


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
