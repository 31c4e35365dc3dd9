"""OrvoMultiSite as a process: the first start in an empty directory and an orderly stop, its
command line, a second manager on taken ports, and the form of its log lines."""

import concurrent.futures
import hashlib
import os
import re
import socket
import shutil
import signal
import stat
import subprocess
import tempfile
import threading
import time
import unittest
import xml.etree.ElementTree as ET

from managerproc import Manager as RunningManager, ManagerDir, free_port, strip_stamp

BIN = os.path.join(os.environ.get("ORVO_BIN", "build/asan/bin"), "OrvoMultiSite")
PASSWORD = os.environ.get("ORVO_DEFAULT_ADMIN_PASSWORD", "kelpo")
TIMEOUT = 60
CONFIG = "OrvoMultiSiteConfig.xml"


def private_network():
    """A command prefix that runs a program in a network namespace of its own, its loopback up,
    so that the default ports (8181, 8180) are free whatever else runs on this machine; empty
    when this machine does not allow it."""
    prefix = ["unshare", "-n", "sh", "-c", 'ip link set lo up && exec "$0" "$@"']
    try:
        ok = subprocess.run(prefix + ["true"], capture_output=True, timeout=TIMEOUT)
    except (OSError, subprocess.SubprocessError):
        return []
    return prefix if ok.returncode == 0 else []


PRIVATE_NETWORK = private_network()


class Manager:
    """A running manager whose stderr lines are collected as they come."""

    def __init__(self, program, env=None):
        self.lines = []
        self.cond = threading.Condition()
        self.proc = subprocess.Popen(PRIVATE_NETWORK + [program], cwd="/", env=env,
                                     stderr=subprocess.PIPE, stdout=subprocess.DEVNULL)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for raw in self.proc.stderr:
            with self.cond:
                self.lines.append(strip_stamp(raw.decode("utf-8", errors="replace").rstrip("\n")))
                self.cond.notify_all()

    def wait_line(self, piece, timeout=TIMEOUT):
        deadline = time.monotonic() + timeout
        with self.cond:
            while not any(piece in line for line in self.lines):
                left = deadline - time.monotonic()
                if left <= 0:
                    return False
                self.cond.wait(left)
        return True

    def stop(self, timeout=TIMEOUT):
        self.proc.send_signal(signal.SIGTERM)
        code = self.proc.wait(timeout)
        self.reader.join(timeout)
        return code

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait(TIMEOUT)


def run_once(base, env=None):
    """Runs the manager's copy in `base` until its start has finished, then stops it."""
    manager = Manager(os.path.join(base, "OrvoMultiSite"), env)
    try:
        started = manager.wait_line("Init:Finalizado")
        code = manager.stop()
    finally:
        manager.kill()
    return started, code, manager.lines


