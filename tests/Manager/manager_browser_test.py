"""An administrator in headless Chromium with the browser's XSLT turned off logs in, goes through
every page and form of the web console (sites with their states and their refresh, a site's view
and its three edit pages, adding, removing, starting and stopping sites, starting and stopping
all, groups, settings, password typed twice, help, about, stopping the manager), sees forms that
do not fit refused with the field named and the typed values kept, a long site name that widens
no page, and is not fooled by another site's form. The server renders every page, so a browser with its XSLT on gets the same HTML; only the
raw XML document differs, which such a browser renders itself (manager_console_pages_test). The
test reads the DOM the browser built."""

import http.server
import json
import os
import threading
import unittest
import xml.etree.ElementTree as ET
import xmlrpc.client

import chromium
from managerproc import Manager, ManagerDir, free_port, wait_until
from webclient import PASSWORD


class HostilePage(http.server.BaseHTTPRequestHandler):
    """Another site on this machine whose page posts a form to the manager by itself."""
    target = ""

    def do_GET(self):
        body = ("<html><body><form id='f' method='post' action='%s/removeOrvo.xml'>"
                "<input name='Id' value='1'><input name='btn_remove' value='1'></form>"
                "<script>document.getElementById('f').submit()</script></body></html>"
                % self.target).encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


class BrowserSession:
    """A manager of two sites and a browser; the subclasses choose the browser's XSLT."""
    flags = ()
    browser_xslt = True

    def setUp(self):
        self.dir = ManagerDir()
        self.addCleanup(self.dir.cleanup)
        self.ports = {1: free_port(), 2: free_port(), 3: free_port(), 4: free_port()}
        self.dir.write_config(groups=((0, "Principal"), (1, "Norte")),
                              sites=((1, "Matriz", self.ports[1], 0),
                                     (2, "Filial", self.ports[2], 0)))
        self.manager = Manager(self.dir)
        self.addCleanup(self.manager.kill)
        # The browser starts while the manager does.
        self.browser = chromium.Browser(self.flags)
        self.addCleanup(self.browser.close)
        self.assertTrue(self.manager.wait_line("Init:Finalizado"), self.manager.lines)
        self.base = "http://127.0.0.1:%d/" % self.dir.web_port

    def config(self):
        return ET.parse(self.dir.path("OrvoMultiSiteConfig.xml")).getroot()

    def site_names(self):
        return [o.findtext("Name") for o in self.config().iter("Orvo")]

    def starts(self):
        """Consoles started (version probes aside)."""
        return len([l for l in self.dir.launches() if "version" not in l["options"]])

    def js(self, expression):
        return self.browser.evaluate(expression)

    def value(self, ident):
        return self.js("document.getElementById(%s).value" % json.dumps(ident))

    def fill(self, values):
        for ident, value in values.items():
            self.js("document.getElementById(%s).value = %s; true"
                    % (json.dumps(ident), json.dumps(value)))

    def click(self, ident):
        # The page is marked, so that waiting for the next page does not take this one.
        self.js("window.orvoLeft = true; document.getElementById(%s).click(); true"
                % json.dumps(ident))

    def shows(self, text, timeout=30):
        return self.browser.wait_for("document.body && document.body.innerText.includes(%s)"
                                     % json.dumps(text), timeout)

    def has(self, ident, timeout=30):
        return self.browser.wait_for("!!document.getElementById(%s)" % json.dumps(ident),
                                     timeout)

    def at(self, path, ident, timeout=30):
        """Waits until the page at path (pathname) has the element."""
        return self.browser.wait_for("location.pathname === %s && document.readyState === "
                                     "'complete' && !window.orvoLeft && "
                                     "!!document.getElementById(%s)"
                                     % (json.dumps("/" + path), json.dumps(ident)), timeout)

    def open(self, path, ident):
        self.browser.call("Page.navigate", session=True, url=self.base + path)
        self.assertTrue(self.at(path.split("?")[0], ident), (path, self.browser.text()))
        # The server sent HTML, whatever the browser can do with XML.
        self.assertEqual(self.js("document.contentType"), "text/html", path)

    def shows_xml_as_the_browser_can(self):
        """The XML document itself is shown raw, or rendered, as the browser's XSLT is off or
        on."""
        self.assertTrue(self.browser.open(self.base + "index.xml?xml=1"))
        self.assertEqual(bool(self.js("!!document.getElementById('sites')")),
                         self.browser_xslt, "the browser's XSLT is as the test says")


