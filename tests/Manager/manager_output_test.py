"""What the manager and its consoles write on their standard streams. Without -Debug: UTF-8
lines only (a site named with accents included), a line for each change of state, none of the
debug chatter (status calls, task starts and stops, the serial link's speed hunting), a retry
that keeps failing said once, no empty line; with -Debug the chatter is there. A manager whose
pages are missing says so once, at its start."""

import concurrent.futures
import os
import re
import select
import signal
import subprocess
import tempfile
import unittest
import xmlrpc.client

import consoleproc
from managerproc import Manager, ManagerDir, free_port, wait_until
from webclient import WebClient

SITE = "S\u00e3o Paulo"
HUNT_LINE = "Serial: a central n\u00e3o responde"
# Each of these is debug chatter: printed with -Debug, never without.
CHATTER = ("RpcMethodGetOrvoStatus", "baudrate", "Task::Open", "Stopping Thread",
           "Aplica\u00e7\u00e3o 10", "Init:", "VerifyOrvoStatus")
# Link resets the console sends while nobody answers on its serial line: enough for a few
# changes of speed (three resets each).
RESETS = 12
FLAG = 0xC0  # the first byte of every frame on the serial line


class OutputTest(unittest.TestCase):
    def run_site(self, debug):
        """A manager that starts one console, whose serial line nobody answers, until its link
        has hunted for a while and it has answered status calls; the raw bytes both programs
        wrote on stderr and stdout."""
        d = ManagerDir(console="real")
        self.addCleanup(d.cleanup)
        links = tempfile.mkdtemp(prefix="orvo-links-", dir=d.base)
        master, slave = os.openpty()
        self.addCleanup(os.close, master)
        self.addCleanup(os.close, slave)
        os.symlink(os.ttyname(slave), os.path.join(links, "COM1"))
        port = free_port()
        consoleproc.prepare_site(d.path("Orvo", "I_3_" + SITE))
        d.write_config(sites=((3, SITE, port, 0),), auto_start=True)
        env = {k: v for k, v in os.environ.items() if k not in ("ORVO_DEBUG", "JOURNAL_STREAM")}
        # The console the manager starts takes the manager's environment: its start and stop
        # without their pauses, its serial link's client started after 50 ms instead of 1 s and
        # the link's resets twenty times as often.
        env.update(consoleproc.QUICK_START, ORVO_LINK_TIME_DIVISOR="20",
                   ORVO_LINK_CLIENT_PAUSE_MS="50")
        env["ORVO_SERIAL_LINKS"] = links
        if debug:
            env["ORVO_DEBUG"] = "1"
        err_path, out_path = d.path("stderr.log"), d.path("stdout.log")
        with open(err_path, "wb") as err, open(out_path, "wb") as out:
            proc = subprocess.Popen([d.path("OrvoMultiSite")], cwd="/", stdout=out, stderr=err,
                                    stdin=subprocess.DEVNULL, env=env)
        self.addCleanup(lambda: proc.poll() is not None or proc.kill())
        console = xmlrpc.client.ServerProxy("http://127.0.0.1:%d/RPC2" % port)

        def stop_console():
            try:
                xmlrpc.client.ServerProxy("http://127.0.0.1:%d/RPC2" % port).StopOrvo()
            except (OSError, xmlrpc.client.Error):
                pass
        self.addCleanup(stop_console)

        def read(path):
            with open(path, "rb") as f:
                return f.read()

        def running():
            try:
                return console.GetOrvoStatus()[0] > 0
            except (OSError, xmlrpc.client.Error):
                return False
        self.assertTrue(wait_until(running, timeout=120), read(err_path)[-3000:])
        for _ in range(20):
            self.assertGreater(console.GetOrvoStatus()[1], 0)
        # Its command line, as `ps` shows it: the name in UTF-8, as the directory and the log.
        with open("/proc/%d/cmdline" % console.GetOrvoStatus()[1], "rb") as f:
            argv = f.read().split(b"\0")
        self.assertIn(('-name="%s"' % SITE).encode(), argv)
        self.assertIn(('-dir="%s"' % d.path("Orvo", "I_3_" + SITE)).encode(), argv)

        # The console's link resets on its serial line, as the exchange would see them.
        flags = 0
        while flags < RESETS:
            ready, _, _ = select.select([master], [], [], 60)
            self.assertTrue(ready, "the console writes on its serial line")
            flags += os.read(master, 4096).count(bytes([FLAG]))

        self.assertIs(console.StopOrvo(), True)
        self.assertTrue(wait_until(lambda: "<Orvo> encerrado".encode() in read(err_path)),
                        read(err_path)[-3000:])
        proc.send_signal(signal.SIGTERM)
        self.assertEqual(proc.wait(60), 0)
        return read(err_path), read(out_path)

    def test_default_output_is_quiet_utf8_and_debug_adds_the_chatter(self):
        # The two runs share nothing: they run side by side.
        with concurrent.futures.ThreadPoolExecutor(2) as pool:
            runs = {debug: pool.submit(self.run_site, debug) for debug in (False, True)}
        for debug in (False, True):
            with self.subTest(debug=debug):
                err, out = runs[debug].result()
                # Strict: a byte that is no UTF-8 fails here.
                text = err.decode("utf-8") + out.decode("utf-8")
                lines = text.splitlines()
                self.assertIn("[%s #3] " % SITE, text)
                for state in ("<Orvo> rodando...", "<Orvo> encerrado"):
                    self.assertIn(state, text)
                # No line without words: a time stamp, maybe a site, and nothing after it.
                empty = [l for l in lines if re.fullmatch(r"[\d: .-]*(\[[^]]*\])?\s*", l)]
                self.assertEqual(empty, [])
                self.assertNotIn("WebServer: faltam", text)
                # The writing thread is named in debug output only.
                threads = [l for l in lines if re.search(r" Thread \d+$", l)]
                if debug:
                    for piece in ("RpcMethodGetOrvoStatus", "baudrate", "Init:"):
                        self.assertIn(piece, text)
                    self.assertTrue(any("XmlRpcApp: servidor na porta" in l for l in threads))
                else:
                    self.assertEqual(threads, [])
                    self.assertEqual([l for l in lines if any(c in l for c in CHATTER)], [])
                    self.assertEqual(text.count(HUNT_LINE), 1, text[-3000:])

    def test_missing_pages_are_said_once_at_the_start(self):
        d = ManagerDir(console=None, pages=False)
        self.addCleanup(d.cleanup)
        d.write_config()
        manager = Manager(d)
        self.addCleanup(manager.kill)
        self.assertTrue(manager.wait_line("WebServer: faltam"), manager.lines)
        self.assertTrue(manager.wait_line("Init:Finalizado"), manager.lines)
        web = WebClient(d.web_port, d.path("PagesXsl"))
        web.login()
        for page in ("index.xml", "groupsView.xml", "configView.xml"):
            web.get(page, headers={"Accept": "text/html"})
        self.assertEqual(manager.stop(), 0)
        said = [l for l in manager.lines if "WebServer: faltam" in l]
        self.assertEqual(len(said), 1, said)
        self.assertIn("PagesXsl", said[0])


if __name__ == "__main__":
    unittest.main()
