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
import threading
import time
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
BUDGET = 5  # failed checks a minute


class LockOut(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.TemporaryDirectory()
        self.site = lockout.ExchangeSite(self.work.name, settings={
            lockout.APP_LOADER: {0x4001: [PER_ADDRESS], 0x4002: [TOTAL], 0x4003: [BUDGET]}},
            poll_ms=20)
        self.addCleanup(self.work.cleanup)
        self.addCleanup(self.site.stop)
        self.site.wait_ready()

    def assertConsoleRuns(self):
        console = self.site.console
        if not console.running():
            self.fail("the console ended (exit %s); its last lines:\n%s"
                      % (console.proc.poll(), "\n".join(console.lines[-80:])))

    def test_peers_that_never_log_in_keep_neither_clients_nor_tools_out(self):
        ports = [self.site.csta_port, self.site.tool_port]
        many = ["127.0.0.%d" % (10 + i) for i in range(40)]
        # (attacking addresses, connections held in all, why)
        cases = (
            ([ATTACKER], HELD, "one address holds far more than its share"),
            (many, 8 * len(many), "40 addresses each hold 4 CSTA and 4 programmer connections"),
        )
        for addresses, held, why in cases:
            with self.subTest(why=why), lockout.Holder(addresses, ports, held,
                                                       pause=0.25) as attacker:
                self.assertTrue(attacker.wait_held(closed=held // 4),
                                "the console never closed connections for newcomers")
                took, failed = [], []
                for _ in range(ROUNDS):
                    for kind, probe in (("csta", lockout.associate),
                                        ("tool", lockout.tool_login)):
                        port = self.site.csta_port if kind == "csta" else self.site.tool_port
                        ok, seconds = probe(port)
                        (took if ok else failed).append((kind, seconds))
                opened, closed = attacker.counts()
                # For the log only (the benchmark measures it).
                print("%s: longest association or login %.3f s; attacker opened %d, closed %d"
                      % (why, max([s for _, s in took], default=0), opened, closed),
                      file=sys.stderr)
                # At most one of each may fail, as a client that retries would see.
                for kind in ("csta", "tool"):
                    self.assertLessEqual(sum(1 for k, _ in failed if k == kind), 1, failed)
                self.assertGreater(opened, held)
            self.assertConsoleRuns()

    def test_a_burst_from_one_address_is_not_refused_while_there_is_room(self):
        # 8 silent connections of 127.0.0.1, then 12 clients of that address at once (the
        # total is 16, the share 4): every one associates, the silent ones give their places.
        with lockout.Holder("127.0.0.1", [self.site.csta_port], 8) as silent:
            self.assertTrue(silent.wait_opened())
            results = []
            threads = [threading.Thread(
                target=lambda: results.append(lockout.associate(self.site.csta_port)))
                for _ in range(12)]
            for t in threads:
                t.start()
            for t in threads:
                t.join()
        self.assertEqual([ok for ok, _ in results], [True] * len(threads))
        self.assertLess(max(s for _, s in results), 5.0)


    def test_guesses_from_many_addresses_stay_within_the_budget(self):
        self.assertTrue(lockout.associate(self.site.csta_port)[0])
        # 50 addresses guess at once, one wrong password each.
        answers = []
        threads = [threading.Thread(target=lockout.associate, kwargs=dict(
            port=self.site.csta_port, password="0000", source="127.0.0.%d" % (60 + i),
            answer=answers)) for i in range(50)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(len(answers), 50, answers)
        self.assertLessEqual(answers.count("refused"), BUDGET + 2, answers)  # checked
        self.assertEqual(answers.count("refused") + answers.count("held"), 50, answers)
        # (address, verdict, why)
        cases = (
            ("127.0.0.1", "accepted", "an address that associated before is still checked"),
            ("127.0.0.200", "held", "a new address is refused unchecked, told apart"),
        )
        for source, verdict, why in cases:
            with self.subTest(why=why):
                got = []
                lockout.associate(self.site.csta_port, source=source, answer=got)
                self.assertEqual(got, [verdict])
        # After the strangers' flood of refusals, one wrong password from the known address has
        # its line at once: its refusals are counted apart from the strangers'.
        start = len(self.site.console.lines)
        got = []
        lockout.associate(self.site.csta_port, source="127.0.0.1", password="0000", answer=got)
        self.assertEqual(got, ["refused"])
        self.assertTrue(self.site.console.wait_line(
            "CstaServer: associação de 127.0.0.1 recusada: senha errada", timeout=5, start=start),
            self.site.console.lines[start:])
        self.assertConsoleRuns()

    def guess_with_new_users(self, source, count):
        """`count` wrong AARQs from `source`, each with a user name of its own: their verdicts."""
        answers = []
        for i in range(count):
            lockout.associate(self.site.csta_port, user="guess%d" % i, password="0000",
                              source=source, answer=answers)
        return answers

    def test_rotating_user_names_are_held_as_their_address(self):
        # (source, associated before, why)
        cases = (
            ("127.0.0.2", False, "an address never seen"),
            ("127.0.0.1", True, "an address that associated before"),
        )
        for source, known, why in cases:
            with self.subTest(why=why):
                if known:
                    self.assertTrue(lockout.associate(self.site.csta_port, source=source)[0])
                answers = self.guess_with_new_users(source, 40)
                self.assertEqual(len(answers), 40, answers)
                self.assertLessEqual(answers.count("refused"), 10, answers)  # checked
                self.assertEqual(answers.count("refused") + answers.count("held"), 40, answers)
            if not known:
                # One address did not spend the budget across addresses: fresh ones get in.
                for fresh in ("127.0.0.50", "127.0.0.51", "127.0.0.52"):
                    with self.subTest(fresh=fresh):
                        got = []
                        lockout.associate(self.site.csta_port, source=fresh, answer=got)
                        self.assertEqual(got, ["accepted"])
        self.assertConsoleRuns()

    def test_a_client_known_before_a_restart_gets_in_during_a_guessing_attack(self):
        client = "127.0.0.3"
        self.assertTrue(lockout.associate(self.site.csta_port, source=client)[0])
        stop = threading.Event()

        def guess(source):
            n = 0
            while not stop.is_set():
                lockout.associate(self.site.csta_port, user="g%d" % n, password="0000",
                                  source=source)
                n += 1
                stop.wait(0.05)

        attackers = [threading.Thread(target=guess, args=("127.0.0.%d" % (60 + i),))
                     for i in range(50)]
        for t in attackers:
            t.start()
        try:
            self.site.console.stop(timeout=30)
            self.site.console = lockout.consoleproc.start(self.site.site, 7, name="LockOut",
                                                          keep_ports=True)
            self.site.csta_port = self.site.console.ports[lockout.consoleproc.CSTA]
            self.site.tool_port = self.site.console.ports[lockout.consoleproc.PROG]
            self.site.wait_ready()
            # The attack spends the budget again: a fresh address is held...
            deadline = time.monotonic() + 30
            fresh = []
            while time.monotonic() < deadline:
                fresh = []
                lockout.associate(self.site.csta_port, source="127.0.0.201", answer=fresh)
                if fresh == ["held"]:
                    break
                time.sleep(0.2)
            self.assertEqual(fresh, ["held"], "the attack never spent the budget")
            # ...while the client that associated before the restart gets in.
            got = []
            lockout.associate(self.site.csta_port, source=client, answer=got)
            self.assertEqual(got, ["accepted"])
        finally:
            stop.set()
            for t in attackers:
                t.join()
        self.assertConsoleRuns()


if __name__ == "__main__":
    unittest.main()
