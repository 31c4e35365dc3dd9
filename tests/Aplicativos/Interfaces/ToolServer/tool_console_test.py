"""The console's tool servers as a tool sees them: a console process whose site file gives the
six servers free ports and their accounts, and tools that speak the tool frames over TCP."""

import argparse
import os
import re
import struct
import sys
import time
import tempfile
import unittest

import consoleproc
from toolpeer import ToolPeer, text_of

DEFAULTS = {"password": "6092", "tester": "3719"}

PROG, BILHET, MONITORE1, MANAGER, TRACER, TESTER = (
    consoleproc.PROG, consoleproc.BILHET, consoleproc.MONITORE1, consoleproc.MANAGER,
    consoleproc.TRACER, consoleproc.TESTER)
SERVERS = (PROG, BILHET, MONITORE1, MANAGER, TRACER, TESTER)
NAMES = consoleproc.TOOL_SERVERS
ACCOUNTS = {PROG: [(0, "ana", "7q3Wz")], MANAGER: [(0, "chefe", "s3nha")]}
ini_value = consoleproc.ini_words


def account_words(flag, user, password):
    raw = user.encode("latin-1")[:20].ljust(20, b"\0") + password.encode("latin-1")[:10].ljust(
        10, b"\0")
    return [flag] + list(struct.unpack("<15H", raw))


def write_site(site, extra=()):
    """The servers' accounts and the `extra` lines; the ports are the launcher's."""
    lines = []
    for server, accounts in ACCOUNTS.items():
        words = []
        for account in accounts:
            words += account_words(*account)
        lines += ["[Application%d]" % server, "Key4001=" + ini_value(words)]
    lines += list(extra)
    with open(os.path.join(site, "Orvo.ini"), "w", newline="") as f:
        f.write("\r\n".join(lines) + "\r\n")


class ToolConsole:
    """A console whose six tool servers listen on free ports. `hold_ms` is the first hold of an
    address after a refused login (0: none, so that tests may try many logins in a row);
    `login_timeout_ms` how long a connection may wait for its login (None: the console's own)."""

    def __init__(self, site, hold_ms=0, login_timeout_ms=None):
        self.site = site
        write_site(site)
        env = {"ORVO_TOOL_LOGIN_HOLD_MS": str(hold_ms)}
        if login_timeout_ms is not None:
            env["ORVO_TOOL_LOGIN_TIMEOUT_MS"] = str(login_timeout_ms)
        self.console = consoleproc.start(site, 5, env=env)
        self.ports = self.console.ports
        # Log lines before this index are not looked at by saw() (see mark()).
        self.first_line = 0

    def tool(self, server):
        return ToolPeer(self.ports[server])

    def login(self, server, text, code=3, timeout=20, wait_free=False):
        """A tool of that server and the answer to its login. The billing and tester servers
        take one tool at a time: a right login that comes while the previous tool's client is
        still being removed finds its place taken (status 2); with `wait_free` such a login is
        tried again until the place is free."""
        deadline = time.monotonic() + timeout
        while True:
            tool = self.tool(server)
            answer = tool.login(text, code=code)
            taken = wait_free and answer is not None and answer[2] == 2
            if not taken or time.monotonic() > deadline:
                return tool, answer
            tool.close()
            time.sleep(0.05)

    def mark(self):
        """From now on saw() looks only at the lines that come after this call."""
        with self.console.cond:
            self.first_line = len(self.console.lines)

    def saw(self, piece, timeout=20):
        return self.console.wait_line(piece, timeout, start=self.first_line)

    def saw_all(self, *pieces, timeout=20):
        """Waits for a line (after mark()) that holds every one of `pieces`."""
        return self.console.wait_until(lambda lines: any(
            all(p in line for p in pieces) for line in lines[self.first_line:]), timeout)

    def running(self):
        return self.console.proc.poll() is None

    def stop(self, terminate=True):
        """Ends the console (or, without terminate, waits for its own end); its exit code."""
        if terminate and self.running():
            self.console.proc.terminate()
        code = self.console.finish()
        self.console.proc.stderr.close()
        return code


