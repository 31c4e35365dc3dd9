"""The manager's XML-RPC methods called by Python's xmlrpc.client, with stand-in consoles that the
manager starts and stops, the refusal of other users and of browser pages, and StopServer."""

import hashlib
import http.client
import os
import subprocess
import sys
import time
import unittest
import xml.etree.ElementTree as ET
import xmlrpc.client

from managerproc import Manager, ManagerDir, alive, free_port, wait_until

NOBODY = 65534


class RpcTest(unittest.TestCase):
    def setUp(self):
        self.dir = ManagerDir()
        self.addCleanup(self.dir.cleanup)
        self.ports = {1: free_port(), 2: free_port(), 3: free_port()}
        self.dir.write_config(groups=((0, "Principal"), (1, "Norte")),
                              sites=((1, "Um", self.ports[1], 0), (2, "Dois", self.ports[2], 1)))
        self.manager = Manager(self.dir)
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

    def launched_ids(self):
        return [int(l["options"]["id"]) for l in self.dir.launches()
                if "version" not in l["options"]]

    def test_settings_and_instances(self):
        p = self.proxy
        self.assertEqual(p.GetRpcServerPort(), self.dir.rpc_port)
        self.assertEqual(p.GetWebServerPort(), self.dir.web_port)
        self.assertIs(p.GetOrvoAutoStart(), False)
        self.assertEqual(p.GetOrvoDefaultConfig(), {"RpcPort": 50003, "Id": 3})

        # Refused additions answer true and add nothing; a wrong count answers false.
        self.assertIs(p.AddOrvo(0, 50000, "Zero"), True)
        self.assertIs(p.AddOrvo(5, 50005, ""), True)
        self.assertIs(p.AddOrvo(6, 50006, "../fora"), True)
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
        self.assertIs(p.SetRpcServerPort(70000), True)  # kept in 16 bits
        self.assertEqual(self.config().findtext("HttpServerPort"), "9090")
        self.assertEqual(self.config().findtext("XmlRpcPort"), str(70000 % 65536))
        self.assertEqual(p.GetRpcServerPort(), 70000 % 65536)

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

    def test_starting_and_stopping_consoles(self):
        p = self.proxy
        # A console reported as running is not started again.
        self.assertIs(p.SetOrvoStatus(1, 1, 0, -4242), True)
        self.assertIs(p.StartOrvo(1), True)
        self.assertIs(p.SetOrvoStatus(1, 1), False)
        self.assertIs(p.StartOrvo(99), True)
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
        pids[2] = self.dir.launches()[-1]["pid"]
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
        self.assertTrue(self.manager.wait_line("chamador do usuario %d recusado" % NOBODY))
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


if __name__ == "__main__":
    unittest.main()
