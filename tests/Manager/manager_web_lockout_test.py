"""Peers that hold the web console's connections keep no administrator out: with every one of its
512 places taken, a newcomer takes the place of a stranger's oldest connection of the address
holding the most, kept-alive connections between their requests and requests dripped a byte a
second included, so the login page loads from another address every time; and an address in
good standing (the administrator logged in from it before) keeps its connections whatever
strangers open, so its logins go through while 50 addresses guess the password."""

import os
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "peers"))

import lockout  # noqa: E402
from managerproc import Manager, ManagerDir  # noqa: E402
from webclient import PASSWORD  # noqa: E402

LOADS = 5
# The web console's places (HttpServer::kMaxConnections): the attacks open more.
PLACES = 512


class WebLockOut(unittest.TestCase):
    def setUp(self):
        self.dir = ManagerDir(pages=False)
        self.addCleanup(self.dir.cleanup)
        self.dir.write_config()
        self.manager = Manager(self.dir)
        self.addCleanup(self.manager.kill)
        self.assertTrue(self.manager.wait_line("Init:Finalizado"), self.manager.lines)
        self.port = self.dir.web_port

    def assert_in_time(self, results, what):
        self.assertEqual(lockout.judge(results), "", (what, results))

    def test_the_login_page_loads_whoever_holds_the_connections(self):
        many = ["127.0.0.%d" % (10 + i) for i in range(80)]
        # (kept-alive connections of 127.0.0.2 asking every 3 s, addresses holding idle
        # connections, how many in all, why)
        cases = (
            (0, ["127.0.0.3"], PLACES + 88, "one address holds more than every place"),
            (32, many, 8 * len(many),
             "one address keeps 32 connections busy, 80 more hold 8 idle connections each"),
        )
        for busy_count, idle_addresses, idle_count, why in cases:
            with self.subTest(why=why), \
                    lockout.BusyKeepAlive("127.0.0.2", self.port, busy_count) as busy, \
                    lockout.Holder(idle_addresses, [self.port], idle_count, pause=0.1) as holder:
                self.assertTrue(holder.wait_held(), "the server never closed a held connection")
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
        # 80 addresses x 8 connections each send a login form's head and then its body a byte a
        # second, re-opened when closed: the login page still loads, at once, every time.
        addresses = ["127.0.0.%d" % (10 + i) for i in range(80)]
        with lockout.Dripper(addresses, self.port, 8) as drip:
            self.assertTrue(drip.wait_opened(closed=8 * len(addresses) - PLACES),
                            "the web console never closed dripping connections for newcomers")
            loads = [lockout.load_page(self.port) for _ in range(LOADS)]
        self.assertEqual([ok for ok, _ in loads], [True] * LOADS, loads)
        self.assertLess(max(s for _, s in loads), 3.0, loads)

    def test_a_known_administrator_logs_in_while_50_addresses_guess(self):
        # The administrator logged in from 127.0.0.1 before: its address is in good standing.
        # Then 50 addresses keep 12 connections each posting wrong passwords (more connections
        # than places, opened again when closed) while its browser logs in 25 times over its one
        # kept-alive connection: found closed for the guessers' newcomers before (17 of 25, a
        # broken pipe or a reset).
        browser = lockout.KnownBrowser(self.port, PASSWORD)
        self.addCleanup(browser.close)
        self.assertTrue(browser.login()[0])
        guessers = ["127.0.0.%d" % (60 + i) for i in range(50)]
        with lockout.WebGuessers(guessers, self.port, 12) as guess:
            self.assertTrue(guess.wait_answered(1000), "the guessers were never answered")
            logins = []
            for _ in range(25):
                logins.append(browser.login())
                time.sleep(0.2)
            opened, closed = guess.counts()
        sys.stderr.write("known administrator's logins beside 50 guessing addresses: %s\n"
                         % ["%.3f" % r[1] if r[0] else r[2] for r in logins])
        self.assert_in_time(logins, "known administrator beside 50 guessing addresses")
        self.assertGreater(closed, 0, "the guessers never filled the places")
        # At once after the attack, over a new connection too.
        browser.close()
        after = [browser.login() for _ in range(3)]
        sys.stderr.write("and after the attack: %s\n"
                         % ["%.3f" % r[1] if r[0] else r[2] for r in after])
        self.assert_in_time(after, "after the attack")
        self.assertTrue(self.manager.wait_line("fechada para uma nova"), self.manager.lines[-20:])


if __name__ == "__main__":
    unittest.main()
