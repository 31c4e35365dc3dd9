"""The manager's web console over HTTP: the login and its session, every page's XML rendered by
xsltproc with the console's own style sheets, the rule that only same-origin posts act, and the
pages that manage sites, groups, settings and a running (stand-in) console."""

import hashlib
import os
import re
import subprocess
import time
import unittest
import xml.etree.ElementTree as ET
import xmlrpc.client

from managerproc import Manager, ManagerDir, free_port, wait_until
from webclient import PASSWORD, WebClient

LOGIN_FORM = (
    "<html><head><title>Maldren  OrvoMultisite  </title><link rel='STYLESHEET' HREF='style.css' "
    "type='text/css'/></head><body class='bodyPassword' ><form id='frmPassword' method='post' "
    "action='login.html'><div class='divPasswordContainer'><div class='divPassword'><br><h2 "
    "align='center'>Orvo MultiSite</h2><p width='100%'>&#160;Senha:&#160;<input type='password' "
    "class='text' id='Password' name='Password' maxlength='30' size= '40'/></p><p  "
    "align='right' ><input type='submit' class='button' id='btnPassword' name='btnPassword' "
    "value='Enviar'/>&#160;&#160;&#160;&#160;&#160;</p><br/></div></div></form></body>")
INVALID = "<p align='center' style='color:red;'>Senha Inv\u00e1lida.</p>"
HELD_OFF = re.compile(r"<p align='center' style='color:red;' id='HeldOff'>Muitas senhas erradas "
                      r"deste endere\u00e7o: novas tentativas s\u00f3 daqui a (\d+) s\.</p>")
BROWSER = {"Accept": "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"}
REFRESH = ("<html><head><meta http-equiv='Refresh' content='0; url=index.xml'></head><body>"
           "</body></html>")


