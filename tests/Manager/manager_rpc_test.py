"""The manager's XML-RPC methods called by Python's xmlrpc.client, with stand-in consoles that the
manager starts and stops, the refusal of other users and of browser pages, and StopServer."""

import errno
import hashlib
import http.client
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ET
import xmlrpc.client

from managerproc import Manager, ManagerDir, alive, free_port, wait_until
from webclient import WebClient

NOBODY = 65534
CONFIG = "OrvoMultiSiteConfig.xml"


def snapshot(directory):
    """The configuration file's bytes and every path below the site directories."""
    with open(directory.path(CONFIG), "rb") as f:
        data = f.read()
    paths = sorted(os.path.relpath(os.path.join(root, name), directory.base)
                   for root, dirs, files in os.walk(directory.path("Orvo"))
                   for name in dirs + files)
    return data, paths


def exits(directory):
    try:
        with open(directory.path("exits.log")) as f:
            return [json.loads(line) for line in f if line.strip()]
    except OSError:
        return []


def accepts(port):
    try:
        socket.create_connection(("127.0.0.1", port), timeout=5).close()
        return True
    except OSError:
        return False


def proxy_of(directory):
    proxy = xmlrpc.client.ServerProxy("http://127.0.0.1:%d/RPC2" % directory.rpc_port)

    def listening():
        try:
            proxy.GetRpcServerPort()
            return True
        except OSError:
            return False
    return proxy, wait_until(listening)


class RpcCase:
    """A manager with two sites (stand-in consoles) and its XML-RPC proxy; `environment` is added
    to the manager's."""

    environment = {}

    def setUp(self):
        self.dir = ManagerDir()
        self.addCleanup(self.dir.cleanup)
        self.ports = {1: free_port(), 2: free_port(), 3: free_port()}
        self.dir.write_config(groups=((0, "Principal"), (1, "Norte")),
                              sites=((1, "Um", self.ports[1], 0), (2, "Dois", self.ports[2], 1)))
        self.manager = Manager(self.dir, env=dict(os.environ, **self.environment))
        self.addCleanup(self.manager.kill)
        self.assertTrue(self.manager.wait_line("Init:Finalizado"), self.manager.lines)
        self.proxy = xmlrpc.client.ServerProxy("http://127.0.0.1:%d/RPC2" % self.dir.rpc_port)
        self.assertTrue(wait_until(self._listening), "the XML-RPC port opens")

    def _listening(self):
        try:
            self.proxy.GetRpcServerPort()
            return True
        except OSError:
            return False

    def config(self):
        return ET.parse(self.dir.path("OrvoMultiSiteConfig.xml")).getroot()

    def sites(self):
        return [(o.findtext("Identity"), o.findtext("Name"), o.findtext("XmlRpcPort"),
                 o.findtext("GrupoId")) for o in self.config().find("OrvoInstances")]

    def console_launches(self):
        # The manager's version probe at its start may be logged after a console's launch.
        return [l for l in self.dir.launches() if "version" not in l["options"]]

    def launched_ids(self):
        return [int(l["options"]["id"]) for l in self.console_launches()]


