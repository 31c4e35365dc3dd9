"""The manager's shell: the registration switches (settings file, systemd unit and the sysctl
file that reserves the sites' ports), the plain foreground run, and the run as a service with the
notify protocol of the service manager."""

import os
import shutil
import socket
import subprocess
import unittest

from managerproc import Manager, ManagerDir, strip_stamp, wait_until

REGISTRY = "OrvoMultiSiteRegistry.ini"
UNIT = "OrvoMultiSiteMaldren.service"
APP_ID = "{6D1B5C0E-2F4A-4E8B-9C3D-7A2E51F0B8A4}"
SYSCTL = "60-orvo-multisite.conf"
RESERVED = "/proc/sys/net/ipv4/ip_local_reserved_ports"


def private_network():
    """A command prefix that runs a program in a network namespace of its own, so that the port
    reservation that -Service applies stays out of this machine's own; empty when not allowed."""
    prefix = ["unshare", "-n"]
    try:
        ok = subprocess.run(prefix + ["true"], capture_output=True, timeout=60)
    except (OSError, subprocess.SubprocessError):
        return []
    return prefix if ok.returncode == 0 else []


PRIVATE_NETWORK = private_network()

# The service shell's own lines.
EVENTS = ("Serviço iniciando", "Servico iniciando", "Servico iniciado", "Parando", "Parado",
          "Serviço parado")


def events(manager):
    """The service shell's lines among the manager's."""
    return [line for line in manager.lines if line in EVENTS]