class ToolConsoleTest(unittest.TestCase):
    """Cases that leave the console as they found it share one console."""

    # A connection that gives no login is closed after this many ms (the console's own is 10 s).
    LOGIN_TIMEOUT_MS = 1000

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        try:
            cls.c = ToolConsole(cls.tmp.name, login_timeout_ms=cls.LOGIN_TIMEOUT_MS)
        except BaseException:
            cls.tmp.cleanup()
            raise

    @classmethod
    def tearDownClass(cls):
        try:
            code = cls.c.stop()
        finally:
            cls.tmp.cleanup()
        if code != 0:
            raise AssertionError("the console ended with %r" % code)

    def setUp(self):
        self.assertTrue(self.c.running())
        self.c.mark()

    def tearDown(self):
        self.assertTrue(self.c.running(), self.c.console.lines[-30:])

    def assert_refused(self, tool, answer, code=3, status=2):
        self.assertEqual(answer, [6, code | 0x8000, status, 0, 0])
        self.assertTrue(tool.wait_closed())

    def test_logins_are_accepted_or_refused_by_the_account_lists(self):
        cases = [
            (PROG, "ana,7q3Wz", 1), (PROG, "ana,7q3W", 2), (PROG, "Ana,7q3Wz", 2),
            (PROG, "an-a,7q3Wz", 2), (PROG, "OrvoMonitor,%s" % DEFAULTS["password"], 2),
            (TRACER, "OrvoPabxRemoteTracer,%s" % DEFAULTS["password"], 1),
            (TRACER, "OrvoPabxRemoteTracer,x", 2),
            (MONITORE1, "OrvoMonitorE1,%s" % DEFAULTS["password"], 1),
            (BILHET, "TablFwwlouu,%s" % DEFAULTS["password"], 1), (BILHET, "ana,7q3Wz", 2),
            (TESTER, "%s,%s" % (DEFAULTS["tester"], DEFAULTS["tester"]), 1),
        ]
        for server, text, status in cases:
            tool, answer = self.c.login(server, text,
                                        wait_free=status == 1 and server in (BILHET, TESTER))
            with self.subTest(server=server, text=text), tool:
                if status == 1:
                    self.assertEqual(answer, [6, 0x8003, 1, 0, 0])
                    # Logged in: the tool is served (the state of its server).
                    if server in (PROG, TESTER):
                        tool.send([6, 3, server, 0])
                        self.assertIsNotNone(tool.read_until(6, 0x8003, match=lambda w: w[3] == server))
                else:
                    self.assert_refused(tool, answer)
        # No password, nor any part of one, reaches a log line.
        password = re.compile(r"7q3W")
        self.assertEqual([line for line in self.c.console.lines if password.search(line)], [])

    def test_a_first_frame_that_is_not_a_login_ends_the_connection(self):
        with self.c.tool(PROG) as tool:
            tool.send([3, 4, 135, 0, 0])
            self.assertEqual(tool.read(), [6, 0x8004, 0, 135, 0])
            self.assertTrue(tool.wait_closed())

    def test_billing_and_tester_take_one_tool_at_a_time(self):
        logins = {BILHET: "TablFwwlouu,%s" % DEFAULTS["password"],
                  TESTER: "%s,%s" % (DEFAULTS["tester"], DEFAULTS["tester"])}
        firsts, seconds = {}, {}
        try:
            for server, text in logins.items():
                firsts[server], answer = self.c.login(server, text, wait_free=True)
                self.assertEqual(answer[2], 1, server)
            # A second tool is let in only to give its login: one that gives none is closed
            # when the login time runs out (the servers' waits run side by side) ...
            for server in logins:
                seconds[server] = self.c.tool(server)
            for server in logins:
                with self.subTest(server=server):
                    self.assertTrue(seconds[server].wait_closed())
            for name in ("BilhetTcpServer", "SystemTesterTcpServer"):
                self.assertTrue(self.c.saw_all(name, "sem login em %d ms" % self.LOGIN_TIMEOUT_MS))
            for server, text in logins.items():
                with self.subTest(server=server):
                    # ... and one that gives a good login finds the place taken.
                    third, answer = self.c.login(server, text)
                    with third:
                        self.assertEqual(answer, [6, 0x8003, 2, 0, 0])
                        self.assertTrue(third.wait_closed())
                    # The first one is still served.
                    first = firsts[server]
                    first.send([6, 3, server, 0])
                    if server == TESTER:
                        self.assertIsNotNone(first.read_until(6, 0x8003))
        finally:
            for tool in list(firsts.values()) + list(seconds.values()):
                tool.close()

    def test_bad_frames_are_dropped_with_a_log_line(self):
        with self.c.tool(PROG) as tool:
            self.assertEqual(tool.login("ana,7q3Wz")[2], 1)
            # A length above the programmer's 32768 bytes, with part of its payload.
            tool.send_raw(b"\x01\x02" + bytes([0x55, 0x01, 0x90]) + bytes(3000))
            self.assertTrue(self.c.saw("Tamanho do buffer excedido"))
            self.assertTrue(self.c.saw("ProgClient: 2 bytes fora de quadro descartados"))
            # A count word beyond the frame's words.
            tool.send([6, 3, PROG, 50, 1])
            self.assertTrue(self.c.saw("ProgClient::SizeVerifyAndCorrect"))
            self.assertEqual(tool.read_until(6, 0x8003)[:4], [6, 0x8003, 3, PROG])
            # Frames of length 0 and 1, then a good frame: still served.
            tool.send_raw(bytes([0x55, 0, 0, 0x55, 1, 0, 6]))
            tool.send([6, 3, PROG, 0])
            self.assertEqual(tool.read_until(6, 0x8003)[:4], [6, 0x8003, 3, PROG])
        with self.c.tool(MANAGER) as tool:
            tool.send([6, 17, 0, 0])
            self.assertEqual(tool.read(), [6, 0x8011, 1, 0, 0])
            tool.send_raw(bytes([0x55]) + struct.pack("<H", 8501) + bytes(100))
            self.assertTrue(self.c.saw("8501 bytes maior que 8500 descartado"))
            tool.send([6, 16, 7, 12] + [ord(c) for c in "chefe,s3nha"])
            self.assertEqual(tool.read_until(6, 0x8010), [6, 0x8010, 1, 7, 0])

    def test_the_manager_tool_opens_then_logs_in_before_anything_is_served(self):
        with self.c.tool(MANAGER) as tool:
            tool.send([6, 17, 9, 0])
            self.assertEqual(tool.read(), [6, 0x8011, 1, 9, 0])
            version = tool.read_until(6, 18)
            self.assertEqual(version[3], 10)
            self.assertEqual(text_of(version[4:]), "V3.00.14")
            self.assertEqual(len(version), 14)
            # Not logged in yet: refused, and the console stays up.
            tool.send([6, 4, MANAGER, 0])
            self.assertEqual(tool.read_until(6, 0x8004), [6, 0x8004, 0, 0, 0])
            tool.send([3, 4, 10100, 0x4000, 0])
            self.assertEqual(tool.read_until(6, 0x8004), [6, 0x8004, 0, 0, 0])
            answer = tool.login("chefe,errada", code=16)
            self.assertEqual(answer, [6, 0x8010, 2, 0, 0])
            self.assertEqual(tool.login("chefe,s3nha", code=16), [6, 0x8010, 1, 0, 0])
            # Logged in: a console application's parameter block, read through the store.
            tool.send([3, 4, PROG, 0x4000, 0])
            block = tool.read_until(3, 0x8004)
            self.assertEqual(block, [3, 0x8004, 1, PROG, 0x4000, 1, self.c.ports[PROG]])
        self.assertTrue(self.c.running())