class RpcTest(RpcCase, unittest.TestCase):
    def test_settings_and_instances(self):
        p = self.proxy
        self.assertEqual(p.GetRpcServerPort(), self.dir.rpc_port)
        self.assertEqual(p.GetWebServerPort(), self.dir.web_port)
        self.assertIs(p.GetOrvoAutoStart(), False)
        self.assertEqual(p.GetOrvoDefaultConfig(), {"RpcPort": 50003, "Id": 3})

        # Refused additions and a wrong count answer false and add nothing.
        self.assertIs(p.AddOrvo(0, 50000, "Zero"), False)
        self.assertIs(p.AddOrvo(5, 50005, ""), False)
        self.assertIs(p.AddOrvo(6, 50006, "../fora"), False)
        self.assertIs(p.AddOrvo(7, 50007), False)
        self.assertEqual([s[0] for s in self.sites()], ["1", "2"])
        self.assertFalse(os.path.exists(self.dir.path("fora")))

        self.assertIs(p.AddOrvo(3, self.ports[3], "Tr\u00eas"), True)
        self.assertEqual(self.sites()[-1], ("3", "Tr\u00eas", str(self.ports[3]), "0"))
        self.assertTrue(os.path.isdir(self.dir.path("Orvo", "I_3_Tr\u00eas")))
        self.assertEqual(p.GetOrvoDefaultConfig(), {"RpcPort": 50004, "Id": 4})
        self.assertIs(p.RemoveOrvo(3), True)
        self.assertIs(p.RemoveOrvo(3, 4), False)
        self.assertEqual([s[0] for s in self.sites()], ["1", "2"])
        self.assertFalse(os.path.exists(self.dir.path("Orvo", "I_3_Tr\u00eas")))

        self.assertIs(p.SetOrvoAutoStart(True), True)
        self.assertIs(p.GetOrvoAutoStart(), True)
        self.assertEqual(self.config().findtext("AutoStartOrvo"), "TRUE")
        self.assertIs(p.SetWebServerPort(9090), True)
        self.assertIs(p.SetRpcServerPort(), False)
        self.assertIs(p.SetRpcServerPort(70000), False)
        self.assertIs(p.SetRpcServerPort(9091), True)
        self.assertEqual(self.config().findtext("HttpServerPort"), "9090")
        self.assertEqual(self.config().findtext("XmlRpcPort"), "9091")
        self.assertEqual(p.GetRpcServerPort(), 9091)

        self.assertIs(p.SetAdminPassword("s\u00eanha nova"), True)
        digest = hashlib.sha1("s\u00eanha nova".encode("latin-1")).hexdigest().upper()
        self.assertEqual(self.config().findtext("PasswordEncrypted"), digest)
        self.assertFalse(any(digest in line for line in self.manager.lines))

        # A parameter of the wrong kind and an unknown method are faults; the server goes on.
        with self.assertRaises(xmlrpc.client.Fault):
            p.SetOrvoAutoStart(1)
        with self.assertRaises(xmlrpc.client.Fault):
            p.AddOrvo("3", 1, "x")
        with self.assertRaises(xmlrpc.client.Fault):
            p.NoSuchMethod()
        self.assertIs(p.SetOrvoConsoleVersion("V1.2.3"), True)
        self.assertIs(p.SetOrvoConsoleVersion(), False)

    def test_refusals_answer_false_and_change_nothing(self):
        p = self.proxy
        # Site 1's console runs; nothing below may touch it.
        self.assertIs(p.StartOrvo(1), True)
        self.assertTrue(wait_until(lambda: self.launched_ids() == [1]))
        pid = self.console_launches()[-1]["pid"]
        self.assertTrue(wait_until(lambda: accepts(self.ports[1])))
        before = snapshot(self.dir)
        free = self.ports[3]
        cases = [
            ("AddOrvo", 3, 99999, "Tres"),
            ("AddOrvo", 3, 0, "Tres"),
            ("AddOrvo", 3, -50003, "Tres"),
            ("AddOrvo", 70000, free, "Tres"),
            ("AddOrvo", 65536, free, "Tres"),
            ("AddOrvo", 0, free, "Tres"),
            ("AddOrvo", -1, free, "Tres"),
            ("AddOrvo", 1, free, "Outro"),          # site 1's id
            ("AddOrvo", 3, self.ports[2], "Tres"),  # site 2's console port
            ("AddOrvo", 3, self.dir.rpc_port, "Tres"),
            ("AddOrvo", 3, self.dir.web_port, "Tres"),
            ("AddOrvo", 3, free, "a/b"),
            ("AddOrvo", 3, free, ".."),
            ("AddOrvo", 3, free, "x\u0085y"),      # a control character of ISO-8859-1
            ("AddOrvo", 3, free, "n" * 201),
            ("StartOrvo", 99), ("StartOrvo", 0), ("StartOrvo", 65537),
            ("StopOrvo", 99), ("StopOrvo", -1), ("StopOrvo", 70000),
            ("RemoveOrvo", 99), ("RemoveOrvo", 0), ("RemoveOrvo", 65537),
            ("SetRpcServerPort", 70000), ("SetRpcServerPort", 0), ("SetRpcServerPort", -8181),
            ("SetRpcServerPort", self.dir.web_port), ("SetRpcServerPort", self.ports[1]),
            ("SetWebServerPort", 65536), ("SetWebServerPort", -1),
            ("SetWebServerPort", self.dir.rpc_port), ("SetWebServerPort", self.ports[2]),
            ("SetOrvoStatus", 70000, 1, 1, 5), ("SetOrvoStatus", 0, 1, 1, 5),
        ]
        answered = [c for c in cases if getattr(p, c[0])(*c[1:]) is not False]
        self.assertEqual(answered, [], "answered other than false")

        self.assertEqual(snapshot(self.dir), before, "file and site directories unchanged")
        self.assertEqual(p.GetRpcServerPort(), self.dir.rpc_port)
        self.assertEqual(p.GetWebServerPort(), self.dir.web_port)
        self.assertEqual(p.GetOrvoDefaultConfig(), {"RpcPort": 50003, "Id": 3})
        self.assertTrue(alive(pid), "the running console is left alone")
        self.assertEqual(self.launched_ids(), [1])
        self.assertEqual([c for c in self.dir.calls() if c["method"] == "StopOrvo"], [])
        # The log says which value was refused and why.
        for line in ("AddOrvo recusado: porta: 99999 está fora de 1-65535",
                     "AddOrvo recusado: id: 1 já é usado pelo site 1 \"Um\"",
                     "AddOrvo recusado: porta: %d já é a porta do console do site 2 \"Dois\""
                     % self.ports[2],
                     "SetRpcServerPort recusado: porta XML-RPC: 70000 está fora de 1-65535"):
            self.assertTrue(self.manager.wait_line(line, 5), line)

    def test_a_wrong_count_of_parameters_answers_false_and_changes_nothing(self):
        p = self.proxy
        before = snapshot(self.dir)
        # Every method of the manager, with one parameter more and (where it takes any) one less.
        cases = [
            ("GetRpcServerPort", 1), ("GetWebServerPort", 1), ("GetOrvoAutoStart", 1),
            ("GetOrvoDefaultConfig", 1), ("StartAllOrvos", 1), ("StopAllOrvos", 1),
            ("StopServer", 1),
            ("SetRpcServerPort",), ("SetRpcServerPort", 9191, 1),
            ("SetWebServerPort",), ("SetWebServerPort", 9190, 1),
            ("SetOrvoAutoStart",), ("SetOrvoAutoStart", True, True),
            ("SetAdminPassword",), ("SetAdminPassword", "nova", "nova"),
            ("SetOrvoConsoleVersion",), ("SetOrvoConsoleVersion", "V9.9.9", "x"),
            ("AddOrvo", 3, self.ports[3]), ("AddOrvo", 3, self.ports[3], "Tres", 0),
            ("RemoveOrvo",), ("RemoveOrvo", 2, 2),
            ("StartOrvo",), ("StartOrvo", 1, 1),
            ("StopOrvo",), ("StopOrvo", 1, 1),
            ("SetOrvoStatus", 1, 1, 1), ("SetOrvoStatus", 1, 1, 1, -5, "x", "y"),
        ]
        answered = [c for c in cases if getattr(p, c[0])(*c[1:]) is not False]
        self.assertEqual(answered, [], "answered other than false")
        self.assertEqual(snapshot(self.dir), before, "file and site directories unchanged")
        self.assertEqual(self.console_launches(), [], "no console started")
        self.assertEqual([c for c in self.dir.calls() if c["method"] == "StopOrvo"], [])
        self.assertEqual(p.GetRpcServerPort(), self.dir.rpc_port, "still serving, not stopped")
        self.assertIsNone(self.manager.proc.poll())
        for line in ("GetRpcServerPort recusado: 1 par\u00e2metro(s), o m\u00e9todo recebe 0",
                     "StopServer recusado: 1 par\u00e2metro(s), o m\u00e9todo recebe 0"):
            self.assertTrue(self.manager.wait_line(line, 5), line)
        self.assertTrue(self.manager.wait_line(
            "SetOrvoStatus recusado: 6 par\u00e2metro(s), o m\u00e9todo recebe de 4 a 5", 5))

    def test_removing_a_running_site_stops_its_console_first(self):
        p = self.proxy
        self.assertIs(p.StartOrvo(2), True)
        self.assertTrue(wait_until(lambda: self.launched_ids() == [2]))
        pid = self.console_launches()[-1]["pid"]
        self.assertTrue(wait_until(lambda: accepts(self.ports[2])))
        self.assertIs(p.RemoveOrvo(2), True)
        # The answer comes once the console has ended: it saw its directory still there.
        self.assertFalse(alive(pid))
        self.assertEqual(exits(self.dir), [{"id": 2, "pid": pid, "dir_existed": True}])
        self.assertFalse(os.path.exists(self.dir.path("Orvo", "I_2_Dois")))
        self.assertEqual([s[0] for s in self.sites()], ["1"])
        self.assertEqual([c["id"] for c in self.dir.calls() if c["method"] == "StopOrvo"], [2])

    def test_starting_and_stopping_consoles(self):
        p = self.proxy
        # A console reported as running is not started again.
        self.assertIs(p.SetOrvoStatus(1, 1, 0, -4242), True)
        self.assertIs(p.StartOrvo(1), True)
        self.assertIs(p.SetOrvoStatus(1, 1), False)
        self.assertIs(p.StartOrvo(99), False)
        self.assertIs(p.StartOrvo(2), True)
        self.assertTrue(wait_until(lambda: self.launched_ids() == [2]), self.dir.launches())
        self.assertIs(p.SetOrvoStatus(1, 0, 1, -4242), True)
        self.assertIs(p.StartOrvo(1), True)
        self.assertTrue(wait_until(lambda: sorted(self.launched_ids()) == [1, 2]))

        pids = {int(l["options"]["id"]): l["pid"] for l in self.dir.launches()
                if "version" not in l["options"]}
        # Each console told the manager its state when it came up.
        self.assertTrue(wait_until(lambda: all(alive(pid) for pid in pids.values())))
        self.assertIs(p.StopOrvo(2), True)
        self.assertTrue(wait_until(lambda: not alive(pids[2])))
        self.assertTrue(alive(pids[1]))
        self.assertIs(p.StartAllOrvos(), True)
        self.assertTrue(wait_until(lambda: sorted(self.launched_ids()) == [1, 2, 2]))
        pids[2] = self.console_launches()[-1]["pid"]
        self.assertIs(p.StopAllOrvos(), True)
        self.assertTrue(wait_until(lambda: not any(alive(pid) for pid in pids.values())))
        stops = [c["id"] for c in self.dir.calls() if c["method"] == "StopOrvo"]
        self.assertEqual(sorted(stops), [1, 2, 2])

    @unittest.skipUnless(os.geteuid() == 0, "needs root to call as another user")
    def test_other_users_and_browser_pages_are_refused(self):
        call = ("import sys, xmlrpc.client\n"
                "p = xmlrpc.client.ServerProxy('http://127.0.0.1:%d/RPC2')\n"
                "try:\n"
                "    p.SetAdminPassword('x')\n"
                "    print('answered')\n"
                "except Exception as e:\n"
                "    print('refused', type(e).__name__)\n" % self.dir.rpc_port)
        out = subprocess.run([sys.executable, "-c", call], capture_output=True, text=True,
                             timeout=60, user=NOBODY, group=NOBODY).stdout
        self.assertTrue(out.startswith("refused"), out)
        self.assertTrue(self.manager.wait_line("chamador do usu\u00e1rio %d recusado" % NOBODY))
        before = self.config().findtext("PasswordEncrypted")

        conn = http.client.HTTPConnection("127.0.0.1", self.dir.rpc_port, timeout=30)
        body = xmlrpc.client.dumps(("y",), "SetAdminPassword")
        conn.request("POST", "/RPC2", body, {"Content-Type": "text/xml",
                                             "Origin": "http://evil.example"})
        self.assertNotEqual(conn.getresponse().status, 200)
        conn.close()
        self.assertEqual(self.config().findtext("PasswordEncrypted"), before)
        self.assertEqual(self.proxy.GetRpcServerPort(), self.dir.rpc_port, "still serving")

    def test_stop_server_stops_the_manager_and_leaves_the_consoles(self):
        self.assertIs(self.proxy.StartOrvo(1), True)
        self.assertTrue(wait_until(lambda: self.launched_ids() == [1]))
        pid = [l["pid"] for l in self.dir.launches() if "version" not in l["options"]][0]
        start = time.monotonic()
        self.assertIs(self.proxy.StopServer(), True)
        self.assertEqual(self.manager.wait(30), 0)
        self.assertLess(time.monotonic() - start, 10)
        self.assertTrue(self.manager.wait_line("xmlRpcServer parou", 1), self.manager.lines)
        self.assertTrue(alive(pid), "the console keeps running")