class ServiceTest(unittest.TestCase):
    def setUp(self):
        self.dir = ManagerDir(console=None, pages=False)
        self.addCleanup(self.dir.cleanup)
        self.dir.write_config()
        self.units = self.dir.path("units")
        os.mkdir(self.units)
        self.sysctl = self.dir.path("sysctl.d")
        os.mkdir(self.sysctl)
        # Without debug lines: the switches' log lines are all their output.
        self.env = dict(os.environ, ORVO_SYSTEMD_UNIT_DIR=self.units, ORVO_SYSCTL_DIR=self.sysctl,
                        ORVO_DEBUG="0")
        self.env.pop("INVOCATION_ID", None)
        self.env.pop("NOTIFY_SOCKET", None)

    def switch(self, *args, env=None, then=None):
        """Runs the program with the switches (in a network namespace of its own, where -Service
        may apply its port reservation), then the shell command `then` in the same namespace;
        the exit code, the log lines without time stamps (stderr, the program's one stream) and
        stderr as it came. What went to stdout (only `then`'s) is kept in self.stdout."""
        if not PRIVATE_NETWORK and os.geteuid() == 0:
            self.skipTest("no network namespace of its own: -Service would change this machine")
        command = [self.dir.path("OrvoMultiSite")] + list(args)
        if then is not None:
            command = ["sh", "-c", '"$@"; code=$?; %s; exit $code' % then, "sh"] + command
        run = subprocess.run(PRIVATE_NETWORK + command, capture_output=True,
                             env=env or self.env, timeout=60, stdin=subprocess.DEVNULL)
        self.stdout = run.stdout.decode().splitlines()
        err = run.stderr.decode(errors="replace")
        return (run.returncode, [strip_stamp(l) for l in err.splitlines()], err)

    def registry(self):
        with open(self.dir.path(REGISTRY)) as f:
            return f.read()

    def test_registration_switches(self):
        code, out, err = self.switch("-RegServer")
        self.assertEqual(code, 0, err)
        self.assertEqual(out, ["Desinstalando", "Abrindo registro OrvoMultiSiteMaldren",
                               "Abrindo registro " + APP_ID.strip("{}"),
                               "Não está definido como serviço", "Registrado com sucesso"])
        self.assertNotIn("Init:", err, "a switch does not start the manager")
        text = self.registry()
        self.assertIn("[OrvoMultiSiteMaldren\\%s]\n@=OrvoMultiSiteMaldren\n" % APP_ID, text)
        self.assertIn("[OrvoMultiSiteMaldren\\OrvoMultiSite.EXE]\nAppID=%s\n" % APP_ID, text)
        self.assertNotIn("LocalService", text)
        self.assertEqual(os.listdir(self.units), [])

        # Lower case after "-" still names the switch.
        code, out, err = self.switch("-service", then="cat " + RESERVED)
        self.assertEqual(code, 0, err)
        self.assertIn("Definindo como serviço", out)
        # The sites' ports, reserved at once (here in the test's own network namespace) and at
        # every boot by the sysctl file.
        self.assertIn("50000-56999", self.stdout[-1])
        self.assertIn("Portas reservadas: 50000-56999", out)
        with open(os.path.join(self.sysctl, SYSCTL)) as f:
            self.assertIn("\nnet.ipv4.ip_local_reserved_ports = 50000-56999\n", f.read())
        self.assertIn("LocalService=OrvoMultiSiteMaldren\nServiceParameters=-Service\n",
                      self.registry())
        with open(os.path.join(self.units, UNIT)) as f:
            unit = f.read()
        self.assertIn('ExecStart="%s"\n' % self.dir.path("OrvoMultiSite"), unit)
        for line in ("Description=Orvo MultiSite manager: starts and supervises the Orvo site "
                     "consoles (Interface MultiSite para central Maldren)", "Type=notify",
                     "KillMode=process", "KillSignal=SIGTERM", "Restart=on-failure",
                     "WantedBy=multi-user.target"):
            self.assertIn(line + "\n", unit)
        self.assertEqual(oct(os.stat(os.path.join(self.units, UNIT)).st_mode & 0o777), "0o644")

        for harmless in ("-AutoStartOn", "/autostartoff"):
            code, out, err = self.switch(harmless)
            self.assertEqual((code, out), (0, []), err)

        code, out, err = self.switch("/UnregServer")
        self.assertEqual(code, 0, err)
        self.assertFalse(os.path.exists(self.dir.path(REGISTRY)))
        self.assertEqual(os.listdir(self.units), [])
        self.assertEqual(os.listdir(self.sysctl), [])

    def test_written_unit_passes_systemd_analyze_verify(self):
        analyze = shutil.which("systemd-analyze")
        if analyze is None:
            self.skipTest("systemd-analyze is not installed")
        code, out, err = self.switch("-Service")
        self.assertEqual(code, 0, err)
        unit = os.path.join(self.units, UNIT)
        run = subprocess.run([analyze, "verify", unit], capture_output=True, timeout=60,
                             stdin=subprocess.DEVNULL)
        complaints = run.stdout.decode(errors="replace") + run.stderr.decode(errors="replace")
        self.assertEqual(run.returncode, 0, complaints)
        self.assertNotIn(UNIT, complaints, "no warning about the unit itself")

    def test_sysctl_directory_missing_is_reported(self):
        env = dict(self.env, ORVO_SYSCTL_DIR=self.dir.path("no-such-dir"))
        code, out, err = self.switch("-Service", env=env)
        self.assertNotEqual(code, 0)
        self.assertTrue(any("Não foi possível gravar" in l and SYSCTL in l for l in out), out)

    def test_unit_directory_missing_is_reported(self):
        env = dict(self.env, ORVO_SYSTEMD_UNIT_DIR=self.dir.path("no-such-dir"))
        code, out, err = self.switch("-Service", env=env)
        self.assertNotEqual(code, 0)
        self.assertIn("Não foi possível abrir o Gerenciador de Serviços", err)

    def test_plain_process_by_default(self):
        for args in ((), ("-Debug",)):
            manager = Manager(self.dir, args, env=self.env)
            try:
                self.assertTrue(manager.wait_line("Servico iniciado"), manager.lines)
                self.assertEqual(manager.stop(), 0)
            finally:
                manager.kill()
            # One stream: the service's events among every other line, nothing on stdout.
            self.assertEqual(events(manager), ["Servico iniciando", "Servico iniciado", "Parando",
                                               "Parado"], args)
            self.assertEqual(manager.out, [], args)
            self.assertEqual(any(line.startswith("Init:") for line in manager.lines),
                             args == ("-Debug",), "debug lines only with -Debug")

    def test_broken_registration_stops_the_start(self):
        cases = (("garbage without a key\n", "Não foi possível abrir registro"),
                 ("[Other]\nx=1\n", "Não foi possível abrir registro"),
                 ("[OrvoMultiSiteMaldren]\n", "Não foi possível abrir chave de registro"))
        for text, line in cases:
            with open(self.dir.path(REGISTRY), "w") as f:
                f.write(text)
            code, out, err = self.switch()
            self.assertEqual((code, out), (1, [line]), text)
            self.assertNotIn("Init:", err)

    def test_registered_service_started_by_hand_runs_as_a_plain_process(self):
        self.assertEqual(self.switch("-Service")[0], 0)
        manager = Manager(self.dir, env=self.env)
        try:
            self.assertTrue(manager.wait_line("Servico iniciado"), manager.lines)
            self.assertEqual(manager.stop(), 0)
        finally:
            manager.kill()
        self.assertNotIn("Serviço iniciando", events(manager))

    def test_service_run_reports_ready_and_stopping(self):
        self.assertEqual(self.switch("-Service")[0], 0)
        notify = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        path = self.dir.path("notify")
        notify.bind(path)
        notify.settimeout(60)
        env = dict(self.env, INVOCATION_ID="0123456789abcdef", NOTIFY_SOCKET=path)
        manager = Manager(self.dir, env=env)
        try:
            self.assertEqual(notify.recv(256), b"READY=1")
            self.assertTrue(manager.wait_line("Servico iniciado"), manager.lines)
            manager.proc.terminate()
            self.assertEqual(notify.recv(256), b"STOPPING=1")
            self.assertEqual(manager.wait(), 0)
        finally:
            manager.kill()
            notify.close()
        self.assertEqual(events(manager), ["Serviço iniciando", "Servico iniciando",
                                           "Servico iniciado", "Parando", "Parado",
                                           "Serviço parado"])


if __name__ == "__main__":
    unittest.main()