class OwnConsoleCase:
    """A console of the test's own, started with `console_options` and stopped cleanly."""

    console_options = {}

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.c = ToolConsole(self.tmp.name, **self.console_options)

    def tearDown(self):
        try:
            if self.c.running():
                self.assertEqual(self.c.stop(), 0)
        finally:
            self.tmp.cleanup()


class ToolShutdownTest(OwnConsoleCase, unittest.TestCase):
    """A tool that shuts the console down ends it: a console of its own."""

    def test_a_tool_can_shut_the_console_down_only_through_the_manager_tool(self):
        with self.c.tool(PROG) as prog:
            self.assertEqual(prog.login("ana,7q3Wz")[2], 1)
            for destination in (MANAGER, 10112, PROG):
                prog.send([6, 4, destination, 0])
            prog.send([6, 3, PROG, 0])
            self.assertIsNotNone(prog.read_until(6, 0x8003))
            self.assertTrue(self.c.saw("pedido de desligamento para %d recusado" % MANAGER))
        with self.c.tool(MANAGER) as tool:
            tool.send([6, 17, 0, 0])
            self.assertEqual(tool.read(), [6, 0x8011, 1, 0, 0])
            tool.send([6, 4, MANAGER, 0])
            self.assertEqual(tool.read_until(6, 0x8004), [6, 0x8004, 0, 0, 0])
            self.assertTrue(self.c.running())
            self.assertEqual(tool.login("chefe,s3nha", code=16)[2], 1)
            tool.send([6, 4, MANAGER, 0])
            self.assertEqual(self.c.stop(terminate=False), 0)
        self.assertTrue(self.c.saw("Orvo::POrvo->ShutDown();"))
        self.assertTrue(self.c.saw("<Orvo> encerrado"))