class ManagerProcessTest(unittest.TestCase):
    def setUp(self):
        self.base = tempfile.mkdtemp(prefix="orvo-manager-")
        # The manager works in its own program's directory, so it runs from a copy placed there.
        shutil.copy2(BIN, os.path.join(self.base, "OrvoMultiSite"))

    def tearDown(self):
        shutil.rmtree(self.base, ignore_errors=True)

    def test_first_start_in_an_empty_directory_writes_the_default_configuration(self):
        # With the product's own pauses, which the other tests shorten.
        env = {k: v for k, v in os.environ.items() if k != "ORVO_MANAGER_PAUSE_MS"}
        started, code, lines = run_once(self.base, env)
        self.assertTrue(started, lines)
        self.assertEqual(code, 0, lines)

        self.assertTrue(os.path.isdir(os.path.join(self.base, "Orvo")))
        self.assertTrue(os.path.isdir(os.path.join(self.base, "Orvo", "I_1_Default0")))
        path = os.path.join(self.base, CONFIG)
        self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o600)
        with open(path, "rb") as f:
            text = f.read()
        self.assertTrue(text.startswith(b'<?xml version="1.0"?>\n<OrvoMultiSiteMaldren>'))
        subprocess.run(["xmllint", "--noout", path], check=True, timeout=TIMEOUT)

        root = ET.fromstring(text)
        self.assertEqual(root.tag, "OrvoMultiSiteMaldren")
        self.assertEqual([child.tag for child in root],
                         ["XmlRpcPort", "HttpServerPort", "PasswordEncrypted", "AutoStartOrvo",
                          "Grupos", "OrvoInstances"])
        self.assertEqual(root.findtext("XmlRpcPort"), "8181")
        self.assertEqual(root.findtext("HttpServerPort"), "8180")
        self.assertEqual(root.findtext("AutoStartOrvo"), "FALSE")
        digest = hashlib.sha1(PASSWORD.encode("latin-1")).hexdigest().upper()
        self.assertEqual(root.findtext("PasswordEncrypted"), digest)
        groups = [(g.findtext("Id"), g.findtext("Name")) for g in root.find("Grupos")]
        self.assertEqual(groups, [("0", "Principal")])
        sites = [[(e.tag, e.text) for e in o] for o in root.find("OrvoInstances")]
        self.assertEqual(sites, [[("Identity", "1"), ("Name", "Default0"),
                                  ("XmlRpcPort", "50001"), ("GrupoId", "0")]])
        self.assertFalse(any(digest in line for line in lines), "the digest is never logged")

    def test_a_later_start_keeps_the_file_as_it_stands(self):
        started, code, lines = run_once(self.base)
        self.assertTrue(started and code == 0, lines)
        path = os.path.join(self.base, CONFIG)
        with open(path, "rb") as f:
            first = f.read()
        started, code, lines = run_once(self.base)
        self.assertTrue(started and code == 0, lines)
        with open(path, "rb") as f:
            self.assertEqual(f.read(), first)



def run_program(base, args, env=None):
    run = subprocess.run([os.path.join(base, "OrvoMultiSite")] + list(args), cwd="/",
                         capture_output=True, timeout=TIMEOUT, stdin=subprocess.DEVNULL, env=env)
    return run.returncode, run.stdout.decode(errors="replace"), run.stderr.decode("utf-8", errors="replace")


def run_programs(base, cases):
    """run_program for each command line of `cases`, all at once; their outcomes in order."""
    with concurrent.futures.ThreadPoolExecutor(len(cases)) as pool:
        return list(pool.map(lambda args: run_program(base, args), cases))


class CommandLineTest(unittest.TestCase):
    SWITCHES = ("Service", "RegServer", "UnregServer", "AutoStartOn", "AutoStartOff", "Debug",
                "Version", "Help")

    def setUp(self):
        self.base = tempfile.mkdtemp(prefix="orvo-manager-")
        shutil.copy2(BIN, os.path.join(self.base, "OrvoMultiSite"))
        self.addCleanup(shutil.rmtree, self.base, True)

    def assertNothingStarted(self, err):
        self.assertNotIn("Init:", err)
        self.assertEqual(sorted(os.listdir(self.base)), ["OrvoMultiSite"],
                         "no configuration, no site directory")

    def test_help_prints_the_switches_and_starts_nothing(self):
        cases = (["--help"], ["-h"], ["/?"], ["-HELP"], ["-Debug", "--help"])
        for args, (code, out, err) in zip(cases, run_programs(self.base, cases)):
            with self.subTest(args=args):
                self.assertEqual(code, 0, err)
                self.assertTrue(out.startswith("Usage: OrvoMultiSite"), out)
                for switch in self.SWITCHES:
                    self.assertIn(switch, out)
                self.assertEqual(err, "")
                self.assertNothingStarted(err)

    def test_version_prints_the_version_and_starts_nothing(self):
        code, out, err = run_program(self.base, ["--version"])
        self.assertEqual((code, out), (0, "OrvoMultiSite 3.00.07\n"), err)
        self.assertNothingStarted(err)

    def test_unknown_word_prints_the_usage_on_stderr_and_exits_2(self):
        cases = ((["-x"], "unknown switch \"-x\""),
                 (["--verbose"], "unknown switch \"--verbose\""),
                 (["stray"], "unknown switch \"stray\""),
                 # A mistyped word next to a good one starts nothing either.
                 (["-Service", "now"], "unknown switch \"now\""),
                 (["-RegServer", "-"], "unknown switch \"-\""))
        runs = run_programs(self.base, [args for args, _ in cases])
        for (args, line), (code, out, err) in zip(cases, runs):
            with self.subTest(args=args):
                self.assertEqual((code, out), (2, ""), err)
                self.assertIn(line, err)
                self.assertIn("Usage: OrvoMultiSite", err)
                self.assertNothingStarted(err)