class WebTest(unittest.TestCase):
    def setUp(self):
        self.dir = ManagerDir()
        self.addCleanup(self.dir.cleanup)
        self.ports = {1: free_port(), 2: free_port()}
        self.dir.write_config(groups=((0, "Principal"), (1, "Norte")),
                              sites=((1, "Um", self.ports[1], 0), (2, "Dois", self.ports[2], 1)))
        self.manager = Manager(self.dir)
        self.addCleanup(self.manager.kill)
        self.assertTrue(self.manager.wait_line("Init:Finalizado"), self.manager.lines)
        self.web = WebClient(self.dir.web_port, self.dir.path("PagesXsl"))
        self.assertTrue(wait_until(self._serving), "the web port opens")

    def _serving(self):
        try:
            self.web.get("login.html")
            return True
        except OSError:
            return False

    def config(self):
        return ET.parse(self.dir.path("OrvoMultiSiteConfig.xml")).getroot()

    def xml(self, answer):
        self.assertTrue(answer.is_xml(), (answer.type, answer.body[:200]))
        return ET.fromstring(answer.body.split(b"?>", 2)[2])

    def page(self, path, **kw):
        """A page answer that must be XML; its root element."""
        return self.xml(self.web.get(path, **kw))

    def test_login_and_session(self):
        answer = self.web.get("index.xml")
        self.assertEqual(answer.text, LOGIN_FORM)
        self.assertTrue(answer.type.startswith("text/html"))
        answer = self.web.login("wrong")
        self.assertEqual(answer.text, LOGIN_FORM.replace("size= '40'/></p>",
                                                         "size= '40'/></p>" + INVALID))
        self.assertEqual(answer.cookies, [])

        answer = self.web.login()
        self.assertEqual(answer.text, REFRESH)
        self.assertEqual(len(answer.cookies), 1)
        self.assertRegex(answer.cookies[0], r"^Password=[0-9A-F]{32}; HttpOnly; SameSite=Strict$")
        session = self.web.cookies["Password"]
        self.assertEqual(self.xml(self.web.get("index.xml")).tag, "Index")

        # Everyone logged in shares the session; a cookie whose name only ends in Password is
        # taken too (the name is looked for as text), a wrong value is not.
        other = WebClient(self.dir.web_port, self.dir.path("PagesXsl"))
        other.login()
        self.assertEqual(other.cookies["Password"], session)
        self.assertTrue(self.web.get("index.xml", cookies={"XPassword": session}).is_xml())
        self.assertEqual(self.web.get("index.xml", cookies={"Password": "0" * 32}).text,
                         LOGIN_FORM)

        # A new password, however it is set, ends the session.
        proxy = xmlrpc.client.ServerProxy("http://127.0.0.1:%d/RPC2" % self.dir.rpc_port)
        self.assertTrue(proxy.SetAdminPassword("outra"))
        self.assertEqual(self.web.get("index.xml").text, LOGIN_FORM)
        self.assertEqual(self.web.login(PASSWORD).cookies, [])
        self.web.login("outra")
        self.assertNotEqual(self.web.cookies["Password"], session)
        self.assertTrue(self.web.get("index.xml").is_xml())
        self.assertFalse(any(hashlib.sha1(b"outra").hexdigest().upper() in line
                             for line in self.manager.lines))

    def test_the_password_comes_only_in_a_posted_form_and_guesses_are_bounded(self):
        # A password in the URL is not taken, whatever the method.
        for answer in (self.web.get("login.html?Password=" + PASSWORD),
                       self.web.request("POST", "login.html?Password=" + PASSWORD,
                                        fields={})):
            self.assertEqual((answer.text, answer.cookies), (LOGIN_FORM, []))

        # Five wrong passwords from one address hold it off, even with the right one next, and
        # the page says so and for how long; another address (another loopback address here)
        # logs in as always.
        for _ in range(4):
            self.assertIn(INVALID, self.web.login("errada").text)
        answer = self.web.login("errada")
        self.assertNotIn(INVALID, answer.text)
        self.assertEqual(HELD_OFF.search(answer.text).group(1), "30")
        answer = self.web.login()
        self.assertNotIn(INVALID, answer.text)
        self.assertTrue(HELD_OFF.search(answer.text), answer.text)
        self.assertTrue(1 <= int(HELD_OFF.search(answer.text).group(1)) <= 30)
        self.assertEqual(answer.cookies, [])
        # Each wrong password has its line; the fifth says the hold.
        self.assertTrue(self.manager.wait_line("login: senha errada de 127.0.0.1"))
        self.assertTrue(self.manager.wait_line(
            "login: senha errada de 127.0.0.1 (limite: espera por endereço, 30 s)"))
        other = WebClient(self.dir.web_port, self.dir.path("PagesXsl"), source="127.0.0.2")
        self.assertEqual(other.login().text, REFRESH)
        self.assertTrue(other.get("index.xml").is_xml())
        # Its good standing is kept beside the configuration, for the next start.
        with open(self.dir.path(os.path.join("Conhecidos", "web.txt"))) as f:
            self.assertRegex(f.read(), r"(?m)^\d+ 127\.0\.0\.2$")
        # A new password through the page is taken from the posted form only.
        before = ET.tostring(self.config())
        root = self.xml(other.request("POST", "changePassword.xml?Password=url",
                                      fields={"btn_save": "1"}))
        self.assertEqual(root.findtext("Ok"), "1")
        self.assertEqual(ET.tostring(self.config()), before)
        self.assertTrue(other.get("index.xml").is_xml(), "the session goes on")

    def test_every_page_renders_with_its_style_sheet(self):
        self.web.login()
        pages = {
            "index.xml": ("index.xsl", ["Sites", "Um", "Parado"]),
            "index.html": ("index.xsl", ["Sites"]),
            "info.xml": ("info.xsl", ["3.00.07"]),
            "configView.xml": ("configView.xsl", [str(self.dir.web_port), "Não"]),
            "configEdit.xml": ("configEdit.xsl", ["Alterar configuração"]),
            "addOrvo.xml": ("addOrvo.xsl", ["Adicionar site"]),
            "removeOrvo.xml?Id=1": ("removeOrvo.xsl", ["Um", "Remover"]),
            "startOrvo.xml?Id=1": ("startOrvo.xsl", ["Um", "Iniciar"]),
            "stopOrvo.xml?Id=1": ("stopOrvo.xsl", ["Um", "Parar"]),
            "startOrvos.xml": ("startOrvos.xsl", ["Todos", "Norte"]),
            "stopOrvos.xml": ("stopOrvos.xsl", ["Todos"]),
            "resetServer.xml": ("resetServer.xsl", ["Parar"]),
            "changePassword.xml": ("changePassword.xsl", ["Senha nova"]),
            "orvoConfigView.xml?Id=1": ("orvoConfigView.xsl", ["Principal", "Parado"]),
            "orvoConfigBasicEdit.xml?Id=2": ("orvoConfigBasicEdit.xsl", ["Dois"]),
            "orvoConfigAppEdit.xml?Id=1": ("orvoConfigAppEdit.xsl", ["Não foi possível"]),
            "orvoConfigComEdit.xml?Id=1": ("orvoConfigComEdit.xsl", ["Não foi possível"]),
            "groupsView.xml": ("groupsView.xsl", ["Principal", "Norte"]),
            "groupEdit.xml": ("groupEdit.xsl", ["Nome", "Principal"]),
            "groupEdit.xml?EditId=1&EditName=Norte": ("groupEdit.xsl", ["Norte"]),
            "groupRemove.xml?EditId=1&EditName=Norte": ("groupRemove.xsl", ["Norte"]),
            "redirect.xml": ("redirect.xsl", ["Continuar"]),
            "operationOk.xml": ("operationOk.xsl", ["Operação concluída"]),
            "removeOrvo.xml?Id=9": ("error.xsl", ["Erro 1", "Site inexistente"]),
        }
        for path, (sheet, texts) in pages.items():
            answer = self.web.get(path)
            self.assertEqual(answer.status, 200, path)
            self.assertEqual(answer.type, "text/xml", path)
            self.assertEqual(answer.stylesheet(), sheet, path)
            self.xml(answer)
            shown = self.web.visible(self.web.render(answer))
            for text in texts:
                self.assertIn(text, shown, path)
        # A page that needs a site and gets none goes to the index; one given an id of no site
        # says so.
        root = self.page("orvoConfigView.xml")
        self.assertEqual((root.tag, root.findtext("Url")), ("Redirect", "index.xml"))
        for path in ("orvoConfigView.xml?Id=999", "startOrvo.xml?Id=x", "stopOrvo.xml?Id=77",
                     "orvoConfigComEdit.xml?Id=0"):
            answer = self.web.get(path)
            self.assertEqual(answer.stylesheet(), "error.xsl", path)
            self.assertEqual(self.xml(answer).findtext("Number"), "1", path)
            self.assertIn("Site inexistente", self.web.visible(self.web.render(answer)), path)
        # The pages with nothing to show yet say so (no session needed).
        for path, title in (("orvoAppStatusView.xml", "Estado das aplica\u00e7\u00f5es"),
                            ("orvoComQualityView.xml", "Qualidade da comunica\u00e7\u00e3o")):
            answer = WebClient(self.dir.web_port, self.dir.path("PagesXsl")).get(path)
            self.assertEqual(answer.stylesheet(), path.replace(".xml", ".xsl"), path)
            shown = self.web.visible(self.web.render(answer))
            self.assertIn(title, shown)
            self.assertIn("Sem informa\u00e7\u00f5es", shown)
        for path, start in (("ajuda.html", b"<!DOCTYPE html>"), ("style.css", b"/*"),
                            ("img/orvoOk.png", b"\x89PNG")):
            answer = self.web.get(path)
            self.assertEqual(answer.status, 200, path)
            self.assertTrue(answer.body.startswith(start), path)
        self.assertEqual(self.web.get("../OrvoMultiSiteConfig.xml").status, 404)

    def test_a_browser_gets_html_and_other_clients_the_xml(self):
        self.web.login()
        # The console's version comes with the probe at the manager's start and changes the
        # "Sobre" page: each page is read twice below, so the probe must be over.
        self.assertTrue(wait_until(
            lambda: self.page("info.xml").findtext("VConsole") == "9.9.9"), "version probe")
        pages = ("index.xml", "index.html", "info.xml", "configView.xml", "configEdit.xml",
                 "addOrvo.xml", "removeOrvo.xml?Id=1", "startOrvo.xml?Id=1",
                 "stopOrvo.xml?Id=1", "startOrvos.xml", "stopOrvos.xml", "resetServer.xml",
                 "changePassword.xml", "orvoConfigView.xml?Id=1", "orvoConfigBasicEdit.xml?Id=2",
                 "orvoConfigAppEdit.xml?Id=1", "orvoConfigComEdit.xml?Id=1", "groupsView.xml",
                 "groupEdit.xml", "groupEdit.xml?EditId=1&EditName=Norte",
                 "groupRemove.xml?EditId=1&EditName=Norte", "redirect.xml", "operationOk.xml",
                 "removeOrvo.xml?Id=9", "orvoConfigView.xml?Id=77")
        for path in pages:
            xml = self.web.get(path)
            self.assertTrue(xml.is_xml(), path)
            html = self.web.get(path, headers=BROWSER)
            self.assertEqual((html.status, html.type), (200, "text/html; charset=ISO-8859-1"),
                             path)
            self.assertFalse(html.body.startswith(b"<?xml"), path)
            self.assertIn(b"<html", html.body, path)
            self.assertIn(("Vary", "Accept"), html.headers, path)
            # The same page as the browser's own XSLT would show it.
            self.assertEqual(self.web.visible(html.text),
                             self.web.visible(self.web.render(xml)), path)
        # The XML is still there for a client that asks for it.
        for path, headers in (("index.xml?xml=1", BROWSER),
                              ("index.xml", {"Accept": "application/xml"}),
                              ("index.xml", {"Accept": "*/*"}),
                              ("index.xml", {})):
            answer = self.web.get(path, headers=headers)
            self.assertTrue(answer.is_xml(), (path, headers))
            self.assertEqual(answer.stylesheet(), "index.xsl")
        self.assertEqual(self.web.get("index.xsl").type, "text/xsl")
        # The pages that are not XML stay as they were.
        self.assertEqual(self.web.get("orvoStates.html", headers=BROWSER).text, "1,OFF;2,OFF")
        self.assertIn(b"Sem informa", self.web.get("orvoAppStatusView.xml", headers=BROWSER).body)
        answer = WebClient(self.dir.web_port, self.dir.path("PagesXsl")).get(
            "index.xml", headers=BROWSER)
        self.assertEqual(answer.text, LOGIN_FORM)
        # The edit and remove icons are real pictures with a text alternative.
        shown = self.web.get("index.xml", headers=BROWSER).text
        # The sites page follows the states every 5 s unless the manager was told otherwise.
        self.assertIn("setInterval(orvoRefresh, 5000);", shown)
        for image, alt in (("img/edit.png", "Editar"), ("img/trash.png", "Remover")):
            self.assertIn('<img src="%s" alt="%s"' % (image, alt), shown)
            body = self.web.get(image).body
            self.assertTrue(body.startswith(b"\x89PNG"), image)
            self.assertGreater(len(set(body[40:])), 16, "%s is more than one colour" % image)

    def test_forms_refuse_what_does_not_fit_and_keep_what_was_typed(self):
        self.web.login()
        one, two = self.ports[1], self.ports[2]
        web, rpc = self.dir.web_port, self.dir.rpc_port
        latin = "\u0141\u00f3d\u017a"  # sent by a Latin-1 page as "&#321;\u00f3d&#378;"
        sent_latin = "&#321;\u00f3d&#378;"
        add = {"OrvoId": "3", "Name": "Tres", "RpcPort": "50003", "Grupo": "0", "btn_add": "1"}
        basic = {"Id": "2", "Name": "Dois", "RpcPort": str(two), "Grupo": "1", "btn_save": "1"}
        settings = {"RpcPort": str(rpc), "WebPort": str(web), "btn_save": "1"}
        cases = (
            # page, fields, code, field, a piece of the message, element: typed value
            ("addOrvo.xml", dict(add, RpcPort="99999"), "301", "RpcPort", "de 1 a 65535",
             {"RpcPort": "99999", "Name": "Tres", "Id": "3"}),
            ("addOrvo.xml", dict(add, OrvoId="70000"), "301", "OrvoId", "de 1 a 65535",
             {"Id": "70000", "Name": "Tres"}),
            ("addOrvo.xml", dict(add, OrvoId="0"), "301", "OrvoId", "Identificador", {"Id": "0"}),
            ("addOrvo.xml", dict(add, OrvoId="1"), "301", "OrvoId", 'site 1 "Um"', {"Id": "1"}),
            ("addOrvo.xml", dict(add, RpcPort=str(one)), "301", "RpcPort", 'site 1 "Um"',
             {"RpcPort": str(one)}),
            ("addOrvo.xml", dict(add, RpcPort=str(web)), "301", "RpcPort",
             "porta web do gerenciador", {"RpcPort": str(web)}),
            ("addOrvo.xml", dict(add, RpcPort=str(rpc)), "301", "RpcPort",
             "porta XML-RPC do gerenciador", {"RpcPort": str(rpc)}),
            ("addOrvo.xml", dict(add, Name=sent_latin), "301", "Name", "ISO-8859-1",
             {"Name": latin}),
            ("addOrvo.xml", dict(add, Grupo="7"), "301", "Grupo", "grupo 7", {}),
            ("orvoConfigBasicEdit.xml", dict(basic, RpcPort="70000"), "601", "RpcPort",
             "de 1 a 65535", {"Typed/RpcPort": "70000", "Basic/RpcPort": str(two)}),
            ("orvoConfigBasicEdit.xml", dict(basic, RpcPort=str(one)), "601", "RpcPort",
             'site 1 "Um"', {"Typed/RpcPort": str(one)}),
            ("orvoConfigBasicEdit.xml", dict(basic, Name="Grupo &#9742;"), "601", "Name",
             "ISO-8859-1", {"Typed/Name": "Grupo \u260e", "Basic/Name": "Dois"}),
            ("orvoConfigBasicEdit.xml", dict(basic, Name=sent_latin), "601", "Name",
             "ISO-8859-1", {"Typed/Name": latin, "Basic/Name": "Dois"}),
            ("configEdit.xml", dict(settings, WebPort="99999"), "201", "WebPort",
             "de 0 a 65535", {"WebPort": "99999"}),
            ("configEdit.xml", dict(settings, RpcPort="0"), "201", "RpcPort", "de 1 a 65535",
             {"RpcPort": "0"}),
            ("configEdit.xml", dict(settings, RpcPort=str(one)), "201", "RpcPort",
             'site 1 "Um"', {"RpcPort": str(one)}),
            ("configEdit.xml", dict(settings, WebPort=str(two)), "201", "WebPort",
             'site 2 "Dois"', {"WebPort": str(two)}),
            ("configEdit.xml", dict(settings, WebPort=str(rpc)), "201", "WebPort",
             "porta XML-RPC", {"WebPort": str(rpc)}),
            ("groupEdit.xml", {"Nome": "Grupo &#9742;", "btn_save": "1"}, "1", "Nome",
             "ISO-8859-1", {"EditName": "Grupo \u260e"}),
            ("groupEdit.xml", {"Id": "1", "Nome": sent_latin, "btn_save": "1"}, "1", "Nome",
             "ISO-8859-1", {"EditName": latin, "EditId": "1"}),
            ("groupEdit.xml", {"Nome": "a &amp; &#b; &#0;", "btn_save": "1"}, "1", "Nome",
             "ISO-8859-1", {"EditName": "a &amp; &#b; &#0;"}),
        )
        config = open(self.dir.path("OrvoMultiSiteConfig.xml"), "rb").read()
        sites = sorted(os.listdir(self.dir.path("Orvo")))
        for path, fields, code, field, piece, typed in cases:
            root = self.xml(self.web.post(path, fields))
            what = (path, fields)
            self.assertEqual(root.findtext("Errors"), code, what)
            self.assertEqual(root.findtext("ErrorField"), field, what)
            message = root.findtext("ErrorText")
            self.assertIn(piece, message, what)
            self.assertNotIn(" e o nome ", message, "one rule, not every rule")
            for element, value in typed.items():
                self.assertEqual(root.findtext(element), value, (what, element))
            # The page shows the message and the form with what was typed: a character the
            # page's charset lacks comes back as the browser's reference to it, escaped once.
            shown = self.web.post(path, fields, headers=BROWSER).text
            self.assertIn(piece, shown, what)
            if sent_latin in fields.values():
                self.assertIn('value="&#321;\u00f3d&#378;"', shown, what)
            self.assertNotIn("&amp;#", shown.replace("a &amp;amp; &amp;#b; &amp;#0;", ""), what)
            # The heading names the site as it is stored, not as typed.
            if path == "orvoConfigBasicEdit.xml":
                self.assertIn("Dados b\u00e1sicos do site Dois</h1>", shown, what)
            self.assertEqual(open(self.dir.path("OrvoMultiSiteConfig.xml"), "rb").read(), config,
                             what)
            self.assertEqual(sorted(os.listdir(self.dir.path("Orvo"))), sites, what)
        self.assertFalse(any(latin in name or "&#" in name for name in os.listdir(
            self.dir.path("Orvo"))))

    def test_each_refused_form_has_its_line_in_the_log(self):
        self.web.login()
        add = {"OrvoId": "3", "Name": "Tres", "RpcPort": "50003", "Grupo": "0", "btn_add": "1"}
        basic = {"Id": "2", "Name": "Dois", "RpcPort": str(self.ports[2]), "Grupo": "1",
                 "btn_save": "1"}
        settings = {"RpcPort": str(self.dir.rpc_port), "WebPort": str(self.dir.web_port),
                    "btn_save": "1"}
        cases = (
            ("addOrvo.xml", dict(add, OrvoId="0"),
             "Identificador: informe um n\u00famero de 1 a 65535."),
            ("orvoConfigBasicEdit.xml", dict(basic, RpcPort="70000"),
             "Porta XML-RPC do console: informe um n\u00famero de 1 a 65535."),
            ("addOrvo.xml", dict(add, Name="a/b"),
             'Nome: o nome n\u00e3o pode conter \\ / : " nem ser . ou ..'),
            ("groupEdit.xml", {"Nome": "", "btn_save": "1"}, "Nome do grupo: informe um nome."),
            ("configEdit.xml", dict(settings, WebPort="80a"),
             "Porta do console web: informe um n\u00famero de 0 a 65535."),
            ("changePassword.xml", {"Password": "um", "PasswordAgain": "dois", "btn_save": "1"},
             "As duas senhas digitadas s\u00e3o diferentes"),
            ("groupRemove.xml", {"Id": "1", "btn_remove": "1"}, "Grupo 1: o grupo tem sites."),
        )
        for path, fields, said in cases:
            self.web.post(path, fields)
            self.assertTrue(self.manager.wait_line("WebServer: %s de 127.0.0.1 recusado: %s"
                                                   % (path, said)), self.manager.lines[-5:])
        # The same refusal again is counted, not written again.
        self.web.post("addOrvo.xml", dict(add, OrvoId="00"))
        self.web.post("configEdit.xml", dict(settings, RpcPort="x"))
        self.assertTrue(self.manager.wait_line("WebServer: configEdit.xml de 127.0.0.1 "
                                               "recusado: Porta XML-RPC:"))
        self.assertEqual(self.manager.count("recusado: Identificador:"), 1)

    def test_a_refused_group_name_says_why(self):
        self.web.login()

        def save(fields):
            return self.xml(self.web.post("groupEdit.xml", dict(fields, btn_save="1")))
        for fields, said in (
                ({"Nome": "Norte"}, 'Nome do grupo: j\u00e1 existe o grupo 1 "Norte".'),
                ({"Id": "1", "Nome": "Principal"},
                 'Nome do grupo: j\u00e1 existe o grupo 0 "Principal".'),
                ({"Nome": "  "}, "Nome do grupo: o nome precisa de ao menos uma letra")):
            root = save(fields)
            self.assertEqual((root.findtext("Errors"), root.findtext("ErrorField")),
                             ("1", "Nome"), fields)
            self.assertTrue(root.findtext("ErrorText").startswith(said), root.findtext("ErrorText"))
        for n in range(18):
            self.assertEqual(save({"Nome": "G%d" % n}).findtext("Ok"), "Ok")
        answer = self.web.post("groupEdit.xml", {"Nome": "Mais um", "btn_save": "1"})
        self.assertEqual(self.xml(answer).findtext("ErrorText"),
                         "Nome do grupo: j\u00e1 h\u00e1 20 grupos, o m\u00e1ximo; remova um "
                         "antes de criar outro.")
        self.assertIn("j\u00e1 h\u00e1 20 grupos", self.web.visible(self.web.render(answer)))
        self.assertEqual(len(self.config().find("Grupos")), 20)

    def test_the_sites_page_of_a_removed_group_lists_group_0(self):
        self.web.login()
        self.assertIn("GroupSelected=1", self.web.get("index.xml?GroupSelected=1").cookies)
        # Its site moves to group 0 and the group goes; the browser keeps its cookie.
        root = self.xml(self.web.post("orvoConfigBasicEdit.xml", {
            "Id": "2", "Name": "Dois", "RpcPort": str(self.ports[2]), "Grupo": "0",
            "btn_save": "1"}))
        self.assertEqual(root.findtext("Ok"), "Ok")
        root = self.xml(self.web.post("groupRemove.xml", {"Id": "1", "btn_remove": "1"}))
        self.assertEqual(root.findtext("Ok"), "Ok")
        self.assertEqual(self.web.cookies["GroupSelected"], "1")
        answer = self.web.get("index.xml")
        root = self.xml(answer)
        self.assertEqual([o.findtext("Name") for o in root.iter("Orvo")], ["Um", "Dois"])
        self.assertEqual([g.findtext("Nome") for g in root.iter("Grupo")
                          if g.find("GroupSelected") is not None], ["Principal"])
        self.assertEqual(answer.cookies, ["GroupSelected=0"])
        self.assertNotIn("Nenhum site neste grupo", self.web.visible(self.web.render(answer)))
        # The cookie of a group that exists is left as it is.
        self.assertEqual(self.web.get("index.xml").cookies, [])

    def test_a_new_password_is_typed_twice_and_never_cut(self):
        self.web.login()
        config = open(self.dir.path("OrvoMultiSiteConfig.xml"), "rb").read()
        long = "x" * 31
        cases = (
            # fields, Ok, the field at fault, a piece of the message
            ({"Password": "nova", "PasswordAgain": "nvoa"}, "1", "PasswordAgain",
             "As duas senhas digitadas s\u00e3o diferentes"),
            ({"Password": long, "PasswordAgain": long}, "3", "Password",
             "Senha nova: no m\u00e1ximo 30 caracteres."),
            ({"Password": long}, "3", "Password", "no m\u00e1ximo 30 caracteres"),
            ({"Password": "", "PasswordAgain": ""}, "3", "Password", "informe uma senha"),
        )
        for fields, ok, field, piece in cases:
            answer = self.web.post("changePassword.xml", dict(fields, btn_save="1"))
            root = self.xml(answer)
            self.assertEqual((root.findtext("Ok"), root.findtext("ErrorField")), (ok, field),
                             fields)
            self.assertIn(piece, root.findtext("ErrorText"), fields)
            shown = self.web.visible(self.web.render(answer))
            self.assertIn(piece, shown, fields)
            self.assertNotIn("Senha alterada", shown, fields)
            self.assertEqual(open(self.dir.path("OrvoMultiSiteConfig.xml"), "rb").read(), config,
                             fields)
            self.assertTrue(self.web.get("index.xml").is_xml(), "the session goes on")
        # The form has both fields, cuts nothing and says the limit.
        html = self.web.get("changePassword.xml", headers=BROWSER).text
        for ident in ("Password", "PasswordAgain"):
            self.assertRegex(html, r'<input type="password" name="%s" id="%s"' % (ident, ident))
        self.assertNotIn("maxlength", html)
        self.assertIn("A senha tem de 1 a 30 caracteres", self.web.visible(html))
        # Thirty characters typed twice are taken, and the login takes them.
        root = self.xml(self.web.post("changePassword.xml", {
            "Password": "y" * 30, "PasswordAgain": "y" * 30, "btn_save": "1"}))
        self.assertEqual(root.findtext("Ok"), "2")
        self.assertEqual(self.web.login("y" * 30).text, REFRESH)
        # A script posts the one field, as before.
        root = self.xml(self.web.post("changePassword.xml", {"Password": "nova",
                                                             "btn_save": "1"}))
        self.assertEqual(root.findtext("Ok"), "2")
        self.assertEqual(self.config().findtext("PasswordEncrypted"),
                         hashlib.sha1(b"nova").hexdigest().upper())

    def test_actions_need_a_post_from_the_console_itself(self):
        self.web.login()
        remove = {"Id": "2", "btn_remove": "Remover"}
        attempts = (
            ("GET", {"origin": None}),
            ("POST", {"origin": "http://evil.example"}),
            ("POST", {"origin": "null"}),
            ("POST", {"origin": None}),
            ("POST", {"origin": None, "referer": "http://evil.example/x"}),
        )
        for method, kw in attempts:
            if method == "GET":
                answer = self.web.get("removeOrvo.xml?Id=2&btn_remove=1", **kw)
            else:
                answer = self.web.post("removeOrvo.xml", remove, **kw)
            root = self.xml(answer)
            self.assertEqual(root.findtext("Basic/Name"), "Dois", (method, kw))
            self.assertIsNone(root.find("Ok"))
        self.assertEqual(len(self.config().find("OrvoInstances")), 2)

        root = self.xml(self.web.post("removeOrvo.xml", remove, origin=None,
                                      referer="http://127.0.0.1:%d/removeOrvo.xml?Id=2"
                                      % self.dir.web_port))
        # The removal runs aside: the page looks again, as its refresh does, until it is over.
        pages = [root]
        self.assertTrue(wait_until(lambda: pages[-1].find("Wait") is None or pages.append(
            self.xml(self.web.get(pages[-1].findtext("Wait"))))))
        root = pages[-1]
        self.assertEqual((root.findtext("Ok"), root.findtext("Redirect")), ("Ok", "index.xml"))
        self.assertEqual(len(self.config().find("OrvoInstances")), 1)
        # The last site is never removed.
        root = self.xml(self.web.post("removeOrvo.xml", {"Id": "1", "btn_remove": "1"}))
        self.assertEqual((root.tag, root.findtext("Number")), ("Error", "701"))

    def test_sites_groups_and_settings(self):
        self.web.login()
        refused = (
            {"OrvoId": "3", "Name": "Tres", "RpcPort": "0", "Grupo": "0"},
            {"OrvoId": "3", "Name": "Tres", "RpcPort": "5a", "Grupo": "0"},
            {"OrvoId": "3", "Name": "Tres", "RpcPort": "50003", "Grupo": ""},
            {"OrvoId": "3", "Name": "Tres", "RpcPort": "50003", "Grupo": "7"},
            {"OrvoId": "3", "Name": "../fora", "RpcPort": "50003", "Grupo": "0"},
            {"OrvoId": "3", "Name": "", "RpcPort": "50003", "Grupo": "0"},
            {"OrvoId": "1", "Name": "Tres", "RpcPort": "50003", "Grupo": "0"},
            {"OrvoId": "0", "Name": "Tres", "RpcPort": "50003", "Grupo": "0"},
        )
        for fields in refused:
            answer = self.web.post("addOrvo.xml", dict(fields, btn_add="1"))
            self.assertEqual(answer.stylesheet(), "addOrvo.xsl", fields)
            self.assertEqual(self.xml(answer).findtext("Errors"), "301", fields)
        self.assertEqual(len(self.config().find("OrvoInstances")), 2)
        root = self.page("addOrvo.xml")
        self.assertEqual((root.findtext("Id"), root.findtext("RpcPort")), ("3", "50003"))
        answer = self.web.post("addOrvo.xml", {"OrvoId": "3", "Name": "Tr\u00eas",
                                               "RpcPort": "50003", "Grupo": "1",
                                               "btn_add": "1"})
        self.assertEqual(answer.stylesheet(), "addOrvoOk.xsl")
        self.assertTrue(os.path.isdir(self.dir.path("Orvo", "I_3_Tr\u00eas")))

        # Name, port and group of a site; an empty group files it under group 0.
        answer = self.web.post("orvoConfigBasicEdit.xml", {"Id": "3", "Name": "Quatro",
                                                           "RpcPort": "50033", "Grupo": "",
                                                           "btn_save": "1"})
        root = self.xml(answer)
        self.assertEqual(root.findtext("Ok"), "Ok")
        self.assertEqual(root.findtext("Redirect"), "orvoConfigView.xml?Id=3")
        self.assertTrue(os.path.isdir(self.dir.path("Orvo", "I_3_Quatro")))
        self.assertFalse(os.path.exists(self.dir.path("Orvo", "I_3_Tr\u00eas")))
        site = [o for o in self.config().find("OrvoInstances") if o.findtext("Identity") == "3"]
        self.assertEqual([(e.tag, e.text) for e in site[0]],
                         [("Identity", "3"), ("Name", "Quatro"), ("XmlRpcPort", "50033"),
                          ("GrupoId", "0")])
        root = self.xml(self.web.post("orvoConfigBasicEdit.xml", {
            "Id": "3", "Name": "a/b", "RpcPort": "1", "Grupo": "0", "btn_save": "1"}))
        self.assertEqual(root.findtext("Errors"), "601")

        # The group shown on the index is chosen and remembered.
        answer = self.web.get("index.xml?GroupSelected=1")
        self.assertIn("GroupSelected=1", answer.cookies)
        self.assertEqual([o.findtext("Name") for o in self.xml(answer).iter("Orvo")], ["Dois"])
        root = self.page("index.xml")
        self.assertEqual([o.findtext("Name") for o in root.iter("Orvo")], ["Dois"])
        selected = [g.findtext("Nome") for g in root.iter("Grupo") if g.find("GroupSelected")
                    is not None]
        self.assertEqual(selected, ["Norte"])

        # Settings: refused when the ports are equal, stored otherwise.
        answer = self.web.post("configEdit.xml", {"RpcPort": "9000", "WebPort": "9000",
                                                  "btn_save": "1"})
        self.assertEqual(self.xml(answer).findtext("Errors"), "201")
        self.assertEqual(self.config().findtext("HttpServerPort"), str(self.dir.web_port))
        answer = self.web.post("configEdit.xml", {"RpcPort": "9001", "WebPort": "9002",
                                                  "AutoStart": "1", "btn_save": "1"})
        self.assertEqual(answer.stylesheet(), "configEditOk.xsl")
        self.assertEqual([self.config().findtext(n) for n in
                          ("XmlRpcPort", "HttpServerPort", "AutoStartOrvo")],
                         ["9001", "9002", "TRUE"])

        # Groups.
        def group(path, fields):
            return self.xml(self.web.post(path, dict(fields, **{
                "btn_save" if path == "groupEdit.xml" else "btn_remove": "1"})))
        self.assertEqual(group("groupEdit.xml", {"Nome": "Sul"}).findtext("Ok"), "Ok")
        root = group("groupEdit.xml", {"Nome": "Sul"})
        self.assertEqual((root.findtext("Errors"), root.findtext("EditName")), ("1", "Sul"))
        self.assertEqual(group("groupEdit.xml", {"Id": "2", "Nome": "Leste"}).findtext("Ok"), "Ok")
        self.assertEqual(group("groupEdit.xml", {"Id": "2", "Nome": "Norte"}).findtext("Errors"),
                         "1")
        self.assertEqual(group("groupRemove.xml", {"Id": "1"}).findtext("Errors"), "100")
        self.assertEqual(group("groupRemove.xml", {"Id": "9"}).findtext("Errors"), "200")
        self.assertEqual(group("groupRemove.xml", {"Id": "2"}).findtext("Ok"), "Ok")
        self.assertEqual(group("groupRemove.xml", {}).findtext("Number"), "1001")
        # Without a group: the groups' list, where a removal begins.
        root = self.page("groupRemove.xml")
        self.assertEqual((root.tag, root.findtext("Url")), ("Redirect", "groupsView.xml"))
        self.assertEqual(self.page("groupEdit.xml?EditId=1").findtext("Number"), "1001")
        self.assertEqual([g.findtext("Name") for g in self.config().find("Grupos")],
                         ["Principal", "Norte"])

        # The password form: nothing given changes nothing; a new one ends the session.
        root = self.xml(self.web.post("changePassword.xml", {"btn_save": "1"}))
        self.assertEqual(root.findtext("Ok"), "1")
        root = self.xml(self.web.post("changePassword.xml", {"btn_save": "1",
                                                             "Password": "nova"}))
        self.assertEqual(root.findtext("Ok"), "2")
        self.assertEqual(self.config().findtext("PasswordEncrypted"),
                         hashlib.sha1(b"nova").hexdigest().upper())
        self.assertFalse(self.web.get("index.xml").is_xml())

    def test_pages_of_a_running_console(self):
        self.web.login()
        root = self.xml(self.web.post("startOrvo.xml", {"Id": "1", "btn_start": "1"}))
        self.assertEqual(root.findtext("Redirect"), "index.xml")
        self.assertTrue(wait_until(lambda: self.web.get("orvoStates.html").text ==
                                   "1,HALF;2,OFF"), self.web.get("orvoStates.html").text)
        self.assertEqual(self.web.get("orvoStates.html").type, "text/plain; charset=ISO-8859-1")
        self.assertEqual(self.web.get("orvoState.html?RpcPort=%d" % self.ports[1]).text, "HALF")
        self.assertEqual(self.web.get("orvoState.html?RpcPort=%d" % self.ports[2]).text, "OFF")
        self.assertEqual(self.web.get("orvoState.html?RpcPort=22").text, "OFF")
        self.assertEqual(self.web.get("orvoState.html").text, "OFF")
        self.assertRegex(self.web.get("serialPorts.html").text, r"^(COM\d+)?(;COM\d+)*$")

        answer = self.web.get("orvoConfigView.xml?Id=1&TableSelected=2&Reset=1")
        root = self.xml(answer)
        self.assertEqual([root.findtext(n) for n in ("Reset", "State", "Error", "VisibleTable")],
                         ["1", "HALF", "0", "2"])
        self.assertEqual(root.findtext("Basic/NomeGrupo"), "Principal")
        self.assertEqual([root.findtext("Com/EthernetSerial/" + n) for n in
                          ("Enabled", "Port", "EnderecoIp", "Log", "LogHdlc")],
                         ["TRUE", "3000", "192.0.2.10", "FALSE", "FALSE"])
        self.assertEqual([root.findtext("Com/Serial/" + n) for n in ("Enabled", "Port")],
                         ["FALSE", "COM1"])
        self.assertEqual([(a.tag, a.findtext("Port"), a.findtext("PortId"))
                          for a in root.find("Aplicacoes")],
                         [("Prog", "51000", "portProg"), ("Csta", "7000", "portCsta"),
                          ("Bil", "52000", "portBil"), ("E1", "53000", "portE1"),
                          ("Man", "54000", "portGer"), ("Roxa", "55000", "portRoxa"),
                          ("Tracer", "56000", "portTracer")])
        shown = self.web.visible(self.web.render(answer))
        self.assertIn("192.0.2.10", shown)
        self.assertIn("Remote Tracer 56000", shown)

        # Application ports: all of them, then a form that lacks one.
        ports = {"portProg": "51001", "portCsta": "7001", "portBil": "52001", "portE1": "53001",
                 "portMan": "54001", "portRoxa": "55001", "portTracer": "56001"}
        root = self.xml(self.web.post("orvoConfigAppEdit.xml", dict(ports, Id="1",
                                                                    btn_save="1")))
        self.assertEqual((root.findtext("Ok"), root.findtext("Redirect")),
                         ("Ok", "orvoConfigView.xml?Id=1"), ET.tostring(root))
        self.assertEqual(self.page("orvoConfigView.xml?Id=1").findtext("Aplicacoes/Man/Port"),
                         "54001")
        calls_before = len(self.dir.calls())
        partial = dict(ports, portProg="51002")
        del partial["portCsta"]
        root = self.xml(self.web.post("orvoConfigAppEdit.xml", dict(partial, Id="1",
                                                                    btn_save="1")))
        self.assertEqual(root.findtext("Errors"), "601")
        self.assertEqual((root.findtext("ErrorField"), root.findtext("ErrorText")),
                         ("portCsta", "CSTA: a porta n\u00e3o foi informada; este e os seguintes "
                          "n\u00e3o foram gravados."))
        setters = [(c["method"], c["params"]) for c in self.dir.calls()[calls_before:]
                   if c["method"].startswith("Set")]
        self.assertEqual(setters, [("SetProgPort", [51002])])

        # Ports that do not fit are refused before anything is sent to the console.
        calls_before = len(self.dir.calls())
        for fields, field, piece in (
                (dict(ports, portCsta="99999"), "portCsta", "de 1 a 65535"),
                (dict(ports, portTracer="0"), "portTracer", "de 1 a 65535"),
                (dict(ports, portBil="51001"), "portBil", "porta de Programador"),
                (dict(ports, portE1=str(self.ports[2])), "portE1", 'site 2 "Dois"')):
            root = self.xml(self.web.post("orvoConfigAppEdit.xml", dict(fields, Id="1",
                                                                        btn_save="1")))
            self.assertEqual((root.findtext("Errors"), root.findtext("ErrorField")),
                             ("601", field), fields)
            self.assertIn(piece, root.findtext("ErrorText"))
            self.assertEqual([a.findtext("Port") for a in root.find("Aplicacoes")],
                             [fields[k] for k in ("portProg", "portCsta", "portBil", "portE1",
                                                  "portMan", "portRoxa", "portTracer")])
        # Every value that does not fit is said at once, the first field named: two ports,
        # and on the link form the exchange's port and address, with the serial port that this
        # machine (which has none here) lacks.
        root = self.xml(self.web.post("orvoConfigAppEdit.xml", dict(
            ports, portCsta="99999", portE1="0", Id="1", btn_save="1")))
        self.assertEqual(root.findtext("ErrorField"), "portCsta")
        self.assertIn("CSTA: informe", root.findtext("ErrorText"))
        self.assertIn("Monitor de E1: informe", root.findtext("ErrorText"))
        root = self.xml(self.web.post("orvoConfigComEdit.xml", {
            "Id": "1", "PortSerial": "COM3", "Ip": "not a host!", "Porta": "70000",
            "btn_save": "1"}))
        self.assertEqual((root.findtext("Errors"), root.findtext("ErrorField")), ("601", "Porta"))
        said = root.findtext("ErrorText")
        for piece in ("Porta da central: informe", 'Endere\u00e7o IP: "not a host!" n\u00e3o '
                      "\u00e9 um endere\u00e7o IPv4 nem um nome de host",
                      'Porta serial: a porta "COM3" n\u00e3o existe nesta m\u00e1quina'):
            self.assertIn(piece, said)
        for fields, field in (({"Porta": "70000", "Ip": "198.51.100.7"}, "Porta"),
                              ({"Porta": "3001", "Ip": "h&#321;"}, "Ip"),
                              ({"Porta": "3001", "Ip": "999.1.1.1"}, "Ip")):
            root = self.xml(self.web.post("orvoConfigComEdit.xml", dict(
                fields, Id="1", PortSerial="COM3", ComEnabled="Serial", btn_save="1")))
            self.assertEqual((root.findtext("Errors"), root.findtext("ErrorField")),
                             ("601", field), fields)
            self.assertEqual(root.findtext("Com/EthernetSerial/Port"), fields["Porta"])
        self.assertEqual([c["method"] for c in self.dir.calls()[calls_before:]
                          if c["method"].startswith("Set")], [])

        # The link settings, in their order; the serial speed is always 57600.
        calls_before = len(self.dir.calls())
        root = self.xml(self.web.post("orvoConfigComEdit.xml", {
            "Id": "1", "PortSerial": "COM3", "Ip": "198.51.100.7", "Porta": "3001",
            "LogEthernet": "1", "LogSerialHdlc": "1", "ComEnabled": "Serial", "btn_save": "1"}))
        self.assertEqual(root.findtext("Ok"), "Ok")
        setters = [(c["method"], c["params"]) for c in self.dir.calls()[calls_before:]
                   if c["method"].startswith("Set")]
        self.assertEqual(setters, [
            ("SetSerialConectionPort", ["COM3", 57600]),
            ("SetEthernetConectionIp", ["198.51.100.7", 3001]),
            ("SetEthernetConectionTrace", [1]), ("SetEthernetConectionTraceHdlc", [0]),
            ("SetSerialConectionTrace", [0]), ("SetSerialConectionTraceHdlc", [1]),
            ("SetEthernetConectionServerEnabled", [0]), ("SetSerialConectionServerEnabled", [1])])
        root = self.xml(self.web.post("orvoConfigComEdit.xml", {
            "Id": "1", "PortSerial": "COM3", "Ip": "198.51.100.7", "Porta": "0",
            "btn_save": "1"}))
        self.assertEqual(root.findtext("Errors"), "601")

        # The console's version came with the probe at the manager's start.
        self.assertEqual(self.page("info.xml").findtext("VConsole"), "9.9.9")

        # "Parar" on a site whose console does not run says that nothing was done.
        answer = self.web.post("stopOrvo.xml", {"Id": "2", "btn_stop": "1"})
        self.assertIsNone(self.xml(answer).find("Redirect"))
        shown = self.web.visible(self.web.render(answer))
        self.assertIn("Nenhum console respondeu na porta %d" % self.ports[2], shown)
        self.assertNotIn("Pedido enviado", shown)

        pid = [l["pid"] for l in self.dir.launches() if "version" not in l["options"]][0]
        answer = self.web.post("stopOrvo.xml", {"Id": "1", "btn_stop": "1"})
        self.assertEqual(self.xml(answer).findtext("Redirect"), "index.xml")
        self.assertIn("Pedido enviado", self.web.visible(self.web.render(answer)))
        self.assertTrue(wait_until(lambda: not os.path.exists("/proc/%d/cmdline" % pid) or
                                   open("/proc/%d/stat" % pid).read().split(") ")[1][0] == "Z"))

        # Starting every site of every group (an empty group).
        answer = self.web.post("startOrvos.xml", {"Grupo": "", "btn_start": "1"})
        self.assertEqual(answer.stylesheet(), "startOrvosOk.xsl")
        self.assertTrue(wait_until(lambda: self.web.get("orvoStates.html").text ==
                                   "1,HALF;2,HALF"))
        answer = self.web.post("stopOrvos.xml", {"Grupo": "1", "btn_stop": "1"})
        self.assertEqual(answer.stylesheet(), "stopOrvosOk.xsl")
        self.assertTrue(wait_until(lambda: self.web.get("orvoStates.html").text ==
                                   "1,HALF;2,OFF"))

    def test_reset_server_stops_the_manager(self):
        self.web.login()
        root = self.xml(self.web.post("resetServer.xml", {"btn_stop": "1"}))
        self.assertEqual((root.tag, root.findtext("Ok")), ("reset", "1"))
        self.assertEqual(self.manager.wait(30), 0)
        self.assertTrue(self.manager.wait_line("WebServer parou", 1), self.manager.lines)


