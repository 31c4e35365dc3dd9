"""The console's reports to the manager, received by a Python stand-in for the manager."""

import os
import signal
import socket
import subprocess
import tempfile
import time
import unittest

import consoleproc
from xmlrpc_peers import ManagerStandIn

BIN = os.path.join(consoleproc.BIN, "OrvoConsole")
TIMEOUT = consoleproc.TIMEOUT
CLIENT_ERROR = "Error in XmlRpcClient"


def stop(console):
    """SIGTERM; answers the exit code and the seconds the console took to end."""
    start = time.monotonic()
    code = console.stop()
    return code, time.monotonic() - start


class ConsoleCase:
    """Runs consoles of a site of its own that report to a manager port."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)

    def run_console(self, site_id, server_port):
        console = consoleproc.start(self.tmp.name, site_id, name="Reports",
                                    manager_port=server_port)
        self.addCleanup(console.close)
        self.assertTrue(console.wait_line("<Orvo> rodando..."), console.lines)
        return console


class ManagerReportsTest(ConsoleCase, unittest.TestCase):
    """A manager that answers, or one that never does."""

    def test_version_probe_delivers_the_version_and_exits(self):
        with ManagerStandIn() as manager:
            run = subprocess.run([BIN, "-version=1", f"-serverRpcPort={manager.port}"],
                                 capture_output=True, timeout=TIMEOUT)
            self.assertEqual(run.returncode, 0, run.stderr)
            # The call was made before the process ended.
            self.assertEqual(manager.snapshot(), [("SetOrvoConsoleVersion", ("V3.00.14",))])

    def test_stopped_console_reports_its_end_last(self):
        with ManagerStandIn() as manager:
            console = self.run_console(7, manager.port)
            pid = console.proc.pid
            code, _ = stop(console)
            self.assertEqual(code, 0, console.lines)
            calls = manager.snapshot()
            self.assertTrue(calls, console.lines)
            self.assertEqual(calls[-1], ("SetOrvoStatus", (7, 0, 0, -pid)))
            self.assertFalse(any(CLIENT_ERROR in line for line in console.lines), console.lines)

    def test_status_comes_at_once_then_every_period_until_the_last_report(self):
        # The period shortened from 20 s to 0.2 s.
        with ManagerStandIn() as manager:
            console = consoleproc.start(self.tmp.name, 11, name="Reports",
                                        manager_port=manager.port,
                                        env={"ORVO_STATUS_REPORT_MS": "200"})
            self.addCleanup(console.close)
            pid = console.proc.pid
            running = ("SetOrvoStatus", (11, 1, 0, -pid))
            self.assertTrue(manager.wait_for(lambda calls: calls.count(running) >= 5),
                            (manager.snapshot(), console.lines[-20:]))
            code, _ = stop(console)
            self.assertEqual(code, 0, console.lines)
            calls = manager.snapshot()
            # Nothing but the running state until the stop, whose report is the last.
            self.assertEqual(calls[-1], ("SetOrvoStatus", (11, 0, 0, -pid)))
            self.assertEqual(set(calls[:-1]), {running}, calls)

    def test_silent_manager_costs_at_most_the_time_out(self):
        # A manager that takes connections into its backlog and never answers.
        silent = socket.socket()
        silent.bind(("127.0.0.1", 0))
        silent.listen(16)
        self.addCleanup(silent.close)
        port = silent.getsockname()[1]
        start = time.monotonic()
        # The report's time-out shortened from 1 s: the console gives up on it all the same.
        run = subprocess.run([BIN, "-version=1", f"-serverRpcPort={port}"], capture_output=True,
                             timeout=TIMEOUT, env=dict(os.environ, ORVO_MANAGER_CALL_MS="200"))
        self.assertEqual(run.returncode, 0)
        self.assertLess(time.monotonic() - start, 10)
        self.assertIn(b"no answer to SetOrvoConsoleVersion", run.stderr)


class NoManagerTest(ConsoleCase, unittest.TestCase):
    """No manager: port 0, or a port where nothing listens (a class of its own, which ctest runs
    beside the other)."""

    def test_port_zero_sends_nothing(self):
        with ManagerStandIn() as manager:
            run = subprocess.run([BIN, "-version=1", "-serverRpcPort=0"], capture_output=True,
                                 timeout=TIMEOUT)
            self.assertEqual(run.returncode, 0)
            self.assertNotIn(CLIENT_ERROR.encode(), run.stderr)
            console = self.run_console(8, 0)
            code, _ = stop(console)
            self.assertEqual(code, 0)
            # No attempt at all: a call to port 0 would have left a client error line.
            self.assertFalse(any(CLIENT_ERROR in line for line in console.lines), console.lines)
            self.assertEqual(manager.snapshot(), [])

    def test_console_runs_without_a_manager(self):
        port = consoleproc.free_port()  # where nothing listens
        run = subprocess.run([BIN, "-version=1", f"-serverRpcPort={port}"], capture_output=True,
                             timeout=TIMEOUT)
        self.assertEqual(run.returncode, 0)
        console = self.run_console(9, port)
        code, took = stop(console)
        self.assertEqual(code, 0, console.lines)
        self.assertTrue(any(CLIENT_ERROR in line for line in console.lines), console.lines)


class StopAfterTheManagerTest(ConsoleCase, unittest.TestCase):
    """A Ctrl-C reaches the manager and its consoles together: the manager is gone when a console
    sends its last report (a class of its own, which ctest runs beside the others)."""

    def test_stop_shows_its_three_lines_and_nothing_of_the_manager(self):
        # The default output, without the debug lines.
        with ManagerStandIn() as manager:
            console = consoleproc.start(self.tmp.name, 10, name="Reports",
                                        manager_port=manager.port, env={"ORVO_DEBUG": "0"})
            self.addCleanup(console.close)
            self.assertTrue(console.wait_line("<Orvo> rodando..."), console.lines)
            self.assertTrue(manager.wait_for(lambda calls: any(
                name == "SetOrvoStatus" and args[1] == 1 for name, args in calls)))
        console.proc.send_signal(signal.SIGINT)
        self.assertEqual(console.finish(), 0, console.lines[-20:])
        order = ["<Orvo> fechando...", "<Orvo> Parado...", "<Orvo> encerrado"]
        seen = [next((i for i, l in enumerate(console.lines) if p in l), None) for p in order]
        self.assertNotIn(None, seen, console.lines[-20:])
        self.assertEqual(seen, sorted(seen), console.lines[-20:])
        self.assertEqual([l for l in console.lines if "ManagerReports" in l], [])


if __name__ == "__main__":
    unittest.main()
