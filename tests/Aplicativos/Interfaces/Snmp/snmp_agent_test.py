#!/usr/bin/python3
"""The SNMP agent in a running console, against net-snmp's snmpget, snmpgetnext, snmpwalk,
snmpset and snmptrapd.

The site has the agent (loader type 10104, id 10130) in the application loader's list, a free
UDP port, two accounts (community "public" with password "secret"; "127.0.0.1" with the trace
flag), two trap destinations (private snmptrapds on 127.0.0.1 and on 127.0.0.5, which never
asks anything), the trap community "traps", and MIB files of its own in Mib and Mib/Trap.

Peer addresses that guess communities or passwords are held off (1 s at first, doubling): those
tests use loopback addresses of their own, so that the other tests are not held. The agent never
answers a refused request: its log line proves the drop, so no test waits out a silence for it.
"""

import glob
import os
import re
import select
import shutil
import socket
import sys
import tempfile
import time
import unittest

import consoleproc
import snmp_peer

HERE = os.path.dirname(os.path.abspath(__file__))
AGENT = 10130
LOGIN = "1.3.6.1.4.1.500.1.10009.1001.1.1.0"
TRAP_PORT = "1.3.6.1.4.1.500.1.10009.1001.1.2.0"
VALUE3 = "1.3.6.1.4.1.500.1.10009.1001.1.3.0"
TIMEOUT = 30


def hex_words(words):
    return "%04X" % len(words) + "".join("%04X" % w for w in words)


def text_words(text, count):
    raw = text.encode("latin-1").ljust(count * 2, b"\0")
    return [raw[2 * i] | (raw[2 * i + 1] << 8) for i in range(count)]


def account(flag, user, password):
    return [flag] + text_words(user.ljust(20, "\0")[:20] + password.ljust(10, "\0")[:10], 15)


class SnmpAgentCase:
    """The console of a site of the class's own, with its agent and trap receivers; ctest runs
    the classes side by side."""

    # The console's environment beyond consoleproc's.
    console_env = {}

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="orvosnmp")
        cls.site = os.path.join(cls.tmp, "site")
        shutil.copytree(os.path.join(HERE, "site"), cls.site)
        # Both receivers start side by side; the console starts once both listen.
        cls.trapd = snmp_peer.TrapReceiver(cls.tmp, communities=("public", "traps"), wait=False)
        quiet = os.path.join(cls.tmp, "quiet")
        os.mkdir(quiet)
        cls.quiet_trapd = snmp_peer.TrapReceiver(quiet, communities=("public", "traps"),
                                                 host="127.0.0.5", show_community=True,
                                                 wait=False)
        try:
            cls.trapd.wait_listening()
            cls.quiet_trapd.wait_listening()
        except BaseException:
            cls.trapd.close()
            cls.quiet_trapd.close()
            raise
        with open(os.path.join(cls.site, "Orvo.ini"), "w") as f:
            f.write("[Application10001]\nKey4000=%s\n" % hex_words([10104, AGENT]))
            f.write("[Application%d]\n" % AGENT)
            f.write("Key4001=%s\n" % hex_words(account(0, "public", "secret") +
                                                account(1, "127.0.0.1", "local")))
            f.write("Key4002=%s\n" % hex_words([cls.trapd.port] + text_words("127.0.0.1", 40) +
                                                [cls.quiet_trapd.port] +
                                                text_words("127.0.0.5", 40)))
            f.write("Key4003=%s\n" % hex_words(text_words("traps", 10)))
        try:
            # The agent's UDP port and the console's other servers on free ports.
            cls.console = consoleproc.start(cls.site, 3, name="snmp", snmp=AGENT,
                                           env=cls.console_env)
        except BaseException:
            cls.trapd.close()
            cls.quiet_trapd.close()
            raise
        cls.port = cls.console.snmp_port
        if not cls.console.wait_line("Aplica") or not cls.wait_agent():
            cls.console.stop()
            cls.trapd.close()
            cls.quiet_trapd.close()
            raise RuntimeError("the agent did not start: %r" % cls.console.lines)

    @classmethod
    def wait_agent(cls):
        deadline = time.time() + TIMEOUT
        while time.time() < deadline:
            code, out, _ = snmp_peer.net_snmp("snmpget", "public", cls.port, "1.3.6.1.2.1.1.1.0",
                                              timeout=1)
            if code == 0 and "STRING" in out:
                return True
        return False

    @classmethod
    def tearDownClass(cls):
        code = cls.console.stop()
        cls.trapd.close()
        cls.quiet_trapd.close()
        shutil.rmtree(cls.tmp, ignore_errors=True)
        assert code == 0, (code, cls.console.lines[-30:])

    def get(self, *oids, community="public", tool="snmpget", timeout=3):
        code, out, err = snmp_peer.net_snmp(tool, community, self.port, *oids, timeout=timeout)
        return out.strip() + err.strip()

    def login(self, password="secret", community="public"):
        return self.get(LOGIN, "s", password, community=community, tool="snmpset")

    def guesser(self, host):
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.addCleanup(s.close)
        try:
            s.bind((host, 0))
        except OSError as e:
            self.skipTest("no loopback address %s: %s" % (host, e))
        s.settimeout(TIMEOUT)
        return s

    def ask(self, s, request):
        s.sendto(request, ("127.0.0.1", self.port))
        try:
            return snmp_peer.decode_message(s.recvfrom(2048)[0])
        except socket.timeout:
            return None