class TakenPortTest(unittest.TestCase):
    """A second manager on the ports of a running one ends at once, naming the port."""

    def test_second_manager_on_taken_ports_exits_non_zero_naming_the_port(self):
        first = ManagerDir(console=None, pages=False)
        self.addCleanup(first.cleanup)
        first.write_config()
        running = RunningManager(first)
        self.addCleanup(running.kill)
        self.assertTrue(running.wait_line("Init:Finalizado"), running.lines)

        cases = (("XmlRpcServer", first.rpc_port, "rpc"), ("WebServer", first.web_port, "web"))

        def run(case):
            # Each second manager in a directory of its own: both run side by side.
            taken = case[2]
            second = ManagerDir(console=None, pages=False)
            self.addCleanup(second.cleanup)
            if taken == "rpc":
                second.write_config(rpc_port=first.rpc_port)
            else:
                second.write_config(web_port=first.web_port)
            manager = RunningManager(second)
            try:
                return manager.wait(), manager
            finally:
                manager.kill()
        with concurrent.futures.ThreadPoolExecutor(len(cases)) as pool:
            runs = list(pool.map(run, cases))
        for (server, port, taken), (code, manager) in zip(cases, runs):
            with self.subTest(taken=taken):
                self.assertEqual(code, 1, manager.lines)
                wanted = "%s: não foi possível escutar na porta %d (Address already in use)" % (
                    server, port)
                self.assertTrue(any(wanted in line
                                    for line in manager.lines), manager.lines)
                self.assertIn("Servi\u00e7o n\u00e3o iniciado: porta indispon\u00edvel",
                              manager.lines)
                self.assertNotIn("Servico iniciado", manager.lines)
                self.assertFalse(any("Init:InitOrvo" in line for line in manager.lines))
                self.assertLess(manager.lines.index("Parando"), manager.lines.index("Parado"))
        # The first manager serves on.
        self.assertIsNone(running.proc.poll())
        self.assertEqual(running.stop(), 0)


