"""The console's XML-RPC methods, end to end: a real console linked to the exchange simulator
over TCP with HDLC framing, a Python stand-in for the manager receiving its reports, and every
method called through Python's xmlrpc.client."""

import http.client
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import xmlrpc.client

import consoleproc
from pabxsim.cli import Simulator
from xmlrpc_peers import ManagerStandIn

TIMEOUT = consoleproc.TIMEOUT
SITE_ID = 6
# The manager polls a new console 4 times, 1 s apart: the port answers about 2 s after the start
# (printed by the test); the bound here only catches a start that waits for something it should
# not (the exchange link, say), not a slow machine.
BIND_SECONDS = 15.0
LINK_WORDS = 60
SIM_POLL_MS = 20
NOBODY = 65534
# The methods of the tool servers' ports, and the servers' application ids.
TOOL_PORTS = {"Prog": 10100, "Csta": 10102, "Bil": 10116, "MonitorE1": 10106, "Manager": 10113,
              "SystemTester": 10119, "RemoteTracer": 10114}


def ini_words(words):
    return "%04X" % len(words) + "".join("%04X" % w for w in words)


def text_block(first, text, words):
    block = list(first) + [0] * (words - len(first))
    for i, c in enumerate(text.encode("latin-1")):
        block[len(first) + i // 2] |= c << (8 * (i % 2))
    return block


def read_ini(path):
    """{section: {key: value}} of the site file."""
    sections, current = {}, None
    with open(path, encoding="latin-1") as f:
        for line in f.read().splitlines():
            if line.startswith("["):
                current = sections.setdefault(line.strip("[]"), {})
            elif "=" in line and current is not None:
                key, value = line.split("=", 1)
                current[key] = value
    return sections


def wait_answering(console):
    """Seconds from the console's start until its port answered GetOrvoStatus."""
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline:
        try:
            with console.proxy() as p:
                p.GetOrvoStatus()
            return time.monotonic() - console.started
        except (OSError, xmlrpc.client.ProtocolError):
            time.sleep(0.05)
    raise AssertionError("the console never answered:\n" + "\n".join(console.lines[-40:]))


class ConsoleControlCase:
    """A site linked to a simulator of its own and a manager stand-in; each test starts its
    console (ctest runs the classes side by side)."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)
        self.site = os.path.join(self.tmp.name, "site")
        os.mkdir(self.site)
        self.sim = self.simulator()
        self.manager = ManagerStandIn().start()
        self.addCleanup(self.manager.stop)
        # A serial line of this machine for the port setter: COM7 names a pty.
        self.links = os.path.join(self.tmp.name, "links")
        os.mkdir(self.links)
        master, slave = os.openpty()
        self.addCleanup(os.close, master)
        self.addCleanup(os.close, slave)
        os.symlink(os.ttyname(slave), os.path.join(self.links, "COM7"))
        self.write_settings(self.sim.describe()["port"])

    def simulator(self, password="6092"):
        # The console takes the link as up after ten polls of the exchange: 20 ms apart here.
        sim = Simulator("tcp-hdlc", poll_ms=SIM_POLL_MS, out=None, bridge=True, password=password,
                        level=1, record=True)
        sim.start()
        self.addCleanup(sim.close)
        return sim

    def write_settings(self, port):
        """Only the TCP bridge with HDLC framing runs, linked to the simulator (the tool servers'
        free ports are the launcher's)."""
        lines = ["[Application10200]", "Key4005=" + ini_words([0]),
                 "[Application10201]", "Key4005=" + ini_words([0]),
                 "[Application10202]", "Key4005=" + ini_words([1]),
                 "Key4003=" + ini_words(text_block([port], "127.0.0.1", LINK_WORDS))]
        with open(os.path.join(self.site, "Orvo.ini"), "w", newline="") as f:
            f.write("\r\n".join(lines) + "\r\n")

    def start_console(self):
        console = consoleproc.start(self.site, SITE_ID, name="Controle",
                                    rpc_port=consoleproc.FREE, manager_port=self.manager.port,
                                    env={"ORVO_SERIAL_LINKS": self.links})
        self.addCleanup(console.close)
        self.tool_ports = {name: console.ports[app] for name, app in TOOL_PORTS.items()}
        took = wait_answering(console)
        print("the console's port answered %.2f s after its start" % took, file=sys.stderr)
        self.assertLess(took, BIND_SECONDS, "the port answered only after %.1f s" % took)
        return console

    def wait_status(self, console, state, timeout=TIMEOUT):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            with console.proxy() as p:
                status = p.GetOrvoStatus()
            if status[0] == state:
                return status
            time.sleep(0.1)
        self.fail("GetOrvoStatus never showed %d:\n%s" % (state, "\n".join(console.lines[-40:])))

    def wait_login(self, sim, ok, start=0):
        ev = sim.wait_event(lambda e: e.get("ev") == "login" and e.get("ok") == ok,
                            timeout=TIMEOUT, start=start)
        self.assertIsNotNone(ev, "no login with ok=%s" % ok)

    def ini(self):
        return read_ini(os.path.join(self.site, "Orvo.ini"))


class ConsoleMethodsTest(ConsoleControlCase, unittest.TestCase):
    def test_every_method_through_python(self):
        console = self.start_console()
        p = console.proxy()
        self.addCleanup(p("close"))
        pid = console.proc.pid
        sim_port = self.sim.describe()["port"]

        # The link comes up: the state, and the report that reached the manager.
        self.assertEqual(self.wait_status(console, 2), [2, pid])
        self.assertTrue(self.manager.wait_for(
            lambda calls: ("SetOrvoStatus", (SITE_ID, 1, 1, -pid)) in calls))
        self.assertEqual(p.GetRpcServerPort(), console.rpc_port)

        self.assertEqual(p.GetEthernetConectionConfig(),
                         {"Ip": "127.0.0.1", "Porta": sim_port, "ServerEnabled": 1, "Trace": 0,
                          "TraceHdlc": 0})
        self.assertEqual(p.GetSerialConectionConfig(),
                         {"ComPort": "COM1", "ServerEnabled": 0, "Speed": 57600, "Trace": 0,
                          "TraceHdlc": 0})

        # Setters write the site file.
        self.assertIs(p.SetSerialConectionPort("COM7", 115200), True)
        self.assertIs(p.SetSerialConectionPassword("abc"), True)
        self.assertIs(p.SetSerialConectionTrace(1), True)
        self.assertIs(p.SetSerialConectionTraceHdlc(1), True)
        self.assertIs(p.SetSerialConectionServerEnabled(0), True)
        self.assertIs(p.SetEthernetConectionTrace(1), True)
        self.assertIs(p.SetEthernetConectionTraceHdlc(0), True)
        serial = self.ini()["Application10200"]
        self.assertEqual(serial["Key4002"], ini_words(text_block([115200 & 0xFFFF, 115200 >> 16],
                                                                 "COM7", 28)))
        self.assertEqual(serial["Key4001"], ini_words([0x6261, 0x0063]))
        self.assertEqual(serial["Key4000"], ini_words([1]))
        self.assertEqual(serial["Key4004"], ini_words([1]))
        self.assertEqual(self.ini()["Application10202"]["Key4000"], ini_words([1]))
        self.assertEqual(p.GetSerialConectionConfig(),
                         {"ComPort": "COM7", "ServerEnabled": 0, "Speed": 115200, "Trace": 1,
                          "TraceHdlc": 1})
        self.assertEqual(p.GetEthernetConectionConfig()["Trace"], 1)

        # Values that do not fit are refused, and nothing is written.
        before = self.ini()
        for method, args in [("SetSerialConectionPort", ("COM8", 9600)),  # no such line here
                             ("SetSerialConectionPort", ("/dev/tty", 9600)),
                             ("SetSerialConectionPort", ("COM7", 0)),
                             ("SetEthernetConectionIp", ("127.0.0.1", 70000)),
                             ("SetEthernetConectionIp", ("127.0.0.1;reboot", 61000)),
                             ("SetEthernetConectionIp", ("h" * 54, 61000)),
                             ("SetEthernetConectionIp", ("bad host!", 61000)),
                             ("SetSerialConectionPassword", ("p" * 16,)),
                             ("SetEthernetConectionTrace", (65536,))]:
            self.assertIs(getattr(p, method)(*args), False, (method, args))
        self.assertEqual(self.ini(), before)
        # Each refusal names the value that was refused, host or port.
        for line in ("SetEthernetConectionIp recusado: endere\u00e7o \"bad host!\" n\u00e3o \u00e9 "
                     "um endere\u00e7o IPv4 nem um nome de host",
                     "SetEthernetConectionIp recusado: porta 70000 fora de 1-65535",
                     "SetSerialConectionPort recusado: porta serial \"COM8\" n\u00e3o existe",
                     "SetSerialConectionPort recusado: velocidade 0"):
            self.assertTrue(console.wait_line(line), line)

        # The tool servers' ports: a server this console runs answers its port and takes a new
        # one; one it does not run answers at once with a fault (getter) or false (setter), not
        # with the fault of a call that waited for an answer.
        for name in TOOL_PORTS:
            with self.subTest(port=name):
                self.assertIs(getattr(p, "Set%sPort" % name)(70000), False)
                try:
                    port = getattr(p, "Get%sPort" % name)()
                except xmlrpc.client.Fault as fault:
                    self.assertIn("aplicacao inexistente", fault.faultString)
                    self.assertIs(getattr(p, "Set%sPort" % name)(40000), False)
                    continue
                self.assertEqual(port, self.tool_ports[name])
                new_port = consoleproc.free_port()
                self.assertIs(getattr(p, "Set%sPort" % name)(new_port), True)
                self.assertEqual(getattr(p, "Get%sPort" % name)(), new_port)

        # A request with an Origin header (a web page's) is refused; the console goes on.
        conn = http.client.HTTPConnection("127.0.0.1", console.rpc_port, timeout=10)
        body = xmlrpc.client.dumps((), "StopOrvo")
        conn.request("POST", "/RPC2", body, {"Content-Type": "text/xml",
                                              "Origin": "http://evil.example"})
        self.assertEqual(conn.getresponse().status, 403)
        conn.close()
        # Another local user is refused (the manager's console runs under the manager's user).
        if os.geteuid() == 0:
            call = ("import xmlrpc.client\n"
                    "p = xmlrpc.client.ServerProxy('http://127.0.0.1:%d/RPC2')\n"
                    "try:\n"
                    "    p.StopOrvo()\n"
                    "    print('answered')\n"
                    "except Exception as e:\n"
                    "    print('refused', type(e).__name__)\n" % console.rpc_port)
            out = subprocess.run([sys.executable, "-c", call], capture_output=True, text=True,
                                 timeout=TIMEOUT, user=NOBODY, group=NOBODY).stdout
            self.assertTrue(out.startswith("refused"), out)
            self.assertTrue(console.wait_line("chamador do usu\u00e1rio %d recusado" % NOBODY))
        # The exchange cannot stop the console by posing as the control application.
        self.sim.command({"cmd": "to_console", "kind": 6, "origin": 10117, "dest": 10117,
                          "code": 4, "data": [], "force": True})
        self.assertTrue(console.wait_line("com origem 10117 do console descartado"))
        self.assertEqual(p.GetOrvoStatus(), [2, pid])

        # The link switched off: state 1, reported to the manager; on again: state 2.
        self.assertIs(p.SetEthernetConectionServerEnabled(0), True)
        self.assertEqual(self.wait_status(console, 1), [1, pid])
        self.assertTrue(self.manager.wait_for(
            lambda calls: calls and calls[-1] == ("SetOrvoStatus", (SITE_ID, 1, 0, -pid))))
        self.assertIs(p.SetEthernetConectionServerEnabled(1), True)
        self.assertEqual(self.wait_status(console, 2), [2, pid])

        # StopOrvo: true, then the console ends with 0 and its last report says so.
        self.assertIs(p.StopOrvo(), True)
        self.assertEqual(console.proc.wait(TIMEOUT), 0, "\n".join(console.lines[-40:]))
        console.reader.join(TIMEOUT)
        calls = self.manager.snapshot()
        self.assertEqual(calls[-1], ("SetOrvoStatus", (SITE_ID, 0, 0, -pid)))

        # The settings are there after a restart.
        again = self.start_console()
        with again.proxy() as q:
            self.assertEqual(q.GetSerialConectionConfig()["ComPort"], "COM7")
            self.assertEqual(q.GetEthernetConectionConfig()["Trace"], 1)
            self.assertIs(q.StopOrvo(), True)
        self.assertEqual(again.proc.wait(TIMEOUT), 0)


class LinkSettingsTest(ConsoleControlCase, unittest.TestCase):
    def test_link_address_and_password(self):
        console = self.start_console()
        p = console.proxy()
        self.addCleanup(p("close"))
        self.wait_status(console, 2)

        # A wrong password: the console logs in again with it and is refused.
        mark = self.sim.event_count()
        self.assertIs(p.SetEthernetConectionPassword("errada"), True)
        self.wait_login(self.sim, False, mark)
        self.wait_status(console, 1)
        # The right one restores the link.
        mark = self.sim.event_count()
        self.assertIs(p.SetEthernetConectionPassword("6092"), True)
        self.wait_login(self.sim, True, mark)
        self.wait_status(console, 2)

        # The link moves to another exchange, named by host name.
        other = self.simulator(password="6092")
        other_port = other.describe()["port"]
        self.assertIs(p.SetEthernetConectionIp("localhost", other_port), True)
        self.wait_login(other, True)
        self.assertEqual(self.wait_status(console, 2)[0], 2)
        config = p.GetEthernetConectionConfig()
        self.assertEqual((config["Ip"], config["Porta"]), ("localhost", other_port))
        self.assertEqual(self.ini()["Application10202"]["Key4003"],
                         ini_words(text_block([other_port], "localhost", 28)))

        console.proc.send_signal(signal.SIGTERM)
        self.assertEqual(console.proc.wait(TIMEOUT), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