class ToolLoginHoldOffTest(OwnConsoleCase, unittest.TestCase):
    """A refused login holds the address off for every tool server of the console, whatever user
    name the next login carries; a user that logged in from the address before has a hold of its
    own there."""

    # A first hold longer than the test: whatever is tried while held is refused unchecked.
    console_options = {"hold_ms": 60000}

    def test_a_refused_login_holds_the_address_off_on_every_tool_server(self):
        tracer = "OrvoPabxRemoteTracer,%s" % DEFAULTS["password"]
        # The tracer's user and the manager tool's "chefe" log in first: known at this address.
        tool, answer = self.c.login(TRACER, tracer)
        with tool:
            self.assertEqual(answer, [6, 0x8003, 1, 0, 0])
        with self.c.tool(MANAGER) as tool:
            tool.send([6, 17, 0, 0])
            self.assertEqual(tool.read(), [6, 0x8011, 1, 0, 0])
            self.assertEqual(tool.login("chefe,s3nha", code=16), [6, 0x8010, 1, 0, 0])
        tool, answer = self.c.login(PROG, "ana,errada")
        with tool:
            self.assertEqual(answer, [6, 0x8003, 2, 0, 0])
        self.assertTrue(self.c.saw("ProgTcpServer: login recusado de 127.0.0.1: senha errada "
                                   "(limite: espera por endereço, 60 s)"),
                        self.c.console.lines[-20:])
        # (server, login, status, why): 3 is a refusal without a check, told apart from 2.
        cases = (
            (PROG, "ana,7q3Wz", 3, "the right password of the held user"),
            (TRACER, "ana,7q3Wz", 3, "the held user on another tool server"),
            (PROG, "bob,7q3Wz", 3, "a user name never seen here is held with the address"),
            (TRACER, tracer, 1, "a user that logged in from the address before"),
        )
        for server, text, status, why in cases:
            tool, answer = self.c.login(server, text)
            with self.subTest(why=why), tool:
                self.assertEqual(answer, [6, 0x8003, status, 0, 0])
                if status != 1:
                    self.assertTrue(tool.wait_closed())
        self.assertTrue(self.c.saw("recusado sem verificar (limite: espera por endereço"))
        # The manager tool's credential login is held the same way; a user known here is not.
        with self.c.tool(MANAGER) as tool:
            tool.send([6, 17, 0, 0])
            self.assertEqual(tool.read(), [6, 0x8011, 1, 0, 0])
            self.assertEqual(tool.login("ana,7q3Wz", code=16), [6, 0x8010, 3, 0, 0])
            self.assertEqual(tool.login("chefe,s3nha", code=16), [6, 0x8010, 1, 0, 0])
        self.assertTrue(self.c.running())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--default-password", default=DEFAULTS["password"])
    parser.add_argument("--tester-code", default=DEFAULTS["tester"])
    args, rest = parser.parse_known_args()
    DEFAULTS["password"] = args.default_password
    DEFAULTS["tester"] = args.tester_code
    unittest.main(module="__main__", argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