class SnmpAgentTest(SnmpAgentCase, unittest.TestCase):
    def test_system_group_answers_without_a_session(self):
        self.assertEqual(self.get("1.3.6.1.2.1.1.1.0"),
                         '.1.3.6.1.2.1.1.1.0 = STRING: "iso.3.6.1.4.1.500.1.10009.1001.1.1.0"')
        self.assertIn("genErr", self.get("1.3.6.1.2.1.1.2"))
        self.assertIn("genErr", self.get("1.3.6.1.6.3.1.1.4.1.0"))
        # Without a session the system group's object is the only one a walk finds.
        self.assertIn("noSuchName", self.get("1.3.6.1.2.1.1.1.0", tool="snmpgetnext",
                                             community="127.0.0.1"))

    # Another test's refusal within the second holds this one's authenticationFailure trap
    # back: it refuses until one goes out.
    def test_unknown_community_is_dropped_and_reported(self):
        quiet_before = len(self.quiet_trapd.lines())
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.addCleanup(s.close)
        for community in ("private", "publi"):
            before = len(self.console.lines)
            s.sendto(snmp_peer.encode_request(0, community, "1.3.6.1.2.1.1.1.0"),
                     ("127.0.0.1", self.port))
            self.assertTrue(self.console.wait_line("comunidade desconhecida descartado",
                                                   start=before))
        # authenticationFailure (generic 4) to the trap destinations, under the trap community,
        # at most one a second to each: refusals within the second of the last trap (another
        # test's) are only counted, so refuse until one goes out.
        deadline = time.time() + TIMEOUT
        auth = []
        while not auth and time.time() < deadline:
            got = self.quiet_trapd.wait_traps(quiet_before + 1, timeout=0.5)
            auth = [t for t in got[quiet_before:] if t.split("|")[2] == "4"]
            if not auth:
                s.sendto(snmp_peer.encode_request(0, "private", "1.3.6.1.2.1.1.1.0"),
                         ("127.0.0.1", self.port))
        self.assertTrue(auth, self.quiet_trapd.lines()[quiet_before:])
        self.assertTrue(auth[0].endswith("community traps"), auth[0])
        # A known community is answered again at once.
        self.assertIn("STRING", self.get("1.3.6.1.2.1.1.1.0"))

    def test_guessing_peers_are_held_off(self):
        # Communities: five wrong ones are dropped, and the fifth holds the address off.
        # (The hold's length and what it drops are shown on a clock of the test's own in
        # SnmpServerTest.)
        s = self.guesser("127.0.0.9")
        before = len(self.console.lines)
        for n in range(5):
            start = len(self.console.lines)
            # Communities of different lengths: the same refusal line twice would only be counted.
            s.sendto(snmp_peer.encode_request(0, "guess" + "x" * n, "1.3.6.1.2.1.1.1.0"),
                     ("127.0.0.1", self.port))
            self.assertTrue(self.console.wait_line("pedido de 127.0.0.9 com comunidade "
                                                   "desconhecida descartado", start=start))
        self.assertTrue(self.console.wait_line(
            "pedido de 127.0.0.9 com comunidade desconhecida descartado (9 octetos) (limite: "
            "espera por endereço, 1 s)", start=before), self.console.lines[before:])
        # Passwords: each wrong login is answered badValue until the fifth starts the hold.
        s = self.guesser("127.0.0.10")
        sysdescr = snmp_peer.encode_request(0, "public", "1.3.6.1.2.1.1.1.0")
        self.assertEqual(self.ask(s, sysdescr)[1], "get-response")
        for n in range(5):
            answer = self.ask(s, snmp_peer.encode_request(3, "public", LOGIN,
                                                          value=b"guess%d" % n))
            self.assertEqual(int(answer[2]["error-status"]), 3, n)
        self.assertTrue(self.console.wait_line(
            "SNMP: login de 127.0.0.10 recusado: senha errada (limite: espera por endereço, 1 s)",
            start=before))
        # Each wrong password is a refusal in the log, said once and then counted.
        refused = "SNMP: login de 127.0.0.10 recusado: senha errada"
        said = [line for line in self.console.lines[before:] if line.endswith(refused)]
        self.assertEqual(len(said), 1, self.console.lines[before:])
        # Other addresses are served meanwhile.
        self.assertIn("STRING", self.get("1.3.6.1.2.1.1.1.0"))

    def test_login_session_and_local_objects(self):
        self.login("wrong")
        self.assertIn("genErr", self.get(TRAP_PORT))
        self.assertIn("badValue", self.login("wrong"))
        self.assertIn("genErr", self.get(TRAP_PORT))
        self.assertIn("genErr", self.get(LOGIN))
        self.assertEqual(self.login(), '.%s = STRING: "secret"' % LOGIN)
        self.assertEqual(self.get(TRAP_PORT), ".%s = INTEGER: %d" % (TRAP_PORT, self.trapd.port))
        self.assertEqual(self.get(VALUE3, "i", "-77", tool="snmpset"), ".%s = INTEGER: -77" % VALUE3)
        self.assertEqual(self.get(VALUE3), ".%s = INTEGER: -77" % VALUE3)
        self.assertIn("genErr", self.get(LOGIN))
        self.assertIn("noSuchName", self.get("1.3.6.1.4.1.500.1.10009.1001.1.4.0"))
        # Another community with an account (a peer address's): accepted, but served as without
        # the session.
        self.assertIn("STRING", self.get("1.3.6.1.2.1.1.1.0", community="127.0.0.1"))
        self.assertIn("genErr", self.get(VALUE3, community="127.0.0.1"))
        # A wrong login closes the session.
        self.assertIn("badValue", self.login("bad"))
        self.assertIn("genErr", self.get(VALUE3))
        self.login()

    def test_traps_reach_snmptrapd(self):
        self.login()
        enterprise = ".1.3.6.1.4.1.500.2.%d.2" % AGENT
        deadline = time.time() + TIMEOUT
        traps = []
        while time.time() < deadline and len(traps) < 2:
            traps = [t for t in self.trapd.wait_traps(2) if t.split("|")[1] == enterprise]
            time.sleep(0.05)
        self.assertGreaterEqual(len(traps), 2, self.trapd.lines())
        for t in traps[:2]:
            self.assertEqual(t.split("|")[1:4], [".1.3.6.1.4.1.500.2.%d.2" % AGENT, "6", ".2"])
            self.assertEqual(t.split("|")[5], ".1.3.6.1.4.1.500.2.%d.2.1 = INTEGER: 3" % AGENT)

    def test_bad_datagrams_are_dropped_with_a_log_line(self):
        good = snmp_peer.encode_request(0, "public", "1.3.6.1.2.1.1.1.0", request_id=41)
        # The agent takes datagrams in order: the answer to this one, sent last, comes after
        # every answer to the ones before it.
        last = snmp_peer.encode_request(0, "public", "1.3.6.1.2.1.1.1.0", request_id=42)
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.addCleanup(s.close)
        s.settimeout(TIMEOUT)
        # Each bad datagram is followed at once by a good request, which must be answered: a
        # message cut short never takes the bytes of the next datagram.
        cases = [(b"\x30\x80\x02\x01\x00", "comprimento indefinido"),
                 (b"\x30\x83\x00\x00\x05", "mais de dois octetos"),
                 (b"\x30\x03\x02\x01", "mensagem incompleta, 2 de 3"),
                 (b"\x30\x06\x02\x01\x00\x04\x00", "mensagem incompleta, 5 de 6"),
                 (b"\x30\x00", "comprimento 0 fora"),
                 (b"\x30\x82\x27\x10" + b"\x00" * 40, "comprimento 10000 fora"),
                 (b"\xff" * 400, "400 octetos fora de mensagem"),
                 (good + b"\x00\x00", "2 octetos fora de mensagem"),
                 # Longer than the agent's 500-byte datagrams: cut, and so incomplete.
                 (snmp_peer.encode_request(0, "x" * 600, "1.3.6.1.2.1.1.1.0"),
                  "mensagem incompleta, 496 de"),
                 # Well framed but not SNMP, or a message without its PDU.
                 (b"\x30\x03\x01\x01\x00", "recusada"),
                 (b"\x30\x05\x02\x01\x00\x04\x00", "recusada")]
        for junk, line in cases:
            before = len(self.console.lines)
            for datagram in (junk, good, last):
                s.sendto(datagram, ("127.0.0.1", self.port))
            ids = []
            while not ids or ids[-1] != 42:
                ids.append(int(snmp_peer.decode_message(s.recvfrom(2048)[0])[2]["request-id"]))
            expected = 2 if junk.startswith(good) else 1
            self.assertEqual(ids[:-1], [41] * expected, junk[:10])
            self.assertTrue(self.console.wait_line(line, start=before),
                            (line, self.console.lines[before:]))

    def test_responses_and_traps_are_not_answered(self):
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.addCleanup(s.close)
        s.settimeout(TIMEOUT)
        before = len(self.console.lines)
        s.sendto(snmp_peer.encode_request(2, "public", "1.3.6.1.2.1.1.1.0", value=b"x",
                                          request_id=5), ("127.0.0.1", self.port))
        self.assertTrue(self.console.wait_line("PDU tipo 2 de 127.0.0.1 ignorada", start=before))
        # The agent takes datagrams in order: the first answer is the next request's.
        s.sendto(snmp_peer.encode_request(0, "public", "1.3.6.1.2.1.1.1.0", request_id=6),
                 ("127.0.0.1", self.port))
        self.assertEqual(int(snmp_peer.decode_message(s.recvfrom(2048)[0])[2]["request-id"]), 6)

    def trace_text(self):
        text = ""
        for name in glob.glob(os.path.join(self.site, "Log", "**", "*.log"), recursive=True):
            if "SMNP" in name:
                with open(name, encoding="latin-1") as f:
                    text += f.read()
        return text

    def test_trace_holds_no_secret(self):
        # The account of 127.0.0.1 has the trace flag: the login's request and its answer go to
        # the peer's trace, the community and the password masked.
        answers = re.compile(r"^#\d\d:\d\d:\d\d\.\d{3} O ", re.M)
        before = len(answers.findall(self.trace_text()))
        self.assertEqual(self.login(), '.%s = STRING: "secret"' % LOGIN)
        deadline = time.time() + TIMEOUT
        text = self.trace_text()
        while len(answers.findall(text)) <= before and time.time() < deadline:
            time.sleep(0.05)
            text = self.trace_text()
        self.assertGreater(len(answers.findall(text)), before, text[-2000:])
        for secret in (b"secret", b"public"):
            self.assertNotIn(" ".join("%02X" % c for c in secret), text)

    def test_traps_go_to_destinations_and_accepted_peers_only(self):
        peers = {}
        try:
            for host in ("127.0.0.2", "127.0.0.4"):
                peers[host] = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
                peers[host].bind((host, 162))
        except OSError as e:
            for p in peers.values():
                p.close()
            self.skipTest("no trap port on the loopback: %s" % e)
        try:
            # 127.0.0.2 only sends a request under an unknown community (never answered);
            # 127.0.0.4 one under a known community.
            for host, community, answered in (("127.0.0.2", "nope", False),
                                              ("127.0.0.4", "public", True)):
                peers[host].settimeout(TIMEOUT)
                before = len(self.console.lines)
                peers[host].sendto(snmp_peer.encode_request(0, community, "1.3.6.1.2.1.1.1.0"),
                                   ("127.0.0.1", self.port))
                if answered:
                    self.assertEqual(snmp_peer.decode_message(peers[host].recvfrom(2048)[0])[1],
                                     "get-response")
                else:
                    self.assertTrue(self.console.wait_line(
                        "pedido de %s com comunidade desconhecida" % host, start=before))
            quiet_before = len(self.quiet_trapd.lines())
            self.login()  # the session opens: the agent's state trap
            community, kind, pdu = snmp_peer.decode_message(peers["127.0.0.4"].recvfrom(2048)[0])
            self.assertEqual((community, kind), (b"public", "trap"))
            self.assertEqual(str(pdu["enterprise"]), "1.3.6.1.4.1.500.2.%d.2" % AGENT)
            # The destination that never asked anything gets it under the trap community.
            got = self.quiet_trapd.wait_traps(quiet_before + 1)
            self.assertGreater(len(got), quiet_before)
            self.assertTrue(got[-1].endswith("community traps"), got[-1])
            # The trap is handed to every peer and destination at once, and the others have
            # it by now: one sent to 127.0.0.2 would come before the answer to its next request.
            peers["127.0.0.2"].sendto(snmp_peer.encode_request(0, "public", "1.3.6.1.2.1.1.1.0",
                                                               request_id=77),
                                      ("127.0.0.1", self.port))
            _, kind, pdu = snmp_peer.decode_message(peers["127.0.0.2"].recvfrom(2048)[0])
            self.assertEqual((kind, int(pdu["request-id"])), ("get-response", 77))
        finally:
            for p in peers.values():
                p.close()

    def test_each_socket_gets_its_own_answers(self):
        self.login()
        sockets = []
        for n in range(4):
            s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            self.addCleanup(s.close)
            s.bind(("127.0.0.1", 0))
            s.settimeout(10)
            sockets.append(s)
        # A burst from all four: each one a request answered at once and one that waits for a
        # block read, with request-ids of its own.
        oids = ("1.3.6.1.2.1.1.1.0", "1.3.6.1.4.1.500.1.10130.16384.1.1.0")
        for round_ in range(3):
            for n, s in enumerate(sockets):
                for k, oid in enumerate(oids):
                    rid = 1000 * (n + 1) + 10 * round_ + k
                    s.sendto(snmp_peer.encode_request(0, "public", oid, request_id=rid),
                             ("127.0.0.1", self.port))
        for n, s in enumerate(sockets):
            got = sorted(int(snmp_peer.decode_message(s.recvfrom(2048)[0])[2]["request-id"])
                         for _ in range(3 * len(oids)))
            self.assertEqual(got, sorted(1000 * (n + 1) + 10 * r + k for r in range(3)
                                         for k in range(len(oids))))
            # Nothing more for this socket: the answer to one more request is the next thing.
            s.sendto(snmp_peer.encode_request(0, "public", oids[0], request_id=99),
                     ("127.0.0.1", self.port))
            self.assertEqual(int(snmp_peer.decode_message(s.recvfrom(2048)[0])[2]["request-id"]),
                             99)