class ConsoleThatDoesNotStopTest(RpcCase, unittest.TestCase):
    """Waits the manager's time for a console to end, shortened to 1 s (the time is in the
    refusal); the console's silence is seen within 250 ms of each call instead of 1 s and 2 s."""

    environment = {"ORVO_CONSOLE_END_WAIT_MS": "1000", "ORVO_CONSOLE_CALL_MS": "250"}

    def test_a_site_whose_console_does_not_stop_is_not_removed(self):
        # The console takes calls and never answers, not even the stop request.
        self.dir.standin(silent=True)
        p = self.proxy
        self.assertIs(p.StartOrvo(2), True)
        self.assertTrue(wait_until(lambda: self.launched_ids() == [2]))
        pid = self.console_launches()[-1]["pid"]
        self.assertTrue(wait_until(lambda: accepts(self.ports[2])))
        self.assertIs(p.RemoveOrvo(2), False)
        self.assertTrue(alive(pid))
        self.assertTrue(os.path.isdir(self.dir.path("Orvo", "I_2_Dois")))
        self.assertEqual([s[0] for s in self.sites()], ["1", "2"])
        # It never answered: its start is still under way, and the refusal says so.
        self.assertTrue(self.manager.wait_line(
            "RemoveOrvo recusado: id: o site 2 está sendo iniciado e seu console não respondeu "
            "em 1 s; será parado assim que responder", 5), self.manager.lines)


