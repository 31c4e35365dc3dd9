"""A flood of one kind of log line hides no other line: the SNMP agent of a running console
refuses requests of 300 addresses under unknown communities, then a tool login from another
address is refused, and its line is in the log at once; the flood itself writes a bounded number
of lines, whatever addresses it names.

The flood's addresses are loopback addresses of the test's own (127.0.1.0 and up).
"""

import os
import shutil
import socket
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "peers"))

import consoleproc  # noqa: E402
import lockout  # noqa: E402
import snmp_peer  # noqa: E402
from toolpeer import ToolPeer  # noqa: E402

AGENT = 10130
SYS_DESCR = "1.3.6.1.2.1.1.1.0"
FLOOD = 300
# The lines a kind of line may write in its minute before it is only counted.
LINES_PER_CAUSE = 20
REFUSAL = "com comunidade desconhecida descartado"
# A line that must come out at once, whatever else floods the log.
AT_ONCE = 5.0


class LogBudget(unittest.TestCase):
    def setUp(self):
        tmp = tempfile.mkdtemp(prefix="orvolog")
        self.addCleanup(shutil.rmtree, tmp, ignore_errors=True)
        site = os.path.join(tmp, "site")
        shutil.copytree(os.path.join(HERE, "Snmp", "site"), site)
        # The agent in the loader's list, with the account of the community "public".
        account = lockout.account_words(0, "public", "secret")
        with open(os.path.join(site, "Orvo.ini"), "w") as f:
            f.write("[Application10001]\nKey4000=%s\n" % consoleproc.ini_words([10104, AGENT]))
            f.write("[Application%d]\nKey4001=%s\n" % (AGENT, consoleproc.ini_words(account)))
        self.console = consoleproc.start(site, 6, name="log", snmp=AGENT)
        self.addCleanup(self.console.close)
        self.assertTrue(self.console.wait_line("Aplica"), self.console.lines[-20:])

    def answered(self, s):
        """Whether the agent answers a Get from the socket under the known community."""
        s.sendto(snmp_peer.encode_request(0, "public", SYS_DESCR, request_id=7),
                 ("127.0.0.1", self.console.snmp_port))
        try:
            return snmp_peer.decode_message(s.recvfrom(2048)[0])[1] == "get-response"
        except socket.timeout:
            return False

    def test_a_flood_of_refusals_hides_no_other_line(self):
        own = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.addCleanup(own.close)
        own.settimeout(1)
        deadline = time.monotonic() + consoleproc.TIMEOUT
        while not self.answered(own):
            self.assertLess(time.monotonic(), deadline, "the agent never answered")

        before = len(self.console.lines)
        for n in range(FLOOD):
            s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            try:
                s.bind(("127.0.%d.%d" % (1 + n // 250, 1 + n % 250), 0))
            except OSError as e:
                s.close()
                self.skipTest("no loopback address for the flood: %s" % e)
            with s:
                s.sendto(snmp_peer.encode_request(0, "guess%d" % n, SYS_DESCR),
                         ("127.0.0.1", self.console.snmp_port))
        # The agent takes datagrams in order: once it answers this one, it has refused them all.
        own.settimeout(consoleproc.TIMEOUT)
        self.assertTrue(self.answered(own))

        start = time.monotonic()
        with ToolPeer(self.console.ports[consoleproc.PROG]) as tool:
            tool.login("nobody,wrong")
        self.assertTrue(self.console.wait_line("login recusado de 127.0.0.1", AT_ONCE,
                                               start=before),
                        self.console.lines[-10:])
        self.assertLess(time.monotonic() - start, AT_ONCE)
        refusals = [l for l in self.console.lines[before:] if REFUSAL in l]
        self.assertGreater(len(refusals), 0)
        self.assertLessEqual(len(refusals), LINES_PER_CAUSE)


if __name__ == "__main__":
    unittest.main()