class SnmpStrangersTest(SnmpAgentCase, unittest.TestCase):
    """Peer places: strangers fill them for 180 s, so they have a console of their own."""

    def test_strangers_take_a_bounded_number_of_clients(self):
        request = snmp_peer.encode_request(0, "public", "1.3.6.1.2.1.1.1.0")
        sockets = []
        before = len(self.console.lines)
        try:
            for n in range(1, 71):
                s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
                s.bind(("127.0.1.%d" % n, 0))
                sockets.append(s)
            for s in sockets:
                s.sendto(request, ("127.0.0.1", self.port))
            # Each address is either answered or dropped with a line that names it.
            answered = set()
            deadline = time.time() + TIMEOUT
            while time.time() < deadline:
                dropped = {l.split("datagrama de ")[1].split(" ")[0]
                           for l in self.console.lines[before:] if "gerentes ativos" in l}
                if len(answered) + len(dropped) >= len(sockets):
                    break
                ready, _, _ = select.select([s for s in sockets if s not in answered], [], [],
                                            0.1)
                for s in ready:
                    s.recvfrom(2048)
                    answered.add(s)
            self.assertEqual(len(answered) + len(dropped), len(sockets))
            self.assertEqual({s.getsockname()[0] for s in answered} & dropped, set())
            self.assertGreater(len(answered), 0)
            self.assertLessEqual(len(answered), 64)
            self.assertGreater(len(dropped), 0)
            # Known peers and the trap destinations are still served.
            self.assertIn("STRING", self.get("1.3.6.1.2.1.1.1.0"))
        finally:
            for s in sockets:
                s.close()


