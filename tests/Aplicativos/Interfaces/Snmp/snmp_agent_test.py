#!/usr/bin/python3
"""The SNMP agent in a running console, against net-snmp's snmpget, snmpgetnext, snmpwalk,
snmpset and snmptrapd.

The site has the agent (loader type 10104, id 10130) in the application loader's list, a free
UDP port, two accounts (community "public" with password "secret"; "127.0.0.1" with the trace
flag), one trap destination (a private snmptrapd), and MIB files of its own in Mib and Mib/Trap.
"""

import glob
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import snmp_peer

BIN = os.path.join(os.environ.get("ORVO_BIN", "build/asan/bin"), "OrvoConsole")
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


class Console:
    def __init__(self, site):
        self.lines = []
        self.proc = subprocess.Popen([BIN, '-dir=%s' % site, "-id=3", "-serverRpcPort=0",
                                      "-name=snmp"],
                                     stderr=subprocess.PIPE, stdout=subprocess.DEVNULL)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for raw in self.proc.stderr:
            self.lines.append(raw.decode("latin-1").rstrip())

    def wait_line(self, piece, timeout=TIMEOUT):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if any(piece in l for l in list(self.lines)):
                return True
            if self.proc.poll() is not None:
                return False
            time.sleep(0.05)
        return False

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(TIMEOUT)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.reader.join(5)
        return self.proc.returncode


class SnmpAgentTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="orvosnmp")
        cls.site = os.path.join(cls.tmp, "site")
        shutil.copytree(os.path.join(HERE, "site"), cls.site)
        cls.trapd = snmp_peer.TrapReceiver(cls.tmp, communities=("public", "rozeri"))
        cls.port = snmp_peer.free_udp_port()
        with open(os.path.join(cls.site, "Orvo.ini"), "w") as f:
            f.write("[Application10001]\nKey4000=%s\n" % hex_words([10104, AGENT]))
            f.write("[Application%d]\n" % AGENT)
            f.write("Key4000=%s\n" % hex_words([cls.port]))
            f.write("Key4001=%s\n" % hex_words(account(0, "public", "secret") +
                                                account(1, "127.0.0.1", "local")))
            f.write("Key4002=%s\n" % hex_words([cls.trapd.port] + text_words("127.0.0.1", 40)))
        cls.console = Console(cls.site)
        if not cls.console.wait_line("Aplica") or not cls.wait_agent():
            cls.console.stop()
            cls.trapd.close()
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
        shutil.rmtree(cls.tmp, ignore_errors=True)
        assert code == 0, (code, cls.console.lines[-30:])

    def get(self, *oids, community="public", tool="snmpget", timeout=3):
        code, out, err = snmp_peer.net_snmp(tool, community, self.port, *oids, timeout=timeout)
        return out.strip() + err.strip()

    def login(self, password="secret", community="public"):
        return self.get(LOGIN, "s", password, community=community, tool="snmpset")

    def test_a_system_group(self):
        self.assertEqual(self.get("1.3.6.1.2.1.1.1.0"),
                         '.1.3.6.1.2.1.1.1.0 = STRING: "iso.3.6.1.4.1.500.1.10009.1001.1.1.0"')
        self.assertIn("genErr", self.get("1.3.6.1.2.1.1.2"))
        self.assertIn("genErr", self.get("1.3.6.1.2.1.1.1.0", tool="snmpgetnext"))
        self.assertIn("genErr", self.get("1.3.6.1.6.3.1.1.4.1.0"))

    def test_b_unknown_community_is_refused(self):
        self.assertIn("genErr", self.get("1.3.6.1.2.1.1.1.0", community="private"))
        self.assertIn("genErr", self.get("1.3.6.1.2.1.1.1.0", community="publi"))

    def test_c_login_session_and_local_objects(self):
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
        # Another community with an account: served as without the session.
        self.assertIn("genErr", self.get(VALUE3, community="127.0.0.1"))
        # A wrong login closes the session.
        self.assertIn("badValue", self.login("bad"))
        self.assertIn("genErr", self.get(VALUE3))
        self.login()

    def test_d_block_objects(self):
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
        # The block's application does not exist: no answer within 3 s.
        started = time.time()
        self.assertIn("genErr", self.get("1.3.6.1.4.1.500.1.10999.16384.1.1.0", timeout=8))
        self.assertGreater(time.time() - started, 2.5)

    def test_e_walk(self):
        self.login()
        walked = self.get("1.3.6.1.4.1.500.1.10130", tool="snmpwalk")
        # The end of the module is the end of the walk.
        self.assertEqual(walked, ".1.3.6.1.4.1.500.1.10130.16384.1.1 = INTEGER: %d\nEnd of MIB"
                         % self.port)
        walked = self.get("1.3.6.1.4.1.500.1", tool="snmpwalk")
        # A walk of the whole subtree: the first module file, into its table.
        self.assertEqual(walked.splitlines()[0],
                         ".1.3.6.1.4.1.500.1.10001.16384.1.1.1.1 = INTEGER: 10104")

    def test_f_set_appends_a_destination_row(self):
        self.login()
        base = "1.3.6.1.4.1.500.1.10130.16386.1.1"
        out = self.get(base + ".1.9", "i", "1162", base + ".2.9", "s", "127.0.0.2",
                       tool="snmpset")
        self.assertIn("1162", out)
        deadline = time.time() + TIMEOUT
        while time.time() < deadline:
            got = self.get(base + ".1.2", base + ".2.2")
            if "1162" in got:
                break
            time.sleep(0.1)
        self.assertEqual(got, '.%s.1.2 = INTEGER: 1162\n.%s.2.2 = STRING: "127.0.0.2"' %
                         (base, base))
        with open(os.path.join(self.site, "Orvo.ini")) as f:
            ini = f.read()
        self.assertIn("Key4002=0052", ini)
        # Out of range and too long: refused, nothing written.
        self.assertIn("badValue", self.get(base + ".1.1", "i", "0", tool="snmpset"))
        self.assertIn("tooBig", self.get(base + ".2.1", "s", "1" * 41, tool="snmpset"))
        self.assertIn("noSuchName", self.get("1.3.6.1.4.1.500.1.10130.16384.1.1.0", "i", "1",
                                             tool="snmpset"))

    def test_g_traps_reach_snmptrapd(self):
        self.login()
        traps = self.trapd.wait_traps(2)
        self.assertGreaterEqual(len(traps), 2, traps)
        for t in traps[:2]:
            self.assertEqual(t.split("|")[1:4], [".1.3.6.1.4.1.500.2.%d.2" % AGENT, "6", ".2"])
            self.assertEqual(t.split("|")[5], ".1.3.6.1.4.1.500.2.%d.2.1 = INTEGER: 3" % AGENT)

    def test_h_bad_datagrams_are_dropped(self):
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        s.settimeout(2)
        for junk in (b"\x30\x80\x02\x01\x00", b"\x30\x83\x00\x00\x05", b"\x30\x03\x02\x01",
                     b"\x30\x05\x02\x01\x00\x04\x00", b"\xff" * 400):
            s.sendto(junk, ("127.0.0.1", self.port))
            with self.assertRaises(socket.timeout):
                s.recvfrom(2048)
        s.close()
        time.sleep(0.6)
        self.assertIn("STRING", self.get("1.3.6.1.2.1.1.1.0"))

    def test_i_trace_holds_no_secret(self):
        self.login()
        files = glob.glob(os.path.join(self.site, "Log", "**", "*.log"), recursive=True)
        traces = [f for f in files if "SMNP" in f]
        self.assertTrue(traces, files)
        deadline = time.time() + TIMEOUT
        text = ""
        while time.time() < deadline:
            text = "".join(open(f, encoding="latin-1").read() for f in traces)
            if " O " in text or "O 30" in text:
                break
            time.sleep(0.1)
        for secret in (b"secret", b"public"):
            self.assertNotIn(" ".join("%02X" % c for c in secret), text)


if __name__ == "__main__":
    unittest.main(verbosity=2)