class LogLineFormTest(unittest.TestCase):
    """Time stamps on a terminal or file; priorities and no time under systemd's journal; debug
    lines only when asked for."""

    def setUp(self):
        self.dir = self.own_directory()

    def own_directory(self):
        directory = ManagerDir(console=None, pages=False)
        self.addCleanup(directory.cleanup)
        return directory

    def run_manager(self, env_extra, journal=False, args=(), directory=None,
                    until="Servico iniciado"):
        """Runs a manager (in `directory`, else the test's own) until a line holding `until` (by
        default its start has finished) or its end, and stops it; its raw stdout and stderr
        lines. For the journal, as under systemd, both streams are one."""
        directory = directory or self.dir
        out_r, out_w = os.pipe()
        err_r, err_w = os.pipe() if not journal else (None, None)
        env = {k: v for k, v in os.environ.items() if k != "ORVO_DEBUG"}
        env.update(env_extra)
        env.pop("JOURNAL_STREAM", None)
        if journal:
            # As systemd sets it: the device and inode of the stream the journal reads.
            st = os.fstat(out_w)
            env["JOURNAL_STREAM"] = "%d:%d" % (st.st_dev, st.st_ino)
        proc = subprocess.Popen([directory.path("OrvoMultiSite")] + list(args), cwd="/",
                                stdout=out_w, stderr=err_w if not journal else out_w,
                                stdin=subprocess.DEVNULL, env=env)
        os.close(out_w)
        if err_w is not None:
            os.close(err_w)
        lines = {"out": [], "err": []}
        ended = []
        cond = threading.Condition()

        def read(fd, into):
            with os.fdopen(fd, "rb") as f:
                for raw in f:
                    with cond:
                        into.append(raw.decode("utf-8", errors="replace").rstrip("\n"))
                        cond.notify_all()
            # The manager has closed its end: it has gone (or is going) without that line.
            with cond:
                ended.append(fd)
                cond.notify_all()

        readers = [threading.Thread(target=read, args=(out_r, lines["out"]), daemon=True)]
        if err_r is not None:
            readers.append(threading.Thread(target=read, args=(err_r, lines["err"]),
                                            daemon=True))
        for r in readers:
            r.start()
        try:
            with cond:
                cond.wait_for(lambda: any(until in l for l in lines["err"] + lines["out"]) or
                              ended, TIMEOUT)
            if proc.poll() is None:
                proc.send_signal(signal.SIGTERM)
            code = proc.wait(TIMEOUT)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait(TIMEOUT)
        for r in readers:
            r.join(TIMEOUT)
        return code, lines["out"], lines["err"]

    STAMP = r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} "

    def test_lines_carry_a_time_stamp_outside_the_journal(self):
        self.dir.write_config()
        code, out, err = self.run_manager({}, args=("-Debug",))
        self.assertEqual(code, 0, err)
        # One stream: the service's lines among the others, nothing on stdout.
        self.assertEqual(out, [])
        self.assertRegex(err[0], "^" + self.STAMP + "Servico iniciando$")
        self.assertTrue(any(re.match("^" + self.STAMP + "Init:Finalizado$", l) for l in err), err)
        for line in out + err:
            self.assertRegex(line, "^" + self.STAMP)

    def test_journal_lines_carry_a_priority_and_no_time(self):
        cases = (
            # A clean start and stop (with -Debug): the service's events as notices, the debug
            # lines as such.
            ({}, 0, ["<5>Servico iniciando", "<7>Init:Finalizado", "<5>Parado"]),
            # The XML-RPC port held by someone else: error lines, priority 3.
            ({"hold": True}, 1, ["<3>Servi\u00e7o n\u00e3o iniciado: porta indispon\u00edvel",
                                 "<3>XmlRpcServer: "]),
        )

        def run(setup):
            # Each case in a directory and on ports of its own: the cases run side by side.
            directory = self.own_directory()
            holder = None
            if setup.get("hold"):
                holder = socket.socket()
                holder.bind(("127.0.0.1", 0))
                holder.listen()
                directory.write_config(rpc_port=holder.getsockname()[1])
            else:
                directory.write_config()
            try:
                return self.run_manager({}, journal=True, args=("-Debug",), directory=directory)
            finally:
                if holder:
                    holder.close()
        with concurrent.futures.ThreadPoolExecutor(len(cases)) as pool:
            runs = list(pool.map(run, [setup for setup, _, _ in cases]))
        for (setup, want_code, wanted), (code, out, err) in zip(cases, runs):
            with self.subTest(setup=setup):
                self.assertEqual(code, want_code, out)
                self.assertEqual(err, [])
                for start in wanted:
                    self.assertTrue(any(l.startswith(start) for l in out), (start, out))
                # The journal keeps the time: no line carries one, every line a priority.
                for line in out:
                    self.assertRegex(line, r"^<[3-7]>")
                    self.assertNotRegex(line, self.STAMP)

    def test_debug_lines_only_when_asked_for(self):
        # A site that does not run: the start's status probe finds nobody on its port, which is
        # debug chatter.
        chatter = "onnect to server"
        cases = (({}, (), False), ({}, ("-Debug",), True), ({"ORVO_DEBUG": "1"}, (), True),
                 ({"ORVO_DEBUG": "0"}, (), False))

        def run(case):
            # Each case in a directory and on ports of its own: the cases run side by side. A
            # case that prints the chatter runs until it has (the probe runs beside the start).
            env, args, printed = case
            directory = self.own_directory()
            directory.write_config(sites=((7, "Sete", free_port(), 0),))
            return self.run_manager(env, args=args, directory=directory,
                                    until=chatter if printed else "Servico iniciado")
        with concurrent.futures.ThreadPoolExecutor(len(cases)) as pool:
            runs = list(pool.map(run, cases))
        for (env, args, printed), (code, out, err) in zip(cases, runs):
            with self.subTest(env=env, args=args):
                self.assertEqual(code, 0, err)
                self.assertEqual(any(chatter in l for l in err), printed, err)


if __name__ == "__main__":
    unittest.main()
