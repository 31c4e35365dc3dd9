"""What the manager keeps and what it refuses, through its XML-RPC methods (Python's
xmlrpc.client) and its web pages (rendered with the console's own style sheets): names that are
no names or make no directory, passwords the login page cannot take."""

import hashlib
import os
import unittest
import xml.etree.ElementTree as ET
import xmlrpc.client

from managerproc import Manager, ManagerDir, free_port, wait_until
from webclient import PASSWORD, WebClient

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


class Names(ManagerCase):
    def test_a_name_needs_a_visible_character_and_a_directory_that_fits(self):
        port = free_port()
        # Over XML-RPC: refused, nothing stored, no directory.
        for name in ("   ", "\u00a0", "\u00ff" * 200, "\u00e3" * 126):
            self.assertIs(self.proxy.AddOrvo(9, port, name), False, repr(name))
        self.assertEqual(self.site_ids(), ["1", "2"])
        self.assertEqual(os.listdir(self.dir.path("Orvo")), [])

        # A directory that cannot be made (a file is in its place) refuses the site too.
        with open(self.dir.path("Orvo", "I_9_Nove"), "w") as f:
            f.write("not a directory")
        self.assertIs(self.proxy.AddOrvo(9, port, "Nove"), False)
        self.assertEqual(self.site_ids(), ["1", "2"])

        # On the add form, the field at fault is named and what was typed is kept.
        add = {"OrvoId": "9", "RpcPort": str(port), "Grupo": "0", "btn_add": "1"}
        for name, words in (("   ", "vis\u00edvel"), ("\u00ff" * 200, "no m\u00e1ximo 255"),
                            ("Nove", "n\u00e3o p\u00f4de ser criado")):
            answer = self.web.post("addOrvo.xml", dict(add, Name=name))
            root = self.xml(answer)
            self.assertEqual((root.findtext("Errors"), root.findtext("ErrorField")),
                             ("301", "Name"), repr(name))
            self.assertIn(words, self.shown(answer), repr(name))
            self.assertEqual(root.findtext("Name"), name)
        self.assertEqual(self.site_ids(), ["1", "2"])

        # The longest name whose directory fits, and a name with blanks around a letter.
        widest = "\u00e3" * 125
        self.assertIs(self.proxy.AddOrvo(9, port, widest), True)
        self.assertTrue(os.path.isdir(self.dir.path("Orvo", "I_9_" + widest)))
        self.assertIs(self.proxy.AddOrvo(10, free_port(), " a "), True)
        self.assertEqual(self.site_ids(), ["1", "2", "9", "10"])

        # A group name of blanks is refused as well.
        answer = self.web.post("groupEdit.xml", {"Nome": "  ", "btn_save": "1"})
        self.assertEqual(self.xml(answer).findtext("Errors"), "1")
        self.assertEqual([g.findtext("Name") for g in self.config().iter("Grupo")],
                         ["Principal", "Norte"])

    def test_stored_names_keep_loading(self):
        # A file written before these rules, with a blank name, still gives its site.
        self.manager.stop()
        self.dir.write_config(sites=((1, "Um", self.ports[1], 0), (5, "   ", free_port(), 0)))
        self.manager = Manager(self.dir)
        self.addCleanup(self.manager.kill)
        self.assertTrue(self.manager.wait_line("Init:Finalizado"), self.manager.lines)
        self.assertTrue(wait_until(self._listening))
        self.assertIs(self.proxy.SetOrvoAutoStart(False), True)
        self.assertEqual(self.site_ids(), ["1", "5"])


class AdminPassword(ManagerCase):
    def digest(self):
        return self.config().findtext("PasswordEncrypted")

    def test_a_password_the_login_page_cannot_take_is_refused(self):
        before = self.digest()
        longest = "s" * 30
        for refused in ("", "s" * 31):
            self.assertIs(self.proxy.SetAdminPassword(refused), False, repr(refused))
            answer = self.web.post("changePassword.xml", {"Password": refused, "btn_save": "1"})
            root = self.xml(answer)
            self.assertEqual(root.findtext("Ok"), "3", repr(refused))
            self.assertIn("Senha nova:", self.shown(answer))
        self.assertIn("informe uma senha", self.shown(
            self.web.post("changePassword.xml", {"Password": "", "btn_save": "1"})))
        self.assertEqual(self.digest(), before)
        # The session goes on: the password did not change.
        self.assertEqual(self.xml(self.web.get("index.xml")).tag, "Index")

        # The longest the login field takes is set, and logs in.
        answer = self.web.post("changePassword.xml", {"Password": longest, "btn_save": "1"})
        self.assertEqual(self.xml(answer).findtext("Ok"), "2")
        self.assertEqual(self.digest(), hashlib.sha1(longest.encode()).hexdigest().upper())
        self.assertIn("Senha Inv", self.web.login(PASSWORD).text)
        self.assertEqual(self.web.login(longest).cookies != [], True)
        self.assertIs(self.proxy.SetAdminPassword(PASSWORD), True)


if __name__ == "__main__":
    unittest.main()
