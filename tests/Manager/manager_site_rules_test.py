"""What the manager keeps and what it refuses, through its XML-RPC methods (Python's
xmlrpc.client) and its web pages (rendered with the console's own style sheets): the files an
administrator leaves beside the configuration."""

import os
import unittest
import xml.etree.ElementTree as ET
import xmlrpc.client

from managerproc import Manager, ManagerDir, free_port, wait_until
from webclient import WebClient

CONFIG = "OrvoMultiSiteConfig.xml"


class ManagerCase(unittest.TestCase):
    """A manager with two sites (stand-in consoles), its XML-RPC proxy and a logged-in web
    client. `before_start` may prepare the directory."""

    def before_start(self):
        pass

    def setUp(self):
        self.dir = ManagerDir()
        self.addCleanup(self.dir.cleanup)
        self.ports = {1: free_port(), 2: free_port()}
        self.dir.write_config(groups=((0, "Principal"), (1, "Norte")),
                              sites=((1, "Um", self.ports[1], 0), (2, "Dois", self.ports[2], 1)))
        self.before_start()
        self.manager = Manager(self.dir)
        self.addCleanup(self.manager.kill)
        self.assertTrue(self.manager.wait_line("Init:Finalizado"), self.manager.lines)
        self.proxy = xmlrpc.client.ServerProxy("http://127.0.0.1:%d/RPC2" % self.dir.rpc_port)
        self.assertTrue(wait_until(self._listening), "the XML-RPC port opens")
        self.web = WebClient(self.dir.web_port, self.dir.path("PagesXsl"))
        self.assertTrue(wait_until(self._serving), "the web port opens")
        self.web.login()

    def _listening(self):
        try:
            self.proxy.GetRpcServerPort()
            return True
        except OSError:
            return False

    def _serving(self):
        try:
            self.web.get("login.html")
            return True
        except OSError:
            return False

    def config(self):
        return ET.parse(self.dir.path(CONFIG)).getroot()

    def site_ids(self):
        return [o.findtext("Identity") for o in self.config().iter("Orvo")]

    def xml(self, answer):
        self.assertTrue(answer.is_xml(), (answer.type, answer.body[:200]))
        return ET.fromstring(answer.body.split(b"?>", 2)[2])

    def shown(self, answer):
        """The text a browser shows for the answer."""
        return self.web.visible(self.web.render(answer))


class FilesBesideTheConfiguration(ManagerCase):
    COPIES = {CONFIG + ".backup": b"copy one", CONFIG + ".old123": b"copy two",
              CONFIG + ".a1B2c3": b"copy three"}
    LEFTOVER = "." + CONFIG + ".tmp-Ab12Cd"

    def before_start(self):
        for name, data in self.COPIES.items():
            with open(self.dir.path(name), "wb") as f:
                f.write(data)
        with open(self.dir.path(self.LEFTOVER), "wb") as f:
            f.write(b"<OrvoMulti")

    def test_copies_an_administrator_makes_survive_the_start_and_every_save(self):
        self.assertFalse(os.path.exists(self.dir.path(self.LEFTOVER)),
                         "what a save cut short left is removed")
        self.assertIs(self.proxy.SetOrvoAutoStart(True), True)
        self.assertIs(self.proxy.AddOrvo(3, free_port(), "Tr\u00eas"), True)
        for name, data in self.COPIES.items():
            with open(self.dir.path(name), "rb") as f:
                self.assertEqual(f.read(), data, name)
        self.assertEqual(sorted(n for n in os.listdir(self.dir.base) if CONFIG in n),
                         sorted([CONFIG] + list(self.COPIES)))


if __name__ == "__main__":
    unittest.main()