class SnmpMibTest(SnmpAgentCase, unittest.TestCase):
    """The objects of the MIB modules: blocks, walks, sets."""

    # A request waits 1 s for a block that never comes, instead of 3 s.
    READ_TIMEOUT_S = 1
    console_env = {"ORVO_SNMP_READ_TIMEOUT_MS": str(READ_TIMEOUT_S * 1000)}

    def test_block_objects(self):
        self.login()
        self.assertEqual(
            self.get("1.3.6.1.4.1.500.1.10001.16384.1.1.1.1", "1.3.6.1.4.1.500.1.10001.16384.1.1.2.1"),
            ".1.3.6.1.4.1.500.1.10001.16384.1.1.1.1 = INTEGER: 10104\n"
            ".1.3.6.1.4.1.500.1.10001.16384.1.1.2.1 = INTEGER: %d" % AGENT)
        self.assertEqual(self.get("1.3.6.1.4.1.500.1.10130.16384.1.1.0"),
                         ".1.3.6.1.4.1.500.1.10130.16384.1.1.0 = INTEGER: %d" % self.port)
        # A row beyond the block's data: the console's own error status 100.
        self.assertIn("Reason: Unknown Error", self.get("1.3.6.1.4.1.500.1.10001.16384.1.1.1.99"))
        self.assertIn("noSuchName", self.get("1.3.6.1.4.1.500.1.10001.16385.1.1.1.1"))
        self.assertIn("noSuchName", self.get("1.3.6.1.4.1.500.1.10130.16384.1.7.0"))

    def test_walk(self):
        self.login()
        walked = self.get("1.3.6.1.4.1.500.1.10130.16384", tool="snmpwalk")
        # The end of the module is the end of the walk.
        self.assertEqual(walked, ".1.3.6.1.4.1.500.1.10130.16384.1.1 = INTEGER: %d" % self.port)
        # Every module on its own: tables by column and row, arc 2 before arc 10, and a clean
        # end (net-snmp's snmpwalk stops with an error on any OID that does not increase).
        # The loader's list: as many rows as its block holds (the loader adds its own), the
        # first one the agent's, and no row after the last.
        loader = ".1.3.6.1.4.1.500.1.10001.16384"
        rows = [l for l in self.get(loader[1:], tool="snmpwalk").splitlines()]
        count = len(rows) // 2
        self.assertGreater(count, 0, rows)
        self.assertEqual([l.split(" = ")[0] for l in rows],
                         ["%s.1.1.%d.%d" % (loader, c, k) for c in (1, 2)
                          for k in range(1, count + 1)])
        self.assertEqual((rows[0].split(": ")[1], rows[count].split(": ")[1]),
                         ("10104", str(AGENT)))
        self.assertIn("Reason: Unknown Error", self.get("%s.1.1.1.%d" % (loader[1:], count + 1)))
        modules = {
            "10001.16384": [l[len(loader):] for l in rows],
            "10130.16384": [".1.1 = INTEGER: %d" % self.port],
            "10130.16386": [".1.1.1.1 = INTEGER: %d" % self.trapd.port,
                            ".1.1.1.2 = INTEGER: %d" % self.quiet_trapd.port,
                            '.1.1.2.1 = STRING: "127.0.0.1"', '.1.1.2.2 = STRING: "127.0.0.5"'],
            "10130.16387": ['.1.2 = STRING: "aps"',
                            ".1.10 = INTEGER: %d" % (ord("t") | ord("r") << 8)],
        }
        whole = []
        for module, lines in sorted(modules.items(),
                                    key=lambda m: [int(a) for a in m[0].split(".")]):
            prefix = ".1.3.6.1.4.1.500.1." + module
            expected = [prefix + l for l in lines]
            # A module's walk stops where the next module begins; the last one at the end.
            walked = self.get(prefix[1:], tool="snmpwalk").splitlines()
            self.assertEqual([l for l in walked if l != "End of MIB"], expected)
            whole += expected
            if module == "10001.16384":
                # The agent's own objects come between the applications 10001 and 10130.
                whole += [self.get(TRAP_PORT), self.get(VALUE3)]
        # The whole enterprise subtree: one module after the other, then the end.
        self.assertEqual(self.get("1.3.6.1.4.1.500.1", tool="snmpwalk").splitlines(),
                         whole + ["End of MIB"])
        self.assertIn("noSuchName", self.get(whole[-1].split(" ")[0][1:], tool="snmpgetnext"))

    def walk_lines(self, *root):
        code, out, err = snmp_peer.net_snmp("snmpwalk", "public", self.port, *root, timeout=5)
        self.assertEqual(code, 0, err)
        return out.strip().splitlines()

    def test_walks_from_the_default_root_and_from_the_top(self):
        self.login()
        sysdescr = self.get("1.3.6.1.2.1.1.1.0")
        # net-snmp's default root is mib-2: the system group's object, then the walk leaves the
        # subtree and ends cleanly.
        self.assertEqual(self.walk_lines(), [sysdescr])
        # From .1: every object in numeric order, then "End of MIB".
        everything = self.walk_lines(".1")
        self.assertEqual(everything[0], sysdescr)
        self.assertEqual(everything[-1], "End of MIB")
        self.assertEqual(everything[1:], self.walk_lines("1.3.6.1.4.1.500.1"))
        names = [[int(a) for a in l.split(" = ")[0][1:].split(".")] for l in everything[:-1]]
        self.assertEqual(names, sorted(names))
        self.assertEqual(len(set(map(tuple, names))), len(names))
        # Past the last object, and from beyond everything: noSuchName.
        self.assertIn("noSuchName", self.get("2.1", tool="snmpgetnext"))

    def test_bindings_of_two_blocks_and_the_system_group(self):
        self.login()
        loader = "1.3.6.1.4.1.500.1.10001.16384.1.1.1"
        agent = "1.3.6.1.4.1.500.1.10130"
        sysdescr = '.1.3.6.1.2.1.1.1.0 = STRING: "iso.3.6.1.4.1.500.1.10009.1001.1.1.0"'
        self.assertEqual(
            self.get(loader + ".1", agent + ".16384.1.1.0", "1.3.6.1.2.1.1.1.0").splitlines(),
            [".%s.1 = INTEGER: 10104" % loader, ".%s.16384.1.1.0 = INTEGER: %d" % (agent, self.port),
             sysdescr])
        self.assertEqual(
            self.get(loader + ".1", agent, "1.3.6.1.2.1.1", tool="snmpgetnext").splitlines(),
            [self.get(loader + ".2"), ".%s.16384.1.1 = INTEGER: %d" % (agent, self.port),
             sysdescr])
        # One binding that cannot be answered: noSuchName, naming that binding.
        for oids, failed in (((loader + ".1", agent + ".16384.1.7.0", "1.3.6.1.2.1.1.1.0"), 1),
                             (("1.3.6.1.2.1.1.1.0", loader + ".1", "1.3.6.1.4.1.500.1.10001.16385.1.1.1.1"), 2)):
            out = self.get(*oids)
            self.assertIn("noSuchName", out)
            self.assertIn("Failed object: .%s" % oids[failed], out)



