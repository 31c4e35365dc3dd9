"""What the manager keeps and what it refuses, through its XML-RPC methods (Python's
xmlrpc.client) and its web pages (rendered with the console's own style sheets): names that are
no names or make no directory, passwords the login page cannot take."""

import hashlib
import os
import re
import shutil
import socket
import threading
import unittest
import xml.etree.ElementTree as ET
import xmlrpc.client

from managerproc import Manager, ManagerDir, free_port, wait_until
from webclient import PASSWORD, WebClient

CONFIG = "OrvoMultiSiteConfig.xml"


class ManagerCase:
    """A manager with two sites (stand-in consoles), its XML-RPC proxy and a logged-in web
    client. `before_start` may prepare the directory; `environment` is added to the manager's."""

    environment = {}

    def before_start(self):
        pass

    def setUp(self):
        self.dir = ManagerDir()
        self.addCleanup(self.dir.cleanup)
        self.ports = {1: free_port(), 2: free_port()}
        self.dir.write_config(groups=((0, "Principal"), (1, "Norte")),
                              sites=((1, "Um", self.ports[1], 0), (2, "Dois", self.ports[2], 1)))
        self.before_start()
        self.manager = Manager(self.dir, env=dict(os.environ, **self.environment))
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


class Names(ManagerCase, unittest.TestCase):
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


class AdminPassword(ManagerCase, unittest.TestCase):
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


class PageIds(ManagerCase, unittest.TestCase):
    def test_an_id_beyond_its_range_names_nothing(self):
        # 65537 is no site: before it was taken modulo 65536, as site 1.
        for path, fields in (("removeOrvo.xml", {"Id": "65537", "btn_remove": "1"}),
                             ("startOrvo.xml", {"Id": "65537", "btn_start": "1"}),
                             ("stopOrvo.xml", {"Id": "65537", "btn_stop": "1"})):
            root = self.xml(self.web.post(path, fields))
            self.assertIn(root.tag, ("Error", "Redirect"), path)
        for path in ("removeOrvo.xml?Id=65537", "orvoConfigView.xml?Id=65537",
                     "orvoConfigBasicEdit.xml?Id=65538"):
            self.assertIn(self.xml(self.web.get(path)).tag, ("Error", "Redirect"), path)
        self.assertEqual(self.site_ids(), ["1", "2"])
        self.assertEqual([l for l in self.dir.launches() if "version" not in l["options"]], [])
        self.assertEqual(self.dir.calls(), [])

        # Groups alike: 65538 is not group 2.
        self.assertEqual(self.xml(self.web.post("groupEdit.xml", {"Nome": "Sul",
                                                                  "btn_save": "1"})).findtext("Ok"),
                         "Ok")
        root = self.xml(self.web.post("groupRemove.xml", {"Id": "65538", "btn_remove": "1"}))
        self.assertEqual(root.findtext("Errors"), "200")
        root = self.xml(self.web.post("groupEdit.xml", {"Id": "65538", "Nome": "Leste",
                                                        "btn_save": "1"}))
        self.assertEqual(root.findtext("Errors"), "1")
        self.assertEqual([g.findtext("Name") for g in self.config().iter("Grupo")],
                         ["Principal", "Norte", "Sul"])
        # The index shows group 0 for a selection beyond the groups, not group 1.
        root = self.xml(self.web.get("index.xml?GroupSelected=65537"))
        self.assertEqual([o.findtext("Identity") for o in root.iter("Orvo")], ["1"])

    def test_a_group_removal_the_file_cannot_take_says_so(self):
        self.assertEqual(self.xml(self.web.post("groupEdit.xml", {"Nome": "Sul",
                                                                  "btn_save": "1"})).findtext("Ok"),
                         "Ok")
        saved = self.dir.path(CONFIG + ".saved")
        os.rename(self.dir.path(CONFIG), saved)
        # A directory in the file's place: no save can replace it.
        os.makedirs(self.dir.path(CONFIG, "held"))
        try:
            answer = self.web.post("groupRemove.xml", {"Id": "2", "btn_remove": "1"})
            self.assertEqual(self.xml(answer).findtext("Errors"), "300")
            self.assertIn("n\u00e3o p\u00f4de ser gravado", self.shown(answer))
        finally:
            shutil.rmtree(self.dir.path(CONFIG))
            os.rename(saved, self.dir.path(CONFIG))
        root = self.xml(self.web.get("groupsView.xml"))
        self.assertIn("Sul", [g.findtext("Nome") for g in root.iter("Grupo")])


