"""The console program as a process: refusals, the version probe, and an orderly start and stop."""

import os
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

BIN = os.path.join(os.environ.get("ORVO_BIN", "build/asan/bin"), "OrvoConsole")
TIMEOUT = 60


class Console:
    """A running console whose stderr lines are collected as they come."""

    def __init__(self, *args, env=None):
        self.lines = []
        self.cond = threading.Condition()
        environment = dict(os.environ, **(env or {}))
        self.proc = subprocess.Popen([BIN, *args], stderr=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                     env=environment)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for raw in self.proc.stderr:
            with self.cond:
                self.lines.append(raw.decode("latin-1").rstrip("\n"))
                self.cond.notify_all()

    def wait_line(self, piece, timeout=TIMEOUT):
        return self.wait_until(lambda lines: any(piece in line for line in lines), timeout)

    def wait_until(self, holds, timeout=TIMEOUT):
        """Waits until `holds(lines)` is true of the lines read so far."""
        deadline = time.monotonic() + timeout
        with self.cond:
            while not holds(self.lines):
                left = deadline - time.monotonic()
                if left <= 0:
                    return False
                self.cond.wait(left)
        return True

    def finish(self, timeout=TIMEOUT):
        code = self.proc.wait(timeout)
        self.reader.join(timeout)
        return code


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
            console = Console('-name="Conversion"', f'-dir="{site_dir}"', "-id=3",
                              "-serverRpcPort=0", "-portRpc=0")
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
                console = Console(f'-dir="{site}"', "-id=4", "-serverRpcPort=0", "-portRpc=0")
                try:
                    self.assertTrue(console.wait_line("<Orvo> rodando..."))
                    console.proc.send_signal(sig)
                    self.assertEqual(console.finish(), 0)
                    self.assertTrue(console.wait_line("<Orvo> encerrado", 1))
                finally:
                    if console.proc.poll() is None:
                        console.proc.kill()


if __name__ == "__main__":
    unittest.main(verbosity=2)