class SnmpSiteChangesTest(SnmpAgentCase, unittest.TestCase):
    """Changes to the site that would change every walk (a module of an application that does not
    exist, a row added to a block): a console of their own."""

    READ_TIMEOUT_S = 1
    console_env = {"ORVO_SNMP_READ_TIMEOUT_MS": str(READ_TIMEOUT_S * 1000)}

    def test_block_of_an_absent_application_answers_generr(self):
        self.login()
        # The block's application does not exist: genErr once the request's wait for it is
        # over, and not before.
        absent = "iso.3.6.1.4.1.500.1.10999.16384.mib"
        shutil.copy(os.path.join(HERE, "mib", absent), os.path.join(self.site, "Mib", absent))
        # The agent looks at its directory once a second: the new module is found within that.
        deadline = time.time() + TIMEOUT
        while True:
            started = time.time()
            out = self.get("1.3.6.1.4.1.500.1.10999.16384.1.1.0", timeout=8)
            if "noSuchName" not in out or started > deadline:
                break
            time.sleep(0.1)
        self.assertIn("genErr", out)
        self.assertGreater(time.time() - started, self.READ_TIMEOUT_S - 0.2)

    def test_set_appends_a_destination_row(self):
        self.login()
        base = "1.3.6.1.4.1.500.1.10130.16386.1.1"
        out = self.get(base + ".1.9", "i", "1162", base + ".2.9", "s", "127.0.0.3",
                       tool="snmpset")
        self.assertIn("1162", out)
        deadline = time.time() + TIMEOUT
        while time.time() < deadline:
            got = self.get(base + ".1.3", base + ".2.3")
            if "1162" in got:
                break
            time.sleep(0.1)
        self.assertEqual(got, '.%s.1.3 = INTEGER: 1162\n.%s.2.3 = STRING: "127.0.0.3"' %
                         (base, base))
        with open(os.path.join(self.site, "Orvo.ini")) as f:
            ini = f.read()
        self.assertIn("Key4002=007B", ini)
        # Out of range and too long: refused, nothing written.
        self.assertIn("badValue", self.get(base + ".1.1", "i", "0", tool="snmpset"))
        self.assertIn("tooBig", self.get(base + ".2.1", "s", "1" * 41, tool="snmpset"))
        self.assertIn("noSuchName", self.get("1.3.6.1.4.1.500.1.10130.16384.1.1.0", "i", "1",
                                             tool="snmpset"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
