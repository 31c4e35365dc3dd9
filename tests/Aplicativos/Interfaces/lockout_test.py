"""A peer that never logs in cannot keep others out of a whole console: one address holds more
connections than its cap to the CSTA and the programmer ports and opens each one again as soon
as the console closes it, while a CSTA client of another address associates and a programmer
tool of another address logs in, at the first try, round after round.

The console runs linked to the exchange simulator with shortened limits on connections without
a login (application loader blocks 0x4001 and 0x4002: 4 per address, 16 in all).
"""

import os
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "peers"))

import lockout  # noqa: E402

PER_ADDRESS = 4
TOTAL = 16
ATTACKER = "127.0.0.2"
HELD = 320  # the attacker's connections: more than the 301 dynamic ids of the console
ROUNDS = 5


class LockOut(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.TemporaryDirectory()
        self.site = lockout.ExchangeSite(self.work.name, settings={
            lockout.APP_LOADER: {0x4001: [PER_ADDRESS], 0x4002: [TOTAL]}}, poll_ms=20)
        self.addCleanup(self.work.cleanup)
        self.addCleanup(self.site.stop)
        self.site.wait_ready()

    def test_a_peer_past_its_cap_keeps_neither_clients_nor_tools_out(self):
        ports = [self.site.csta_port, self.site.tool_port]
        with lockout.Holder(ATTACKER, ports, HELD, pause=0.25) as attacker:
            self.assertTrue(attacker.wait_held(closed=HELD - PER_ADDRESS),
                            "the console never closed the connections past the cap")
            took = []
            for round_ in range(ROUNDS):
                with self.subTest(round=round_):
                    ok, seconds = lockout.associate(self.site.csta_port)
                    self.assertTrue(ok, "CSTA association refused (%.3f s)" % seconds)
                    took.append(seconds)
                    ok, seconds = lockout.tool_login(self.site.tool_port)
                    self.assertTrue(ok, "programmer login refused (%.3f s)" % seconds)
                    took.append(seconds)
            opened, closed = attacker.counts()
        # For the log only (the benchmark measures it): the longest wait to get in.
        print("longest association or login: %.3f s; attacker opened %d, closed %d"
              % (max(took), opened, closed), file=sys.stderr)
        # The attack went on all along: the console kept closing what was past the cap.
        self.assertGreaterEqual(closed, HELD - PER_ADDRESS)
        self.assertGreater(opened, HELD)
        self.assertTrue(self.site.console.running())


if __name__ == "__main__":
    unittest.main()
