"""The console program as a process: refusals, the version probe, and an orderly start and stop."""

import os
import signal
import socket
import subprocess
import tempfile
import unittest
from unittest import mock

import consoleproc

BIN = os.path.join(consoleproc.BIN, "OrvoConsole")
TIMEOUT = consoleproc.TIMEOUT


class ConsoleProcessTest(unittest.TestCase):
    def test_refuses_to_run_without_a_site_id(self):
        for args in ([], ["-id=0"], ["-id=abc"]):
            run = subprocess.run([BIN, *args], capture_output=True, timeout=TIMEOUT)
            self.assertEqual(run.returncode, 1, args)
            self.assertIn("O Orvo Console não pode ser instanciado isoladamente",
                          run.stderr.decode("utf-8", "replace"))

    def test_help_prints_the_usage_and_an_unknown_switch_is_refused(self):
        cases = [
            (["--help"], 0, "stdout", "the long form"),
            (["-h"], 0, "stdout", "the short form"),
            (["-id=3", "--help"], 0, "stdout", "help wins over a site id"),
            (["-x"], 2, "stderr", "an unknown switch"),
            (["--version"], 2, "stderr", "no --version"),
            (["-id=3", "-verbose=1"], 2, "stderr", "an unknown key with a site id"),
        ]
        for args, code, stream, why in cases:
            with self.subTest(why=why, args=args):
                run = subprocess.run([BIN, *args], capture_output=True, timeout=TIMEOUT)
                self.assertEqual(run.returncode, code)
                text = getattr(run, stream).decode("utf-8", "replace")
                for switch in ("-name=", "-dir=", "-portRpc=", "-id=", "-serverRpcPort=",
                               "-version=1", "--help"):
                    self.assertIn(switch, text)
                if code == 2:
                    self.assertIn("opção desconhecida %s" % args[-1].split("=")[0], text)
                    self.assertEqual(run.stdout, b"")
                self.assertNotIn(b"<Orvo> iniciando", run.stderr)

    def test_version_probe_exits_without_starting_the_kernel(self):
        for args in (["-version=1"], ["-version=1", "-id=0", "-serverRpcPort=0"]):
            run = subprocess.run([BIN, *args], capture_output=True, timeout=TIMEOUT)
            self.assertEqual(run.returncode, 0)
            self.assertNotIn(b"<Orvo> iniciando", run.stderr)

    def test_starts_and_stops_in_order_on_sigterm(self):
        with tempfile.TemporaryDirectory() as site:
            # A directory whose name holds the word and a hyphen: no probe, read whole.
            site_dir = os.path.join(site, "Conversion-1")
            os.mkdir(site_dir)
            console = consoleproc.start(site_dir, 3, name="Conversion")
            try:
                self.assertTrue(console.wait_line("<Orvo> rodando..."), console.lines)
                self.assertTrue(any("<Orvo> iniciando..." in l for l in console.lines))
                console.proc.send_signal(signal.SIGTERM)
                self.assertEqual(console.finish(), 0)
            finally:
                if console.proc.poll() is None:
                    console.proc.kill()
            order = ["<Orvo> fechando...", "<Orvo> Parado...", "<Orvo> encerrado"]
            seen = [next(i for i, l in enumerate(console.lines) if p in l) for p in order]
            self.assertEqual(seen, sorted(seen), console.lines)

    def test_sigint_and_sighup_stop_it_too(self):
        for sig in (signal.SIGINT, signal.SIGHUP):
            with tempfile.TemporaryDirectory() as site:
                console = consoleproc.start(site, 4)
                try:
                    self.assertTrue(console.wait_line("<Orvo> rodando..."))
                    console.proc.send_signal(sig)
                    self.assertEqual(console.finish(), 0)
                    self.assertTrue(console.wait_line("<Orvo> encerrado", 1))
                finally:
                    if console.proc.poll() is None:
                        console.proc.kill()


class ConsoleLauncherTest(unittest.TestCase):
    """The tests' launcher: a port taken by someone else between its choice and the console's
    bind makes the launcher start the console again on other ports."""

    def test_a_port_taken_before_the_bind_is_left_for_another(self):
        cases = [(consoleproc.PROG, "a tool server"), (consoleproc.CSTA, "the CSTA server")]
        for app, why in cases:
            with self.subTest(why=why), tempfile.TemporaryDirectory() as site, \
                    socket.socket() as holder:
                holder.bind(("", 0))
                holder.listen(1)
                taken = holder.getsockname()[1]
                chosen = []
                pick = consoleproc.free_port

                def first_taken(*args):
                    # The first start's port of `app` is the one held here.
                    port = taken if len(chosen) == consoleproc.TCP_SERVERS.index(app) else \
                        pick(*args)
                    chosen.append(port)
                    return port

                with mock.patch.object(consoleproc, "free_port", first_taken):
                    console = consoleproc.start(site, 11)
                try:
                    self.assertIn(taken, chosen)
                    self.assertNotEqual(console.ports[app], taken)
                    self.assertTrue(consoleproc.owns_port(console.proc.pid, console.ports[app]))
                    self.assertEqual(console.stop(), 0, console.lines[-20:])
                finally:
                    console.close()


if __name__ == "__main__":
    unittest.main(verbosity=2)
