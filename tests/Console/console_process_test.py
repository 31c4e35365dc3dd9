"""The console program as a process: refusals, the version probe, an orderly start and stop, and
the tests' launcher (one class each, which ctest runs side by side)."""

import os
import signal
import socket
import subprocess
import tempfile
import unittest
from concurrent.futures import ThreadPoolExecutor
from unittest import mock

import consoleproc

BIN = os.path.join(consoleproc.BIN, "OrvoConsole")
TIMEOUT = consoleproc.TIMEOUT


def run_all(arg_lists):
    """Runs the console once with each list of arguments, side by side; the finished runs, in
    the same order."""
    with ThreadPoolExecutor(len(arg_lists)) as pool:
        return list(pool.map(lambda args: subprocess.run([BIN, *args], capture_output=True,
                                                          timeout=TIMEOUT), arg_lists))


class ConsoleProcessTest(unittest.TestCase):
    def test_refuses_to_run_without_a_site_id(self):
        cases = ([], ["-id=0"], ["-id=abc"])
        for args, run in zip(cases, run_all(cases)):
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
        for (args, code, stream, why), run in zip(cases, run_all([c[0] for c in cases])):
            with self.subTest(why=why, args=args):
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
        cases = (["-version=1"], ["-version=1", "-id=0", "-serverRpcPort=0"])
        for run in run_all(cases):
            self.assertEqual(run.returncode, 0)
            self.assertNotIn(b"<Orvo> iniciando", run.stderr)


class ConsoleStopTest(unittest.TestCase):
    """A running console stops in order on SIGTERM."""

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


class ConsoleSignalTest(unittest.TestCase):
    """The other signals that stop a console (ctest runs each class beside the others)."""

    def test_sigint_and_sighup_stop_it_too(self):
        # One console for each signal, side by side.
        def run(sig, site_id):
            with tempfile.TemporaryDirectory() as site:
                console = consoleproc.start(site, site_id)
                try:
                    running = console.wait_line("<Orvo> rodando...")
                    console.proc.send_signal(sig)
                    code = console.finish()
                    return running, code, console.wait_line("<Orvo> encerrado", 1), console.lines
                finally:
                    if console.proc.poll() is None:
                        console.proc.kill()

        signals = {signal.SIGINT: 4, signal.SIGHUP: 5}
        with ThreadPoolExecutor(len(signals)) as pool:
            runs = {sig: pool.submit(run, sig, site_id) for sig, site_id in signals.items()}
        for sig, future in runs.items():
            with self.subTest(signal=sig.name):
                running, code, ended, lines = future.result()
                self.assertTrue(running, lines[-40:])
                self.assertEqual(code, 0, lines[-40:])
                self.assertTrue(ended, lines[-40:])


class LauncherCase:
    """The tests' launcher: a port taken by someone else between its choice and the console's
    bind makes the launcher start the console again on other ports. `APP` is the server whose
    port is taken (one class per server, so that ctest runs them side by side)."""

    APP = None

    def test_a_port_taken_before_the_bind_is_left_for_another(self):
        app = self.APP
        with tempfile.TemporaryDirectory() as site, socket.socket() as holder:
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


class ConsoleLauncherTest(LauncherCase, unittest.TestCase):
    """A tool server's port taken."""

    APP = consoleproc.PROG


class ConsoleLauncherCstaTest(LauncherCase, unittest.TestCase):
    """The CSTA server's port taken."""

    APP = consoleproc.CSTA


if __name__ == "__main__":
    unittest.main(verbosity=2)
