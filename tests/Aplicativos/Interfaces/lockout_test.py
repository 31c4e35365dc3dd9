"""Peers that never log in, or log in wrong, cannot keep a client out of a console: a CSTA client
and a programmer tool of an address in good standing associate and log in at their first try,
each within LOGIN_BOUND_S, beside each attack as it was found (connections opened and closed at
once, held open, dripping their login a byte a second, guessing passwords from many addresses, a
client sending its AARQ late beside hundreds of guessers); and guessed passwords stay within the
servers' budget whatever addresses and user names the guesses carry, across a restart too.

Each class shares one console, linked to the exchange simulator (consoleproc.SharedWorld); a case
runs one round of its attack, from loopback addresses of its own.
"""

import os
import sys
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "peers"))

import consoleproc  # noqa: E402
import lockout  # noqa: E402

# The time from the connect to an accepted association or login, whatever the attack: generous
# (an AddressSanitizer console on a loaded machine, and the tests' own slow BER encoder).
LOGIN_BOUND_S = 5.0
# Tries of the legitimate client per case, each kind.
TRIES = 3
# The lines of an exhausted pool of object ids.
NO_ID = ("sem id livre", "nenhum id livre")


def addresses(third, count, first=1):
    return ["127.0.%d.%d" % (third, first + i) for i in range(count)]


class Console(consoleproc.SharedWorld):
    """A console linked to the simulator, with `SETTINGS` of the application loader."""

    SETTINGS = {}

    @classmethod
    def make_world(cls, work):
        settings = {lockout.APP_LOADER: cls.SETTINGS} if cls.SETTINGS else None
        return lockout.ExchangeSite(work, settings=settings, poll_ms=20)

    @classmethod
    def wait_world(cls, world):
        world.wait_ready()  # 127.0.0.1 associates: it is in good standing from now on

    @property
    def site(self):
        return self.world

    def assertConsoleRuns(self):
        console = self.site.console
        if not console.running():
            self.fail("the console ended (exit %s); its last lines:\n%s"
                      % (console.proc.poll(), "\n".join(console.lines[-80:])))


class AsFound(Console):
    """Each attack as it was found against a console of the default limits, beside a client and a
    tool of 127.0.0.1, an address in good standing."""

    @classmethod
    def wait_world(cls, world):
        super().wait_world(world)
        # The tool's address is in good standing too.
        ok, _ = lockout.tool_login(world.tool_port)
        assert ok, "the programmer tool could not log in"

    def setUp(self):
        self.first_line = len(self.site.console.lines)

    def tries(self, delay=0.0, tools=True):
        """The legitimate client's tries: [(kind, accepted, seconds)]."""
        results = []
        for _ in range(TRIES):
            ok, seconds = lockout.associate(self.site.csta_port, delay=delay)
            results.append(("csta", ok, seconds))
            if tools:
                ok, seconds = lockout.tool_login(self.site.tool_port)
                results.append(("tool", ok, seconds))
        return results

    def assertGotIn(self, results, delay=0.0):
        failed = [r for r in results if not r[1]]
        self.assertEqual(failed, [], results)
        longest = max(seconds - delay for _, _, seconds in results)
        self.assertLessEqual(longest, LOGIN_BOUND_S, results)
        lines = self.site.console.lines[self.first_line:]
        self.assertEqual([line for line in lines if any(piece in line for piece in NO_ID)], [])
        self.assertConsoleRuns()


