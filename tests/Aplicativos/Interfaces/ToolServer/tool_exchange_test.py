"""Tools reach the exchange through the console: a console linked to the exchange simulator (plain
TCP link) relays the tools' frames to the exchange's objects and the exchange's answers, tickets
and trace back to the tools."""

import os
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import consoleproc  # noqa: E402
from pabxsim.bridge import Message  # noqa: E402
from pabxsim.cli import Simulator  # noqa: E402
import tool_console_test  # noqa: E402
from tool_console_test import (BILHET, DEFAULTS, MANAGER, NAMES, PROG, SERVERS, TESTER,  # noqa: E402
                               TRACER, ini_value, write_site)
from toolpeer import ToolPeer  # noqa: E402

# The driver loader's list with the plain TCP bridge (type 402, object 10201) and without the
# serial and TCP+HDLC ones.
DRIVERS = [300, 10004, 405, 10204, 10112, 10117, 402, 10201]
LINK_UP = "PonteServerStatus TRAP_RUNNING"
WAIT = 30


def link_settings(port):
    block = [port] + [0] * 25
    for i, c in enumerate(b"127.0.0.1"):
        block[1 + i // 2] |= c << (8 * (i % 2))
    return ["[Application10002]", "Key4000=" + ini_value(DRIVERS),
            "[Application10200]", "Key4005=" + ini_value([0]),
            "[Application10202]", "Key4005=" + ini_value([0]),
            "[Application10201]", "Key4005=" + ini_value([1]), "Key4003=" + ini_value(block)]


def tool_clients(ids):
    """The dynamic ids of tool clients among `ids`."""
    return {i for i in ids if 10300 <= i <= 10600}


class ToolExchangeTest(unittest.TestCase):
    """One console linked to one simulator for every case: each case waits only on what the
    exchange saw after it began, and ends once the console has taken its tools' clients off the
    exchange, as it found them."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.sim = Simulator("tcp", out=None, bridge=True, record=True)
        cls.console = None
        try:
            cls.sim.start()
            write_site(cls.tmp.name, link_settings(cls.sim.describe()["port"]))
            # The plain TCP link's client starts within 100 ms instead of 3 s.
            cls.console = consoleproc.start(cls.tmp.name, 6,
                                            env={"ORVO_LINK_CLIENT_PAUSE_MS": "100"})
            cls.ports = cls.console.ports
            for piece in [LINK_UP] + ["%s escutando na porta %d" % (NAMES[s], cls.ports[s])
                                      for s in SERVERS]:
                if not cls.console.wait_line(piece):
                    raise AssertionError((piece, cls.console.lines[-30:]))
        except BaseException:
            cls.close_all()
            raise

    @classmethod
    def close_all(cls):
        code = 0
        try:
            if cls.console is not None:
                if cls.console.proc.poll() is None:
                    cls.console.proc.terminate()
                code = cls.console.finish()
                cls.console.proc.stderr.close()
        finally:
            cls.sim.close()
            cls.tmp.cleanup()
        return code

    @classmethod
    def tearDownClass(cls):
        code = cls.close_all()
        if code != 0:
            raise AssertionError("the console ended with %r" % code)

    def setUp(self):
        self.assertIsNone(self.console.proc.poll())
        self.first_event = self.sim.event_count()
        self.handlers = []

    def tearDown(self):
        for handler in self.handlers:
            self.sim.apps.off(handler)
        # The next case begins with no tool client registered at the exchange.
        self.assertEqual(self.registered_tools_after(WAIT), set())
        self.assertIsNone(self.console.proc.poll(), self.console.lines[-30:])

    def registered_tools_after(self, timeout):
        """The tool clients registered at the exchange, as its last registration or removal
        said, once there are none or after `timeout`."""
        def now():
            last = next((ev for ev in reversed(self.sim.events) if "registered" in ev), {})
            return tool_clients(last.get("registered", ()))

        deadline = time.monotonic() + timeout
        with self.sim.events_cv:
            while now() and deadline > time.monotonic():
                self.sim.events_cv.wait(deadline - time.monotonic())
            return now()

    def answer(self, pattern, reply):
        """The simulator answers what matches `pattern` with `reply(msg)` during this case."""
        self.handlers.append(self.sim.apps.on(pattern, reply))

    def data_event(self, first=None, **fields):
        """The first message of the console to the exchange with those fields (and that first
        data word)."""
        def match(ev):
            return (ev.get("ev") == "data" and all(ev.get(k) == v for k, v in fields.items())
                    and (first is None or ev["data"][:1] == [first]))
        return self.sim.wait_event(match, timeout=WAIT, start=self.first_event)

    def registered(self, ident):
        return self.sim.wait_event(lambda ev: ev.get("ev") == "register"
                                   and ident in ev.get("registered", ()), timeout=WAIT,
                                   start=self.first_event)

    def new_client(self, before):
        """The id of a tool client that the exchange has registered and that is not in
        `before`: the exchange sends nothing to a console id it has not registered."""
        ev = self.sim.wait_event(lambda ev: ev.get("ev") == "register" and tool_clients(
            ev.get("registered", ())) - before, timeout=WAIT, start=self.first_event)
        self.assertIsNotNone(ev)
        return min(tool_clients(ev["registered"]) - before)

    def logged_in(self, server, text):
        tool = ToolPeer(self.ports[server])
        self.assertEqual(tool.login(text), [6, 0x8003, 1, 0, 0])
        # The link is up: the tool is told so.
        self.assertIsNotNone(tool.read_until(7, 4, match=lambda w: w[4] == 1))
        return tool

    def test_programming_requests_and_their_answers(self):
        self.answer({"kind": 5, "dest": 118, "code": 78}, lambda msg: [
            Message(3, 118, msg.origin, 0x8004, [1, msg.data[0], msg.data[1], 2, 0xAA, 0xBB])])
        with self.logged_in(PROG, "ana,7q3Wz") as tool:
            client = self.new_client(set())
            tool.send([3, 4, 135, 7, 0])
            # (the E1 monitor server asks for its configuration too)
            ev = self.data_event(first=135, kind=5, dest=118, code=78)
            self.assertIsNotNone(ev)
            self.assertEqual(ev["data"], [135, 7, 4, 0, 0, 0, 0xFFFF])
            self.assertEqual(ev["origin"], client)
            self.assertEqual(tool.read_until(3, 0x8004), [3, 0x8004, 1, 135, 7, 2, 0xAA, 0xBB])
            # A request to an exchange object and its answer.
            self.answer({"kind": 6, "dest": 101, "code": 3}, lambda msg: [
                Message(6, 101, msg.origin, 0x8003, [3, 9])])
            tool.send([6, 3, 101, 1, 111])
            self.assertEqual(tool.read_until(6, 0x8003, match=lambda w: w[3] == 101),
                             [6, 0x8003, 3, 101, 1, 9])

    def test_the_system_tester_drives_exchange_objects_both_ways(self):
        with self.logged_in(TESTER, "%s,%s" % (DEFAULTS["tester"], DEFAULTS["tester"])) as tool:
            tool.send([20, 12, 135, 0x5678, 0x1234, 2, 7, 8])
            ev = self.data_event(kind=20, dest=135, code=12)
            self.assertEqual(ev["origin"], 10120)
            self.assertEqual(ev["data"], [7, 8, 0x5678, 0x1234])
            self.assertIsNotNone(self.registered(10120))
            self.sim.bridge.send(Message(20, 135, 10120, 0x800C, [6, 0x5678, 0x1234]))
            self.assertEqual(tool.read_until(20, 0x800C),
                             [20, 0x800C, 135, 0x5678, 0x1234, 1, 6])
            self.sim.bridge.send(Message(5, 500, 10120, 34, [4, 5, 0x99]))
            self.assertEqual(tool.read_until(5, 34), [5, 34, 500, 0x99, 2, 4, 5])

    def test_billing_tickets_reach_the_collector(self):
        with self.logged_in(BILHET, "TablFwwlouu," + DEFAULTS["password"]) as tool:
            self.assertIsNotNone(self.registered(10105))
            self.sim.bridge.send(Message(10, 3, 10105, 1, [0x3231, 0x3433]))
            self.assertEqual(tool.read_until(10, 1), [10, 1, 3, 2, 0x3231, 0x3433])
            tool.send([10, 2, 0, 1, 7])
            ev = self.data_event(kind=10, dest=3, code=2)
            self.assertEqual((ev["origin"], ev["data"]), (10105, [7]))

    def test_the_remote_tracer_sees_the_links_data(self):
        with self.logged_in(TRACER, "OrvoPabxRemoteTracer," + DEFAULTS["password"]) as tool:
            tracer = self.new_client(set())
            with self.logged_in(PROG, "ana,7q3Wz") as prog:
                self.new_client({tracer})
                prog.send([3, 2, 135, 0])
                frame = tool.read_until(30, 1)
                self.assertIsNotNone(frame)
                self.assertEqual(frame[2], 0)
                self.assertEqual(frame[3], len(frame) - 4)

    def test_the_manager_tool_sees_the_link_events_and_reads_exchange_blocks(self):
        self.sim.apps.set_block(135, 0, [1])
        with ToolPeer(self.ports[MANAGER]) as tool:
            tool.send([6, 17, 0, 0])
            self.assertEqual(tool.read(), [6, 0x8011, 1, 0, 0])
            client = tool.read_until(6, 18)[2]
            self.assertEqual(tool.login("chefe,s3nha", code=16), [6, 0x8010, 1, 0, 0])
            self.assertIsNotNone(tool.read_until(7, 4, match=lambda w: w[2:] == [10200, 1, 1]))
            self.assertIsNotNone(self.registered(client))
            self.answer({"kind": 5, "dest": 118, "code": 78}, lambda msg: [
                Message(3, 118, msg.origin, 0x8004, [1, 135, 0, 1, 1])])
            tool.send([3, 4, 135, 0, 0])
            self.assertEqual(tool.read_until(3, 0x8004), [3, 0x8004, 1, 135, 0, 1, 1])


if __name__ == "__main__":
    tool_console_test.main()