class NameForms(ManagerCase, unittest.TestCase):
    """The forms take a name as long as the manager does (200 characters) and say so; a longer one
    is refused with its reason, never cut."""

    LONGEST = 200

    def name_inputs(self, path):
        html = self.web.render(self.web.get(path))
        inputs = re.findall(r'<input[^>]*name="(?:Name|Nome)"[^>]*>', html)
        self.assertTrue(inputs, path)
        return html, inputs

    def test_every_name_field_takes_what_the_manager_takes_and_says_so(self):
        for path in ("addOrvo.xml", "orvoConfigBasicEdit.xml?Id=1", "groupsView.xml",
                     "groupEdit.xml?EditId=1&EditName=Norte"):
            with self.subTest(path=path):
                html, inputs = self.name_inputs(path)
                for field in inputs:
                    length = re.search(r'maxlength="(\d+)"', field)
                    self.assertTrue(length is None or int(length.group(1)) >= self.LONGEST,
                                    field)
                self.assertIn("1 a %d caracteres" % self.LONGEST, self.web.visible(html))
        # The basic data page says when a name and a port may change.
        html, _ = self.name_inputs("orvoConfigBasicEdit.xml?Id=1")
        self.assertIn("O nome e a porta s\u00f3 mudam com o console do site parado",
                      self.web.visible(html))

    def test_a_name_of_two_hundred_characters_is_kept_whole(self):
        name = "S" + "a" * (self.LONGEST - 1)
        answer = self.web.post("addOrvo.xml", {"OrvoId": "3", "Name": name,
                                               "RpcPort": str(free_port()), "Grupo": "0",
                                               "btn_add": "1"})
        self.assertIn("O site foi adicionado.", self.shown(answer))
        stored = [o.findtext("Name") for o in self.config().iter("Orvo")
                  if o.findtext("Identity") == "3"]
        self.assertEqual(stored, [name])
        self.assertTrue(os.path.isdir(self.dir.path("Orvo", "I_3_" + name)))
        group = "G" + "r" * (self.LONGEST - 1)
        answer = self.web.post("groupEdit.xml", {"Id": "1", "Nome": group, "btn_save": "1"})
        self.assertIn(group, [g.findtext("Name") for g in self.config().iter("Grupo")])
        # One more character: refused with its reason, nothing stored.
        answer = self.web.post("addOrvo.xml", {"OrvoId": "4", "Name": name + "b",
                                               "RpcPort": str(free_port()), "Grupo": "0",
                                               "btn_add": "1"})
        self.assertIn("200", self.shown(answer))
        self.assertNotIn("4", self.site_ids())


class RunningSite(ManagerCase, unittest.TestCase):
    def answers(self, port):
        try:
            ServerProxy = xmlrpc.client.ServerProxy
            ServerProxy("http://127.0.0.1:%d/RPC2" % port).GetOrvoStatus()
            return True
        except OSError:
            return False

    def edit(self, **fields):
        form = {"Id": "1", "Name": "Um", "RpcPort": str(self.ports[1]), "Grupo": "0",
                "btn_save": "1"}
        form.update(fields)
        return self.web.post("orvoConfigBasicEdit.xml", form)

    def stored(self):
        site = [o for o in self.config().iter("Orvo") if o.findtext("Identity") == "1"][0]
        return site.findtext("Name"), int(site.findtext("XmlRpcPort")), site.findtext("GrupoId")

    def test_port_and_name_stay_while_the_console_runs(self):
        self.assertIs(self.proxy.StartOrvo(1), True)
        # Up once it has reported.
        self.assertTrue(wait_until(lambda: self.web.get("orvoStates.html").text.startswith(
            "1,HALF")))
        new_port = free_port()
        for fields, field in ((dict(RpcPort=str(new_port)), "RpcPort"),
                              (dict(Name="Outro"), "Name")):
            answer = self.edit(**fields)
            root = self.xml(answer)
            self.assertEqual((root.findtext("Errors"), root.findtext("ErrorField")),
                             ("601", field), fields)
            self.assertIn("est\u00e1 rodando na porta %d" % self.ports[1], self.shown(answer))
        self.assertEqual(self.stored(), ("Um", self.ports[1], "0"))
        self.assertEqual(os.listdir(self.dir.path("Orvo")), ["I_1_Um"])
        # Its group may change.
        answer = self.edit(Grupo="1")
        self.assertEqual(self.xml(answer).findtext("Ok"), "Ok", answer.text)
        self.assertEqual(self.stored(), ("Um", self.ports[1], "1"))

        # The console is stopped where it runs; a second stop reaches nobody and says so.
        self.assertIs(self.proxy.StopOrvo(1), True)
        self.assertTrue(wait_until(lambda: not self.answers(self.ports[1])))
        self.assertIs(self.proxy.StopOrvo(1), False)

        # Stopped, it takes a new port and name; its directory follows, and the next start
        # uses both.
        answer = self.edit(RpcPort=str(new_port), Name="Outro")
        self.assertEqual(self.xml(answer).findtext("Ok"), "Ok", answer.text)
        self.assertEqual(self.stored(), ("Outro", new_port, "0"))
        self.assertEqual(os.listdir(self.dir.path("Orvo")), ["I_1_Outro"])
        self.assertIs(self.proxy.StartOrvo(1), True)
        self.assertTrue(wait_until(lambda: self.answers(new_port)))
        launch = [l for l in self.dir.launches() if "version" not in l["options"]][-1]
        self.assertEqual(int(launch["options"]["portrpc"]), new_port)
        self.assertTrue(launch["options"]["dir"].endswith("/I_1_Outro"), launch)
        self.assertIs(self.proxy.StopOrvo(1), True)