class WebLoginBudgetTest(unittest.TestCase):
    """The budget of wrong passwords a minute across addresses is the manager's setting."""

    def setUp(self):
        self.dir = ManagerDir()
        self.addCleanup(self.dir.cleanup)
        self.dir.write_config(groups=((0, "Principal"),), sites=())
        self.manager = Manager(self.dir, env=dict(os.environ, ORVO_WEB_LOGIN_BUDGET="2"))
        self.addCleanup(self.manager.kill)
        self.assertTrue(self.manager.wait_line("Init:Finalizado"), self.manager.lines)

    def client(self, source):
        return WebClient(self.dir.web_port, self.dir.path("PagesXsl"), source=source)

    def test_past_the_set_budget_only_addresses_that_logged_in_are_checked(self):
        known = self.client("127.0.0.2")
        self.assertTrue(wait_until(lambda: self._logs_in(known)), "the web port opens")
        # Two addresses, one wrong password each: neither is held, but the budget of 2 is spent.
        for source in ("127.0.0.3", "127.0.0.4"):
            self.assertIn(INVALID, self.client(source).login("errada").text, source)
        # A new address is refused unchecked, even with the right password; the page says for
        # how long and the log names the budget.
        answer = self.client("127.0.0.5").login()
        self.assertNotIn(INVALID, answer.text)
        self.assertTrue(HELD_OFF.search(answer.text), answer.text)
        self.assertEqual(answer.cookies, [])
        piece = "recusada sem verificar (limite: or\u00e7amento de 2 senhas erradas por minuto"
        self.assertTrue(self.manager.wait_line(piece), self.manager.lines[-5:])
        # The address that logged in before is still checked.
        self.assertIn(INVALID, self.client("127.0.0.2").login("errada").text)
        self.assertEqual(self.client("127.0.0.2").login().text, REFRESH)

    def _logs_in(self, web):
        try:
            return web.login().text == REFRESH
        except OSError:
            return False


if __name__ == "__main__":
    unittest.main()
