"""A console whose XML-RPC port is taken at its start: it tries again for a while, serves once the
port is free, and otherwise stops with a line naming the port; the manager keeps that reason for
the site and shows it on the sites page."""

import os
import signal
import socket
import tempfile
import time
import unittest
import xml.etree.ElementTree as ET
import xmlrpc.client

import consoleproc
from managerproc import Manager, ManagerDir
from webclient import WebClient
from xmlrpc_peers import ManagerStandIn

TIMEOUT = consoleproc.TIMEOUT
# How long a console here tries a port that stays taken (the console's own default is 30 s);
# the wait for its end allows for a slow machine on top.
RETRY_MS = 1000
RETRY_ENV = {"ORVO_RPC_BIND_RETRY_MS": str(RETRY_MS)}
END_TIMEOUT = RETRY_MS / 1000 + TIMEOUT


class HeldPort:
    """A loopback port of this test's own, below the ephemeral range (so no connection of this
    machine takes it when the test lets it go), held by a bound socket that does not listen:
    a probe finds nobody there, and a bind to it fails until the test closes the socket."""

    def __init__(self):
        self.port = consoleproc.free_port()
        self.socket = socket.socket()
        self.socket.bind(("127.0.0.1", self.port))

    def close(self):
        self.socket.close()


class ConsolePortRetryTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)
        self.manager = ManagerStandIn()
        self.manager.__enter__()
        self.addCleanup(self.manager.__exit__, None, None, None)

    def test_port_freed_during_the_retry_is_taken_and_served(self):
        holder = HeldPort()
        port = holder.port
        # The other servers' ports are free; the XML-RPC port's bind is what is watched here.
        console = consoleproc.start(self.tmp.name, 21, name="Porta", rpc_port=port,
                                    manager_port=self.manager.port)
        self.addCleanup(console.close)
        try:
            self.assertTrue(console.wait_line("XmlRpcApp: porta %d em uso" % port), console.lines)
        finally:
            holder.close()
        self.assertTrue(console.wait_line("XmlRpcApp: servidor na porta %d" % port),
                        console.lines)
        with xmlrpc.client.ServerProxy("http://127.0.0.1:%d/RPC2" % port) as proxy:
            self.assertEqual(proxy.GetOrvoStatus()[1], console.proc.pid)
        # Every line of the console names its site.
        self.assertTrue(all("[Porta #21] " in l for l in console.lines), console.lines[:5])
        console.proc.send_signal(signal.SIGTERM)
        self.assertEqual(console.proc.wait(TIMEOUT), 0, console.lines)
        self.assertEqual(self.manager.snapshot()[-1], ("SetOrvoStatus",
                                                       (21, 0, 0, -console.proc.pid)))

    def test_port_taken_for_good_stops_the_console_with_the_reason(self):
        holder = HeldPort()
        self.addCleanup(holder.close)
        port = holder.port
        started = time.monotonic()
        console = consoleproc.start(self.tmp.name, 22, name="Porta", rpc_port=port,
                                    manager_port=self.manager.port, wait=False, env=RETRY_ENV)
        self.addCleanup(console.close)
        self.assertEqual(console.proc.wait(END_TIMEOUT), 0, console.lines)
        # Tried again for the whole time it was given, and said so once.
        self.assertGreaterEqual(time.monotonic() - started, RETRY_MS / 1000)
        self.assertEqual(sum("XmlRpcApp: porta %d em uso" % port in l for l in console.lines), 1,
                         console.lines)
        reason = "porta %d indispon\u00edvel (Address already in use)" % port
        self.assertTrue(any("XmlRpcApp: %s, encerrando o console" % reason in l
                            for l in console.lines), console.lines)
        self.assertEqual(self.manager.snapshot()[-1],
                         ("SetOrvoStatus", (22, 0, 0, -console.proc.pid, reason)))


class ManagerShowsTheReasonTest(unittest.TestCase):
    def test_site_whose_port_stays_taken_shows_why_it_stopped(self):
        directory = ManagerDir(console="real")
        self.addCleanup(directory.cleanup)
        holder = HeldPort()
        self.addCleanup(holder.close)
        port = holder.port
        directory.write_config(auto_start=True, sites=((5, "Cinco", port, 0),))
        # The site's other servers on free ports, not on the site's default plan.
        consoleproc.prepare_site(directory.path("Orvo", "I_5_Cinco"))
        # The console the manager starts inherits the shortened retry, and starts and stops
        # without its pauses.
        manager = Manager(directory, env=dict(os.environ, **consoleproc.QUICK_START, **RETRY_ENV))
        self.addCleanup(manager.kill)
        reason = "porta %d indispon\u00edvel (Address already in use)" % port
        self.assertTrue(manager.wait_line("Orvo Cinco (5) parou: " + reason, END_TIMEOUT),
                        manager.lines[-40:])

        web = WebClient(directory.web_port, directory.path("PagesXsl"))
        web.login()
        page = web.get("index.xml")
        self.assertEqual(page.status, 200)
        root = ET.fromstring(page.text.encode("latin-1"))
        self.assertEqual([r.text for r in root.iter("Reason")], [reason])
        self.assertIn(reason, WebClient.visible(web.render(page)))
        self.assertEqual(manager.stop(), 0, manager.lines[-40:])


if __name__ == "__main__":
    unittest.main()