class SilentConsole:
    """A console that takes calls on its port and never answers them."""

    def __init__(self, port):
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", port))
        self.listener.listen(16)
        self.kept = []
        self.thread = threading.Thread(target=self._take, daemon=True)
        self.thread.start()

    def _take(self):
        while True:
            try:
                self.kept.append(self.listener.accept()[0])
            except OSError:
                return

    def close(self):
        self.listener.shutdown(socket.SHUT_RDWR)
        self.listener.close()
        self.thread.join(10)
        for conn in self.kept:
            conn.close()


class RemovalOfASiteWhoseConsoleDoesNotStop(ManagerCase, unittest.TestCase):
    # Each removal asks, asks the console to stop (each call given 500 ms instead of 1 s and 2 s)
    # and waits 1 s for its end: the calls below are made well within that.
    environment = {"ORVO_CONSOLE_END_WAIT_MS": "1000", "ORVO_CONSOLE_CALL_MS": "500"}

    def before_start(self):
        self.ports[3] = free_port()
        self.dir.write_config(sites=((1, "Um", self.ports[1], 0), (2, "Dois", self.ports[2], 0),
                                     (3, "Tres", self.ports[3], 0)))

    def test_others_are_served_while_the_removal_waits(self):
        silent = [SilentConsole(self.ports[2]), SilentConsole(self.ports[3])]
        for console in silent:
            self.addCleanup(console.close)
        outcome = []
        remover = threading.Thread(target=lambda: outcome.append(
            xmlrpc.client.ServerProxy("http://127.0.0.1:%d/RPC2" % self.dir.rpc_port)
            .RemoveOrvo(2)))
        remover.start()
        self.addCleanup(remover.join)
        # The removal waits for site 2's console (which never stops) on a worker: meanwhile the
        # XML-RPC methods, a console's report and the web pages are answered.
        self.assertTrue(wait_until(lambda: len(silent[0].kept) >= 1))
        self.assertEqual(self.proxy.GetRpcServerPort(), self.dir.rpc_port)
        self.assertIs(self.proxy.SetOrvoStatus(1, 1, 0, 4242), True)
        self.assertEqual(self.xml(self.web.get("index.xml")).tag, "Index")
        # ... and the removal still asks after its console afterwards.
        asked = len(silent[0].kept)
        self.assertTrue(wait_until(lambda: len(silent[0].kept) > asked, 20),
                        "the other callers were served while the removal waited")
        # The web page's removal of site 3 runs aside too: the page says it is under way and
        # looks again until it is over.
        root = self.xml(self.web.post("removeOrvo.xml", {"Id": "3", "btn_remove": "1"}))
        self.assertEqual(root.findtext("Wait"), "removeOrvo.xml?Removal=1&Id=3")
        self.assertIn("Removendo o site Tres",
                      self.shown(self.web.get(root.findtext("Wait"))))

        remover.join(60)
        self.assertEqual(outcome, [False], "a console that did not stop keeps its site")
        pages = [root]
        self.assertTrue(wait_until(lambda: pages[-1].tag != "Orvo" or pages.append(
            self.xml(self.web.get(pages[-1].findtext("Wait"))))))
        self.assertEqual((pages[-1].tag, pages[-1].findtext("Number")), ("Error", "701"))
        self.assertEqual(self.site_ids(), ["1", "2", "3"])


if __name__ == "__main__":
    unittest.main()
