"""Peers that hold the web console's connections keep no administrator out: a newcomer takes the
place of the oldest connection of the address holding the most, kept-alive connections between
their requests and requests dripped a byte a second included, so the login page loads from
another address every time."""

import os
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "peers"))

import lockout  # noqa: E402
from managerproc import Manager, ManagerDir  # noqa: E402

LOADS = 5


class WebLockOut(unittest.TestCase):
    def setUp(self):
        self.dir = ManagerDir(pages=False)
        self.addCleanup(self.dir.cleanup)
        self.dir.write_config()
        self.manager = Manager(self.dir)
        self.addCleanup(self.manager.kill)
        self.assertTrue(self.manager.wait_line("Init:Finalizado"), self.manager.lines)
        self.port = self.dir.web_port

    def test_the_login_page_loads_whoever_holds_the_connections(self):
        idle = ["127.0.0.%d" % (10 + i) for i in range(40)]
        # (kept-alive connections of 127.0.0.2 asking every 3 s, idle addresses x 8, why)
        cases = (
            (32, [], "one address holds every place with kept-alive connections"),
            (32, idle, "and 40 more addresses hold 8 idle connections each"),
        )
        for busy_count, idle_addresses, why in cases:
            with self.subTest(why=why), \
                    lockout.BusyKeepAlive("127.0.0.2", self.port, busy_count) as busy, \
                    lockout.Holder(idle_addresses or ["127.0.0.3"], [self.port],
                                   8 * len(idle_addresses), pause=0.1) as holder:
                self.assertTrue(holder.wait_opened())
                # Every kept-alive connection has had its first answer.
                deadline = time.monotonic() + 30
                while busy.asked < busy_count and time.monotonic() < deadline:
                    time.sleep(0.05)
                self.assertGreaterEqual(busy.asked, busy_count,
                                        "the kept-alive connections were never answered")
                loads = [lockout.load_page(self.port) for _ in range(LOADS)]
                self.assertEqual([ok for ok, _ in loads], [True] * LOADS, loads)
                self.assertLess(max(s for _, s in loads), 2.0, loads)
        self.assertTrue(self.manager.wait_line("limite: "), self.manager.lines[-20:])

    def test_the_login_page_loads_while_many_addresses_drip_their_requests(self):
        # 40 addresses x 8 connections each send a login form's head and then its body a byte a
        # second, re-opened when closed: the login page still loads, at once, every time.
        addresses = ["127.0.0.%d" % (10 + i) for i in range(40)]
        with lockout.Dripper(addresses, self.port, 8) as drip:
            self.assertTrue(drip.wait_opened(closed=8 * len(addresses) // 2),
                            "the web console never closed dripping connections for newcomers")
            loads = [lockout.load_page(self.port) for _ in range(LOADS)]
        self.assertEqual([ok for ok, _ in loads], [True] * LOADS, loads)
        self.assertLess(max(s for _, s in loads), 3.0, loads)

if __name__ == "__main__":
    unittest.main()
