"""A console whose ports are held by another program when it starts: the programmer's and the
CSTA server's TCP ports and the SNMP agent's UDP port. Each server says which port it could not
open and why, GetOrvoStatus names the servers that are not listening, and once the test lets go
of the ports every server listens on its own within a few seconds."""

import os
import shutil
import socket
import tempfile
import time
import unittest
import xmlrpc.client

import consoleproc

HERE = os.path.dirname(os.path.abspath(__file__))
SNMP_SITE = os.path.join(HERE, "..", "Aplicativos", "Interfaces", "Snmp", "site")
SITE_ID = 9
AGENT = 10130
TIMEOUT = consoleproc.TIMEOUT
# The servers try a port again this often here (their own pause is 2 s) ...
RETRY_MS = 200
# ... and listen within this many seconds once the ports are freed.
LISTEN_AGAIN = 10


def hex_words(words):
    return "%04X" % len(words) + "".join("%04X" % w for w in words)


def wait_until(check, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        result = check()
        if result:
            return result
        time.sleep(0.05)
    return None


class HeldPortsTest(unittest.TestCase):
    def test_ports_held_at_the_start_are_listened_on_once_freed(self):
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        site = os.path.join(tmp.name, "site")
        shutil.copytree(SNMP_SITE, site)
        with open(os.path.join(site, "Orvo.ini"), "w") as f:
            f.write("[Application10001]\nKey4000=%s\n" % hex_words([10104, AGENT]))
        ports = consoleproc.prepare_site(site, snmp=AGENT)
        held = {}
        for app in (consoleproc.PROG, consoleproc.CSTA):
            s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            s.bind(("0.0.0.0", ports[app]))
            s.listen(1)
            held[app] = s
        udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        udp.bind(("0.0.0.0", ports[AGENT]))
        held[AGENT] = udp
        for s in held.values():
            self.addCleanup(s.close)

        rpc = consoleproc.free_port()
        args = ['-dir="%s"' % site, "-portRpc=%d" % rpc, "-id=%d" % SITE_ID,
                "-serverRpcPort=0"]
        console = consoleproc.SiteConsole(site, SITE_ID, ports, rpc, args, snmp=AGENT,
                                          env={"ORVO_LISTEN_RETRY_MS": str(RETRY_MS)})
        self.addCleanup(console.close)
        prog, csta, agent = ports[consoleproc.PROG], ports[consoleproc.CSTA], ports[AGENT]
        for name, port in (("ProgTcpServer", prog), ("CstaTCPServer", csta),
                           ("SnmpUdpServer", agent)):
            self.assertTrue(console.wait_line("%s porta %d (" % (name, port)),
                            "\n".join(console.lines[-40:]))

        proxy = xmlrpc.client.ServerProxy("http://127.0.0.1:%d/RPC2" % rpc)

        def status():
            try:
                return proxy.GetOrvoStatus()
            except (OSError, xmlrpc.client.Error):
                return None

        answer = wait_until(lambda: (lambda s: s if s and len(s) == 3 else None)(status()),
                            TIMEOUT)
        self.assertIsNotNone(answer, "\n".join(console.lines[-40:]))
        self.assertEqual(answer[1], console.proc.pid)
        self.assertEqual(sorted(answer[2]), sorted([
            "ProgTcpServer porta %d" % prog, "CstaTCPServer porta %d" % csta,
            "SnmpUdpServer porta %d" % agent]))

        for s in held.values():
            s.close()
        pid = console.proc.pid
        self.assertTrue(wait_until(lambda: consoleproc.owns_port(pid, prog) and
                                   consoleproc.owns_port(pid, csta) and
                                   consoleproc.owns_port(pid, agent, udp=True), LISTEN_AGAIN),
                        "\n".join(console.lines[-40:]))
        self.assertTrue(console.wait_line("ProgTcpServer escutando na porta %d" % prog))
        self.assertTrue(wait_until(lambda: (lambda s: s is not None and len(s) == 2)(status()),
                                   TIMEOUT))
        # The programmer's port serves: a tool connects.
        with socket.create_connection(("127.0.0.1", prog), timeout=TIMEOUT):
            pass
        self.assertEqual(console.stop(), 0, "\n".join(console.lines[-40:]))


if __name__ == "__main__":
    unittest.main()