class StartTest(unittest.TestCase):
    def test_stale_temporary_files_of_a_cut_save_go_at_start(self):
        d = ManagerDir()
        self.addCleanup(d.cleanup)
        d.write_config(sites=((1, "Um", free_port(), 0),))
        leftover = "." + CONFIG + ".tmp-k1Ll3d"
        # An administrator's copies, whatever their suffix, are no leftovers of a save.
        copies = (CONFIG + ".k1Ll3d", CONFIG + ".bak", CONFIG + ".backup", CONFIG + ".old123",
                  "notes.k1Ll3d")
        for name in (leftover,) + copies:
            with open(d.path(name), "w") as f:
                f.write("<OrvoMultiSiteMaldren><XmlRp")
        manager = Manager(d)
        self.addCleanup(manager.kill)
        self.assertTrue(manager.wait_line("Init:Finalizado"), manager.lines)
        self.assertFalse(os.path.exists(d.path(leftover)))
        for name in copies:
            self.assertTrue(os.path.exists(d.path(name)), name)
        self.assertTrue(manager.wait_line("1 arquivo(s) temporario(s)", 5))


class FullDiskTest(unittest.TestCase):
    """The manager in a small file system of its own that is then filled up."""

    def fill(self, path):
        with open(path, "wb") as f:
            try:
                while True:
                    f.write(b"\0" * 65536)
                    f.flush()
            except OSError as e:
                self.assertEqual(e.errno, errno.ENOSPC)

    @unittest.skipUnless(os.geteuid() == 0, "needs root to mount a file system")
    def test_nothing_is_reported_saved_that_was_not(self):
        d = ManagerDir()
        self.addCleanup(d.cleanup)
        mount = tempfile.mkdtemp(prefix="orvo-fulldisk-")
        used = sum(os.path.getsize(os.path.join(root, name))
                   for root, dirs, files in os.walk(d.base) for name in files)
        size = used + 4 * 1024 * 1024
        done = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d,mode=0700" % size,
                               "tmpfs", mount], capture_output=True, text=True)
        if done.returncode != 0:
            os.rmdir(mount)
            self.skipTest("no tmpfs: " + done.stderr)

        def unmount():
            # The consoles the manager started write beside it until they end: they are ended
            # while their files are still in the small file system. Another test's mount or
            # unmount may hold the mount table for a moment: the unmount is tried again until
            # the directory is no mount point any more.
            d.cleanup()
            said = []

            def unmounted():
                if not os.path.ismount(mount):
                    return True
                said.append(subprocess.run(["umount", "-l", mount], capture_output=True,
                                           text=True).stderr)
                return not os.path.ismount(mount)
            self.assertTrue(wait_until(unmounted, timeout=20), said[-3:])
            shutil.rmtree(mount)
        self.addCleanup(unmount)
        shutil.copytree(d.base, mount, dirs_exist_ok=True, symlinks=True)
        shutil.rmtree(d.base)
        d.base = mount
        ports = (free_port(), free_port(), free_port())
        d.write_config(sites=((1, "Um", ports[0], 0), (2, "Dois", ports[1], 0)))
        manager = Manager(d)
        self.addCleanup(manager.kill)
        self.assertTrue(manager.wait_line("Init:Finalizado"), manager.lines)
        p, listening = proxy_of(d)
        self.assertTrue(listening)

        self.fill(d.path("filler"))
        before = snapshot(d)
        new_port = free_port()
        calls = [("SetAdminPassword", "nova senha"), ("SetOrvoAutoStart", True),
                 ("AddOrvo", 3, ports[2], "Tres"), ("RemoveOrvo", 2),
                 ("SetRpcServerPort", new_port), ("SetWebServerPort", new_port)]
        answered = [c for c in calls if getattr(p, c[0])(*c[1:]) is not False]
        self.assertEqual(answered, [], "reported as saved")
        # The password form, too, says that the password could not be saved.
        web = WebClient(d.web_port, d.path("PagesXsl"))
        web.login()
        password_page = web.post("changePassword.xml", {"Password": "nova senha",
                                                        "btn_save": "1"})
        self.assertEqual(snapshot(d), before)
        self.assertIs(p.GetOrvoAutoStart(), False)
        self.assertEqual(p.GetRpcServerPort(), d.rpc_port)
        self.assertEqual(p.GetWebServerPort(), d.web_port)
        self.assertEqual(p.GetOrvoDefaultConfig()["Id"], 3)
        self.assertEqual([n for n in os.listdir(mount) if ".tmp-" in n], [],
                         "no temporary file left")

        # With room again the same calls are saved.
        os.unlink(d.path("filler"))
        shown = web.visible(web.render(password_page))
        self.assertIn("Senha n\u00e3o alterada. O arquivo de configura\u00e7\u00e3o n\u00e3o "
                      "p\u00f4de ser gravado", shown)
        self.assertIs(p.SetOrvoAutoStart(True), True)
        self.assertIs(p.AddOrvo(3, ports[2], "Tres"), True)
        self.assertIs(p.SetAdminPassword("nova senha"), True)
        root = ET.parse(d.path(CONFIG)).getroot()
        self.assertEqual(root.findtext("AutoStartOrvo"), "TRUE")
        self.assertEqual(root.findtext("PasswordEncrypted"),
                         hashlib.sha1(b"nova senha").hexdigest().upper())
        self.assertTrue(os.path.isdir(d.path("Orvo", "I_3_Tres")))


if __name__ == "__main__":
    unittest.main()
