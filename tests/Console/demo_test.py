"""The demo mode of scripts/run.sh: a console linked to the exchange simulator sees its bridge
come up, over each of the three links, with a site directory whose path holds a dash and a
blank."""

import os
import subprocess
import sys
import tempfile
import unittest

BIN = os.environ.get("ORVO_BIN", "build/asan/bin")
ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
DEMO = os.path.join(ROOT, "scripts", "demo.py")


class DemoTest(unittest.TestCase):
    def test_the_demo_site_has_ports_of_its_own(self):
        # The README runs the demo beside the manager, whose site 1 ("Default0") listens on the
        # site plan's ports; the demo's plan is written into its site, and no port is shared.
        with tempfile.TemporaryDirectory() as tmp:
            run = subprocess.run([sys.executable, DEMO, "--help"], capture_output=True,
                                 text=True, timeout=60)
            self.assertEqual(run.returncode, 0, run.stderr)
            sys.path.insert(0, os.path.dirname(DEMO))
            try:
                import demo
            finally:
                sys.path.pop(0)
            import consoleproc
            consoleproc.write_ports(tmp, demo.DEMO_PORTS)
            written = consoleproc.read_ports(tmp, set(demo.DEMO_PORTS))
        site_one = {7001, 50001} | {base + 1 for base in range(51000, 57000, 1000)}
        demo_ports = set(written.values()) | {50090}
        self.assertEqual(len(written), len(consoleproc.TCP_SERVERS))
        self.assertEqual(demo_ports & site_one, set())
        self.assertIn("50090", run.stdout)

    def test_each_link_comes_up(self):
        # The three demos side by side (each on free ports, in a directory of its own), their
        # consoles without the start and teardown pauses and their links' clients starting
        # within 100 ms, the simulator polling every 20 ms.
        import consoleproc
        env = {**os.environ, **consoleproc.QUICK_START, "ORVO_LINK_CLIENT_PAUSE_MS": "100"}
        links = ("tcp-hdlc", "serial", "tcp")
        with tempfile.TemporaryDirectory() as tmp:
            sites = {link: os.path.join(tmp, "demo-site %s" % link) for link in links}
            demos = {link: subprocess.Popen(
                [sys.executable, DEMO, "--console", os.path.join(BIN, "OrvoConsole"),
                 "--site", sites[link], "--link", link, "--exit-when-up", "--port-rpc", "0",
                 "--free-ports", "--poll-ms", "20"],
                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, errors="replace",
                env=env) for link in links}
            stderr = {}
            try:
                for link, demo in demos.items():
                    stderr[link] = demo.communicate(timeout=120)[1]
            finally:
                for demo in demos.values():
                    if demo.poll() is None:
                        demo.kill()
                        demo.communicate()
            for link in links:
                with self.subTest(link=link):
                    self.assertEqual(demos[link].returncode, 0, stderr[link][-3000:])
                    self.assertIn("PonteServerStatus TRAP_RUNNING", stderr[link])
                    self.assertIn("<Orvo> encerrado", stderr[link])
                    self.assertTrue(os.path.exists(os.path.join(sites[link], "Orvo.ini")))


if __name__ == "__main__":
    unittest.main()