@unittest.skipUnless(chromium.available(), "chromium is not installed")
class WithoutBrowserXsltTest(BrowserSession, unittest.TestCase):
    flags = ("--disable-features=XSLT",)
    browser_xslt = False

    def test_an_administrator_goes_through_every_page(self):
        b = self.browser
        # The browser's own XSLT is off or on as the test says: the XML document itself is
        # shown raw, or rendered.
        self.assertTrue(wait_until(lambda: b.open(self.base + "login.html")))
        self.assertTrue(self.has("Password"))

        # Login: a wrong password, then the right one.
        self.fill({"Password": "errada"})
        self.click("btnPassword")
        self.assertTrue(self.shows("Senha Inválida."), b.text())
        self.fill({"Password": PASSWORD})
        self.click("btnPassword")
        self.assertTrue(self.at("index.xml", "sites"), b.text())
        self.assertEqual(self.js("document.contentType"), "text/html")
        self.assertEqual(self.js("[...document.querySelectorAll('#sites a.site')]"
                                 ".map(a => a.innerText)"), ["Matriz", "Filial"])
        self.assertEqual(self.js("document.getElementById('state-1').innerText"), "Parado")
        for image, alt in (("edit.png", "Editar"), ("trash.png", "Remover")):
            self.assertTrue(b.wait_for(
                "[...document.querySelectorAll('img[src=\"img/%s\"]')].every("
                "i => i.complete && i.naturalWidth === 16 && i.alt === %s)"
                % (image, json.dumps(alt))), image)

        self.shows_xml_as_the_browser_can()

        # Adding a site: values that do not fit are refused with the field named and the form
        # keeps what was typed; then the site is added.
        self.open("addOrvo.xml", "btn_add")
        self.assertEqual(self.value("OrvoId"), "3")
        self.fill({"Name": "Loja S\u00e3o Jo\u00e3o", "RpcPort": "99999"})
        self.click("btn_add")
        self.assertTrue(self.at("addOrvo.xml", "Errors"), b.text())
        self.assertIn("Porta XML-RPC do console", self.js(
            "document.getElementById('Errors').innerText"))
        self.assertEqual([self.value(f) for f in ("OrvoId", "Name", "RpcPort")],
                         ["3", "Loja S\u00e3o Jo\u00e3o", "99999"])
        self.fill({"RpcPort": str(self.ports[1])})
        self.click("btn_add")
        self.assertTrue(self.at("addOrvo.xml", "Errors"), b.text())
        self.assertIn('site 1 "Matriz"', self.js("document.getElementById('Errors').innerText"))
        self.fill({"Name": "\u0141\u00f3d\u017a", "RpcPort": str(self.ports[3])})
        self.click("btn_add")
        self.assertTrue(self.at("addOrvo.xml", "Errors"), b.text())
        self.assertIn("ISO-8859-1", self.js("document.getElementById('Errors').innerText"))
        self.assertEqual(self.value("Name"), "\u0141\u00f3d\u017a", "the name as typed")
        self.assertEqual(self.site_names(), ["Matriz", "Filial"])
        self.fill({"Name": "   "})
        self.click("btn_add")
        self.assertTrue(self.at("addOrvo.xml", "Errors"), b.text())
        self.assertIn("vis\u00edvel", self.js("document.getElementById('Errors').innerText"))
        self.fill({"Name": "Loja S\u00e3o Jo\u00e3o"})
        self.click("btn_add")
        self.assertTrue(self.shows("O site foi adicionado."), b.text())
        self.assertIn("Loja S\u00e3o Jo\u00e3o", self.site_names())
        self.assertTrue(os.path.isdir(self.dir.path("Orvo", "I_3_Loja S\u00e3o Jo\u00e3o")))

        # Start it; its state on the index follows by itself.
        self.open("startOrvo.xml?Id=3", "btn_start")
        self.click("btn_start")
        self.assertTrue(self.at("index.xml", "state-3"), b.text())
        self.assertTrue(b.wait_for("document.getElementById('state-3').innerText === "
                                   "'Sem central'",
                                   40), b.text())
        self.assertTrue(self.js("document.getElementById('icon-3').src.endsWith("
                                "'img/pabxOff.png')"))

        # The site's view and its three edit pages.
        self.open("orvoConfigView.xml?Id=3", "Aplicacoes")
        self.assertEqual(self.js("document.getElementById('State').innerText"), "Sem central")
        self.assertEqual(self.js("document.getElementById('portProg').innerText"), "51000")

        self.open("orvoConfigAppEdit.xml?Id=3", "btn_save")
        self.assertEqual(self.value("portMan"), "54000")
        self.fill({"portCsta": "99999"})
        self.click("btn_save")
        self.assertTrue(self.at("orvoConfigAppEdit.xml", "Errors"), b.text())
        self.assertIn("CSTA", self.js("document.getElementById('Errors').innerText"))
        self.assertEqual(self.value("portCsta"), "99999")
        self.assertNotIn("SetCstaPort", [c["method"] for c in self.dir.calls()])
        self.fill({"portCsta": "7003"})
        self.click("btn_save")
        self.assertTrue(self.at("orvoConfigView.xml", "portCsta"), b.text())
        self.assertEqual(self.js("document.getElementById('portCsta').innerText"), "7003")
        self.assertIn({"id": 3, "method": "SetCstaPort", "params": [7003]}, self.dir.calls())

        self.open("orvoConfigComEdit.xml?Id=3", "btn_save")
        self.fill({"Porta": "70000"})
        self.click("btn_save")
        self.assertTrue(self.at("orvoConfigComEdit.xml", "Errors"), b.text())
        self.assertEqual(self.value("Porta"), "70000")
        self.fill({"Porta": "3003", "Ip": "198.51.100.9"})
        self.click("btn_save")
        self.assertTrue(self.at("orvoConfigView.xml", "Com"), b.text())
        self.assertIn({"id": 3, "method": "SetEthernetConectionIp",
                       "params": ["198.51.100.9", 3003]}, self.dir.calls())

        self.open("orvoConfigBasicEdit.xml?Id=3", "btn_save")
        self.assertEqual(self.value("Name"), "Loja S\u00e3o Jo\u00e3o")
        self.fill({"Name": "Loja Centro", "RpcPort": str(self.ports[2])})
        self.click("btn_save")
        self.assertTrue(self.at("orvoConfigBasicEdit.xml", "Errors"), b.text())
        self.assertIn('site 2 "Filial"', self.js("document.getElementById('Errors').innerText"))
        self.assertEqual([self.value("Name"), self.value("RpcPort")],
                         ["Loja Centro", str(self.ports[2])])
        self.assertEqual(self.js("document.querySelector('h1').innerText"),
                         "Dados b\u00e1sicos do site Loja S\u00e3o Jo\u00e3o", "the stored name")
        # While its console runs, the site keeps its port and name: the page says why.
        self.fill({"RpcPort": str(self.ports[4])})
        self.click("btn_save")
        self.assertTrue(self.at("orvoConfigBasicEdit.xml", "Errors"), b.text())
        self.assertIn("rodando na porta %d" % self.ports[3],
                      self.js("document.getElementById('Errors').innerText"))
        self.assertNotIn("Loja Centro", self.site_names())

        # Stop it from its own page; then the change is taken, and its directory follows.
        self.open("stopOrvo.xml?Id=3", "btn_stop")
        self.click("btn_stop")
        self.assertTrue(self.at("index.xml", "sites"), b.text())
        self.assertTrue(b.wait_for("document.getElementById('state-3').innerText === 'Parado'",
                                   40), b.text())
        self.open("orvoConfigBasicEdit.xml?Id=3", "btn_save")
        self.fill({"Name": "Loja Centro", "RpcPort": str(self.ports[4])})
        self.js("document.getElementById('Grupo').value = '1'; true")
        self.click("btn_save")
        self.assertTrue(self.at("orvoConfigView.xml", "State"), b.text())
        self.assertIn("Loja Centro", self.site_names())
        self.assertTrue(os.path.isdir(self.dir.path("Orvo", "I_3_Loja Centro")))

        # Groups: add one, then refuse a name the system cannot carry.
        self.open("groupsView.xml", "btn_add_group")
        self.fill({"NovoNome": "Regional Sul"})
        self.click("btn_add_group")
        self.assertTrue(b.wait_for("location.pathname === '/groupsView.xml' && "
                                   "document.body.innerText.includes('Regional Sul')"), b.text())
        self.fill({"NovoNome": "Grupo \u260e"})
        self.click("btn_add_group")
        self.assertTrue(self.at("groupEdit.xml", "Errors"), b.text())
        self.assertIn("ISO-8859-1", self.js("document.getElementById('Errors').innerText"))
        self.assertEqual(self.value("Nome"), "Grupo \u260e")
        self.assertEqual([g.findtext("Name") for g in self.config().iter("Grupo")],
                         ["Principal", "Norte", "Regional Sul"])
        # A name of 200 characters, typed in whole: kept whole, and the list's headings stay on
        # one line beside it.
        long_name = "Regional" + "W" * 192
        self.open("groupsView.xml", "btn_add_group")
        self.fill({"NovoNome": long_name})
        self.click("btn_add_group")
        self.assertTrue(b.wait_for("location.pathname === '/groupsView.xml' && "
                                   "document.body.innerText.includes('RegionalWWW')"), b.text())
        self.assertIn(long_name, [g.findtext("Name") for g in self.config().iter("Grupo")])
        self.assertEqual(self.js(
            "[...document.querySelectorAll('th')].filter(t => t.innerText.trim() === 'Id')"
            ".map(t => { const r = document.createRange(); r.selectNodeContents(t); "
            "return r.getClientRects().length; })"), [1])

        # The index of another group, chosen on the page.
        self.open("index.xml", "GroupSelected")
        self.js("var s = document.getElementById('GroupSelected'); s.value = '1'; "
                "s.dispatchEvent(new Event('change')); true")
        self.assertTrue(b.wait_for("location.search === '?GroupSelected=1' && "
                                   "!!document.getElementById('site-3')"), b.text())

        # Remove a site.
        self.open("removeOrvo.xml?Id=2", "btn_remove")
        self.click("btn_remove")
        # "Site removido." stands until the page's refresh goes back to the list.
        self.assertTrue(self.at("index.xml", "sites"), b.text())
        self.assertTrue(wait_until(lambda: "Filial" not in self.site_names()))

        # Start and stop all.
        before = self.starts()
        self.open("startOrvos.xml", "btn_start")
        self.click("btn_start")
        self.assertTrue(self.at("startOrvos.xml", "Ok"), b.text())
        self.assertTrue(wait_until(lambda: self.starts() >= before + 2, 40), self.dir.launches())
        self.open("stopOrvos.xml", "btn_stop")
        self.click("btn_stop")
        self.assertTrue(self.at("stopOrvos.xml", "Ok"), b.text())

        # Another site's page posts the removal form through this logged-in browser: refused.
        HostilePage.target = self.base.rstrip("/")
        hostile = http.server.ThreadingHTTPServer(("127.0.0.1", 0), HostilePage)
        threading.Thread(target=hostile.serve_forever, args=(0.05,), daemon=True).start()
        try:
            evil = "http://127.0.0.1:%d/" % hostile.server_address[1]
            b.call("Page.navigate", session=True, url=evil)
            self.assertTrue(b.wait_for("location.pathname === '/removeOrvo.xml' && "
                                       "document.readyState === 'complete'"), b.text())
        finally:
            hostile.shutdown()
            hostile.server_close()
        self.assertIn("Matriz", self.site_names())

        # Settings: a port that does not fit, then one that does.
        self.open("configView.xml", "WebPort")
        self.open("configEdit.xml", "btn_save")
        self.fill({"WebPort": "99999"})
        self.click("btn_save")
        self.assertTrue(self.at("configEdit.xml", "Errors"), b.text())
        self.assertIn("Porta do console web", self.js(
            "document.getElementById('Errors').innerText"))
        self.assertEqual(self.value("WebPort"), "99999")
        self.assertEqual(self.config().findtext("HttpServerPort"), str(self.dir.web_port))
        self.fill({"WebPort": str(self.dir.web_port)})
        self.click("AutoStart")
        self.click("btn_save")
        self.assertTrue(self.shows("A configura\u00e7\u00e3o foi gravada."), b.text())
        self.assertEqual(self.config().findtext("AutoStartOrvo"), "TRUE")

        # Help and about.
        self.open("info.xml", "VMultiSite")
        self.assertTrue(b.open(self.base + "ajuda.html"))
        self.assertTrue(self.shows("Ajuda"), b.text())

        # A long name (200 characters, which XML-RPC takes) widens no page: the sites list cuts
        # it and gives it whole in the link's title, a site's page wraps it.
        name = "L" * 190 + " Filial 10"
        rpc = xmlrpc.client.ServerProxy("http://127.0.0.1:%d/RPC2" % self.dir.rpc_port)
        self.assertIs(rpc.AddOrvo(9, free_port(), name), True)
        for path, ident in (("index.xml?GroupSelected=0", "site-9"),
                            ("orvoConfigView.xml?Id=9", "Name"),
                            ("orvoConfigBasicEdit.xml?Id=9", "btn_save")):
            self.open(path, ident)
            self.assertTrue(self.js("document.documentElement.scrollWidth <= window.innerWidth"),
                            (path, self.js("document.documentElement.scrollWidth")))
        self.open("index.xml?GroupSelected=0", "site-9")
        self.assertEqual(self.js("document.querySelector('#site-9 a.site').title"), name)
        # The site's page wraps the name and keeps every label of its table on one line of the
        # height of a short one ("Identificador", "Processo" unbroken).
        self.open("orvoConfigView.xml?Id=9", "Name")
        heights = self.js("JSON.stringify(Array.from(document.querySelectorAll("
                          "'table.form td:first-child')).map(function (td) {"
                          "  return [td.innerText, td.getBoundingClientRect().height,"
                          "          td.scrollWidth <= td.clientWidth]; }))")
        rows = json.loads(heights)
        single = min(h for _, h, _ in rows)
        for label, height, fits in rows:
            if label == "Nome":
                continue
            self.assertLessEqual(height, single + 1, (label, rows))
            self.assertTrue(fits, (label, rows))
        self.assertGreater(self.js("document.getElementById('Name').getBoundingClientRect()"
                                   ".height"), single + 1, "the name itself wraps")

        # The new password is typed twice. Empty, two different entries, or longer than the
        # login takes (typed whole: the field cuts nothing) change nothing, and the page says
        # why; the same password twice ends the session.
        self.open("changePassword.xml", "btn_save")
        self.assertIn("de 1 a 30 caracteres", self.js("document.getElementById('Limit').innerText"))
        digest = self.config().findtext("PasswordEncrypted")
        self.click("btn_save")
        self.assertTrue(self.at("changePassword.xml", "Errors"), b.text())
        self.assertIn("informe uma senha", self.js("document.getElementById('Errors').innerText"))
        for typed, said in (({"Password": "nova senha", "PasswordAgain": "nova sneha"},
                             "diferentes"),
                            ({"Password": "z" * 31, "PasswordAgain": "z" * 31},
                             "no m\u00e1ximo 30 caracteres")):
            for ident, text in typed.items():
                self.js("document.getElementById(%s).focus(); true" % json.dumps(ident))
                b.call("Input.insertText", session=True, text=text)
            self.assertEqual(self.value("Password"), typed["Password"])
            self.click("btn_save")
            self.assertTrue(self.at("changePassword.xml", "Errors"), b.text())
            self.assertIn(said, self.js("document.getElementById('Errors').innerText"))
            self.assertEqual(self.config().findtext("PasswordEncrypted"), digest)
        self.fill({"Password": "nova senha", "PasswordAgain": "nova senha"})
        self.click("btn_save")
        self.assertTrue(self.shows("Senha alterada."), b.text())
        self.assertTrue(b.open(self.base + "index.xml"))
        self.assertTrue(self.has("Password"), b.text())
        self.fill({"Password": "nova senha"})
        self.click("btnPassword")
        self.assertTrue(self.at("index.xml", "sites"), b.text())

        # Stopping the manager.
        self.open("resetServer.xml", "btn_stop")
        self.click("btn_stop")
        self.assertTrue(self.shows("O gerenciador est\u00e1 parando."), b.text())
        self.assertEqual(self.manager.wait(30), 0)


if __name__ == "__main__":
    unittest.main()