class ConnectionsAsFound(AsFound, unittest.TestCase):
    """Connections that never send a whole login."""

    def test_connections_opened_and_closed_at_once(self):
        ports = [self.site.csta_port, self.site.tool_port]
        with lockout.Churner("127.0.0.40", ports, threads=2) as churn:
            self.assertTrue(churn.wait_made(2000), churn.count())
            before = churn.count()
            results = self.tries()
            # The churn went on meanwhile.
            self.assertGreater(churn.count(), before + 50)
        self.assertGotIn(results)

    def test_connections_held_open(self):
        ports = [self.site.csta_port, self.site.tool_port]
        # (holders, connections held, opened again when closed, why)
        cases = (
            (["127.0.0.41"], 600, False, "one address holds 600 and never closes them"),
            (addresses(2, 40), 8 * 40, True,
             "40 addresses each hold 4 CSTA and 4 programmer ones"),
        )
        for holders, held, reopen, why in cases:
            with self.subTest(why=why), lockout.Holder(holders, ports, held,
                                                       reopen=reopen) as attack:
                self.assertTrue(attack.wait_opened())
                results = self.tries()
            self.assertGotIn(results)

    def test_logins_dripped_a_byte_a_second(self):
        aarq = lockout.aarq_frame("drip", lockout.PASSWORD)
        tool = lockout.tool_login_frame(lockout.PROG_LOGIN)
        drippers = addresses(5, 40)
        with lockout.Dripper(drippers, self.site.csta_port, 4, head=b"", payload=aarq) as cstas, \
                lockout.Dripper(drippers, self.site.tool_port, 4, head=b"",
                                payload=tool) as tools:
            # A few bytes of every login are in.
            self.assertTrue(cstas.wait_dripped(3 * 4 * len(drippers)))
            self.assertTrue(tools.wait_dripped(3 * 4 * len(drippers)))
            results = self.tries()
        self.assertGotIn(results)


class GuessesAsFound(AsFound, unittest.TestCase):
    """Logins with wrong passwords."""

    def test_password_guesses_from_many_addresses(self):
        tool_guess = lockout.tool_login_frame("%s,0000" % lockout.PROG_USER)
        with lockout.WrongPasswords(addresses(3, 50), self.site.tool_port,
                                    frame=tool_guess) as tools, \
                lockout.WrongPasswords(addresses(4, 50), self.site.csta_port) as cstas:
            deadline = time.monotonic() + 30
            while (tools.answered < 200 or cstas.answered < 200) and time.monotonic() < deadline:
                time.sleep(0.05)
            self.assertGreaterEqual(tools.answered, 200)
            self.assertGreaterEqual(cstas.answered, 200)
            results = self.tries()
        self.assertGotIn(results)

    def test_a_known_client_sending_its_aarq_late_beside_300_guessers(self):
        with lockout.WrongPasswords(addresses(6, 250) + addresses(7, 50),
                                    self.site.csta_port) as guessers:
            deadline = time.monotonic() + 30
            while guessers.answered < 600 and time.monotonic() < deadline:
                time.sleep(0.05)
            self.assertGreaterEqual(guessers.answered, 600)
            delay = 0.4
            results = self.tries(delay=delay, tools=False)
        self.assertGotIn(results, delay=delay)


class Guessing(Console, unittest.TestCase):
    """Guessed passwords within a budget of 5 failed checks a minute."""

    BUDGET = 5
    SETTINGS = {0x4003: [BUDGET]}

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
        self.assertLessEqual(answers.count("refused"), self.BUDGET + 2, answers)  # checked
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

        attackers = [threading.Thread(target=guess, args=("127.0.8.%d" % (1 + i),))
                     for i in range(50)]
        for t in attackers:
            t.start()
        try:
            self.site.console.stop(timeout=30)
            self.site.console = consoleproc.start(self.site.site, 7, name="LockOut",
                                                  keep_ports=True)
            self.site.csta_port = self.site.console.ports[consoleproc.CSTA]
            self.site.tool_port = self.site.console.ports[consoleproc.PROG]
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


class NamesAndBursts(Console, unittest.TestCase):
    """Small limits: 4 connections without a login per address, 16 in all, 5 failed checks a
    minute."""

    SETTINGS = {0x4001: [4], 0x4002: [16], 0x4003: [5]}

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

    def test_a_burst_from_one_address_is_not_refused_while_there_is_room(self):
        # 8 silent connections of 127.0.0.1, then 12 clients of that address at once (the total
        # is 16, the share 4): every one associates, the silent ones give their places.
        with lockout.Holder("127.0.0.1", [self.site.csta_port], 8) as silent:
            self.assertTrue(silent.wait_opened())
            results = []
            threads = [threading.Thread(target=lambda: results.append(
                lockout.associate(self.site.csta_port))) for _ in range(12)]
            for t in threads:
                t.start()
            for t in threads:
                t.join()
        self.assertEqual([ok for ok, _ in results], [True] * len(threads))
        self.assertLessEqual(max(s for _, s in results), LOGIN_BOUND_S)
        self.assertConsoleRuns()


if __name__ == "__main__":
    unittest.main()
