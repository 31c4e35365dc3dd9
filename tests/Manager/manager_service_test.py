"""The manager's shell: the registration switches (settings file and systemd unit), the plain
foreground run, and the run as a service with the notify protocol of the service manager."""

import os
import socket
import subprocess
import unittest

from managerproc import Manager, ManagerDir, wait_until

REGISTRY = "OrvoMultiSiteRegistry.ini"
UNIT = "OrvoMultiSiteMaldren.service"
APP_ID = "{6D1B5C0E-2F4A-4E8B-9C3D-7A2E51F0B8A4}"


class ServiceTest(unittest.TestCase):
    def setUp(self):
        self.dir = ManagerDir(console=None, pages=False)
        self.addCleanup(self.dir.cleanup)
        self.dir.write_config()
        self.units = self.dir.path("units")
        os.mkdir(self.units)
        self.env = dict(os.environ, ORVO_SYSTEMD_UNIT_DIR=self.units)
        self.env.pop("INVOCATION_ID", None)
        self.env.pop("NOTIFY_SOCKET", None)

    def switch(self, *args, env=None):
        run = subprocess.run([self.dir.path("OrvoMultiSite")] + list(args), capture_output=True,
                             env=env or self.env, timeout=60, stdin=subprocess.DEVNULL)
        return (run.returncode, run.stdout.decode().splitlines(),
                run.stderr.decode(errors="replace"))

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
        code, out, err = self.switch("-service")
        self.assertEqual(code, 0, err)
        self.assertIn("Definindo como serviço", out)
        self.assertIn("LocalService=OrvoMultiSiteMaldren\nServiceParameters=-Service\n",
                      self.registry())
        with open(os.path.join(self.units, UNIT)) as f:
            unit = f.read()
        self.assertIn('ExecStart="%s"\n' % self.dir.path("OrvoMultiSite"), unit)
        for line in ("Description=Interface MultiSite para central Maldren", "Type=notify",
                     "KillMode=process", "WantedBy=multi-user.target"):
            self.assertIn(line + "\n", unit)
        self.assertEqual(oct(os.stat(os.path.join(self.units, UNIT)).st_mode & 0o777), "0o644")

        for harmless in ("-AutoStartOn", "/autostartoff"):
            code, out, err = self.switch(harmless)
            self.assertEqual((code, out), (0, []), err)

        code, out, err = self.switch("/UnregServer")
        self.assertEqual(code, 0, err)
        self.assertFalse(os.path.exists(self.dir.path(REGISTRY)))
        self.assertEqual(os.listdir(self.units), [])

    def test_unit_directory_missing_is_reported(self):
        env = dict(self.env, ORVO_SYSTEMD_UNIT_DIR=self.dir.path("no-such-dir"))
        code, out, err = self.switch("-Service", env=env)
        self.assertNotEqual(code, 0)
        self.assertIn("Não foi possível abrir o Gerenciador de Serviços", err)

    def test_plain_process_by_default_and_with_an_unmatched_switch(self):
        for args in ((), ("-Service", "now"), ("--verbose",)):
            manager = Manager(self.dir, args, env=self.env)
            try:
                self.assertTrue(manager.wait_line("Servico iniciado", stdout=True), manager.out)
                self.assertEqual(manager.stop(), 0)
            finally:
                manager.kill()
            self.assertEqual(manager.out, ["Servico iniciando", "Servico iniciado", "Parando",
                                           "Parado"], args)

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
            self.assertTrue(manager.wait_line("Servico iniciado", stdout=True), manager.out)
            self.assertEqual(manager.stop(), 0)
        finally:
            manager.kill()
        self.assertNotIn("Serviço iniciando", manager.out)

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
            self.assertTrue(manager.wait_line("Init:Finalizado"), manager.lines)
            manager.proc.terminate()
            self.assertEqual(notify.recv(256), b"STOPPING=1")
            self.assertEqual(manager.wait(), 0)
        finally:
            manager.kill()
            notify.close()
        self.assertEqual(manager.out, ["Serviço iniciando", "Servico iniciando",
                                       "Servico iniciado", "Parando", "Parado", "Serviço parado"])


if __name__ == "__main__":
    unittest.main()
