"""OrvoMultiSite starting consoles as processes: the automatic start, the version probe, the
consoles' command lines and what they inherit, and consoles that outlive the manager."""

import os
import unittest

from managerproc import Manager, ManagerDir, alive, free_port, wait_until


class LaunchTest(unittest.TestCase):
    def setUp(self):
        self.dir = ManagerDir()
        self.addCleanup(self.dir.cleanup)
        self.ports = {1: free_port(), 2: free_port()}
        self.dir.write_config(auto_start=True, groups=((0, "Principal"), (1, "Norte")),
                              sites=((1, "Loja-1", self.ports[1], 0),
                                     (2, "Filial \u00c1gua", self.ports[2], 1)))

    def test_automatic_start_probe_and_consoles_outliving_the_manager(self):
        manager = Manager(self.dir)
        try:
            self.assertTrue(manager.wait_line("Init:Finalizado"), manager.lines)
            self.assertTrue(self.dir.wait_launches(3), self.dir.launches())
            # Each console is asked for its state once it has been started.
            self.assertTrue(wait_until(lambda: {c["id"] for c in self.dir.calls()
                                                if c["method"] == "GetOrvoStatus"} == {1, 2}))
            self.assertEqual(manager.stop(), 0, manager.lines)
        finally:
            manager.kill()

        launches = self.dir.launches()
        self.assertEqual(len(launches), 3, launches)
        probe = [l for l in launches if "version" in l["options"]]
        self.assertEqual(len(probe), 1)
        self.assertEqual(probe[0]["argv"][1:], [
            '-name="nono"', '-dir="%s"' % self.dir.path("Orvo", "I_0_nono"), "-portRpc=0",
            "-id=0", "-serverRpcPort=%d" % self.dir.rpc_port, "-version=1"])

        consoles = {int(l["options"]["id"]): l for l in launches if "version" not in l["options"]}
        self.assertEqual(sorted(consoles), [1, 2])
        # Name and directory in UTF-8, as the console reads them and `ps` shows them.
        self.assertIn('-name="Filial \u00c1gua"', consoles[2]["argv"])
        self.assertEqual(consoles[2]["options"]["name"], "Filial \u00c1gua")
        self.assertEqual(consoles[2]["options"]["dir"],
                         self.dir.path("Orvo", "I_2_Filial \u00c1gua"))
        self.assertTrue(os.path.isdir(consoles[2]["options"]["dir"]))
        for sid, launch in consoles.items():
            self.assertEqual(launch["options"]["portrpc"], str(self.ports[sid]))
            self.assertEqual(launch["options"]["serverrpcport"], str(self.dir.rpc_port))
            self.assertEqual(launch["fds"], [], "no descriptor of the manager is inherited")
            self.assertEqual(launch["stdin"], "/dev/null")
            self.assertNotEqual(launch["sid"], os.getsid(0))
            # The manager has stopped; its consoles go on.
            self.assertTrue(alive(launch["pid"]))

        # A second manager finds them answering and starts no second console.
        manager = Manager(self.dir)
        try:
            self.assertTrue(manager.wait_line("Init:Finalizado"), manager.lines)
            self.assertTrue(self.dir.wait_launches(4))
            for port in self.ports.values():
                self.assertTrue(manager.wait_line("VerifyOrvoStatus: %d : 1" % port),
                                manager.lines)
            self.assertEqual(manager.stop(), 0)
        finally:
            manager.kill()
        self.assertEqual(len(self.dir.launches()), 4, "only the version probe ran again")


if __name__ == "__main__":
    unittest.main()
