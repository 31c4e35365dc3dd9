"""An administrator in headless Chromium: logs in, adds a site, starts its (stand-in) console and
watches its state change, changes its application ports, adds a group, is not fooled by another
site's form, and changes the password; the pages are rendered by the browser's own XSLT."""

import http.server
import json
import os
import threading
import unittest
import xml.etree.ElementTree as ET

import chromium
from managerproc import Manager, ManagerDir, free_port, wait_until
from webclient import PASSWORD


class HostilePage(http.server.BaseHTTPRequestHandler):
    """Another site on this machine whose page posts a form to the manager by itself."""
    target = ""

    def do_GET(self):
        body = ("<html><body><form id='f' method='post' action='%s/removeOrvo.xml'>"
                "<input name='Id' value='2'><input name='btn_remove' value='1'></form>"
                "<script>document.getElementById('f').submit()</script></body></html>"
                % self.target).encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


@unittest.skipUnless(chromium.available(), "chromium is not installed")
class BrowserTest(unittest.TestCase):
    def setUp(self):
        self.dir = ManagerDir()
        self.addCleanup(self.dir.cleanup)
        self.ports = {1: free_port(), 2: free_port(), 3: free_port()}
        self.dir.write_config(sites=((1, "Matriz", self.ports[1], 0),
                                     (2, "Filial", self.ports[2], 0)))
        self.manager = Manager(self.dir)
        self.addCleanup(self.manager.kill)
        self.assertTrue(self.manager.wait_line("Init:Finalizado"), self.manager.lines)
        self.base = "http://127.0.0.1:%d/" % self.dir.web_port
        self.browser = chromium.Browser()
        self.addCleanup(self.browser.close)

    def config(self):
        return ET.parse(self.dir.path("OrvoMultiSiteConfig.xml")).getroot()

    def fill(self, values):
        for ident, value in values.items():
            self.browser.evaluate("document.getElementById(%s).value = %s; true"
                                  % (json.dumps(ident), json.dumps(value)))

    def click(self, ident):
        self.browser.evaluate("document.getElementById(%s).click(); true" % json.dumps(ident))

    def shows(self, text, timeout=30):
        return self.browser.wait_for("document.body && document.body.innerText.includes(%s)"
                                     % json.dumps(text), timeout)

    def test_an_administrator_manages_a_site(self):
        b = self.browser
        self.assertTrue(wait_until(lambda: b.open(self.base + "index.xml")))
        self.assertTrue(b.wait_for("!!document.getElementById('Password')"))
        self.fill({"Password": "errada"})
        self.click("btnPassword")
        self.assertTrue(self.shows("Senha Inválida."), b.text())
        self.fill({"Password": PASSWORD})
        self.click("btnPassword")
        self.assertTrue(b.wait_for("!!document.getElementById('sites')"), b.text())
        self.assertTrue(self.shows("Matriz"))

        # A new site.
        self.click("menuAdd")
        self.assertTrue(b.wait_for("!!document.getElementById('btn_add')"))
        self.assertEqual(b.evaluate("document.getElementById('OrvoId').value"), "3")
        # The browser sends the form in the page's charset; the name arrives as it was typed.
        self.fill({"Name": "Loja S\u00e3o Jo\u00e3o", "RpcPort": str(self.ports[3])})
        self.click("btn_add")
        self.assertTrue(self.shows("O site foi adicionado."), b.text())
        self.assertIn("Loja S\u00e3o Jo\u00e3o",
                      [o.findtext("Name") for o in self.config().iter("Orvo")])
        self.assertTrue(os.path.isdir(self.dir.path("Orvo", "I_3_Loja S\u00e3o Jo\u00e3o")))
        self.assertTrue(b.open(self.base + "index.xml"))
        self.assertTrue(self.shows("Loja S\u00e3o Jo\u00e3o"), b.text())

        # Start it; its state on the index follows by itself.
        self.assertTrue(b.open(self.base + "startOrvo.xml?Id=3"))
        self.click("btn_start")
        self.assertTrue(b.wait_for("location.pathname === '/index.xml' && "
                                   "!!document.getElementById('state-3')"), b.text())
        self.assertTrue(b.wait_for("document.getElementById('state-3').innerText === 'HALF'",
                                   40), b.text())
        self.assertTrue(b.evaluate("document.getElementById('icon-3').src.endsWith("
                                   "'img/pabxOff.png')"))

        # Its application ports.
        self.assertTrue(b.open(self.base + "orvoConfigAppEdit.xml?Id=3"))
        self.assertEqual(b.evaluate("document.getElementById('portMan').value"), "54000")
        self.fill({"portCsta": "7003"})
        self.click("btn_save")
        self.assertTrue(b.wait_for("location.pathname === '/orvoConfigView.xml' && "
                                   "!!document.getElementById('portCsta')"), b.text())
        self.assertEqual(b.evaluate("document.getElementById('portCsta').innerText"), "7003")
        self.assertIn({"id": 3, "method": "SetCstaPort", "params": [7003]}, self.dir.calls())
        b.screenshot(self.dir.path("site.png"))

        # A group.
        self.assertTrue(b.open(self.base + "groupsView.xml"))
        self.fill({"NovoNome": "Regional Sul"})
        self.click("btn_add_group")
        # "Gravado." stands on the page only until its refresh goes back to the list.
        self.assertTrue(b.wait_for("location.pathname === '/groupsView.xml' && "
                                   "document.body.innerText.includes('Regional Sul')"), b.text())
        self.assertIn("Regional Sul", [g.findtext("Name") for g in self.config().iter("Grupo")])

        # Another site's page posts the removal form through this logged-in browser: refused.
        HostilePage.target = self.base.rstrip("/")
        hostile = http.server.ThreadingHTTPServer(("127.0.0.1", 0), HostilePage)
        threading.Thread(target=hostile.serve_forever, daemon=True).start()
        try:
            evil = "http://127.0.0.1:%d/" % hostile.server_address[1]
            b.call("Page.navigate", session=True, url=evil)
            self.assertTrue(b.wait_for("location.pathname === '/removeOrvo.xml' && "
                                       "document.readyState === 'complete'"), b.text())
        finally:
            hostile.shutdown()
            hostile.server_close()
        self.assertIn("Filial", [o.findtext("Name") for o in self.config().iter("Orvo")])

        # A new password ends the session.
        self.assertTrue(b.open(self.base + "changePassword.xml"))
        self.fill({"Password": "nova senha"})
        self.click("btn_save")
        self.assertTrue(self.shows("Senha alterada."), b.text())
        self.assertTrue(b.open(self.base + "index.xml"))
        self.assertTrue(b.wait_for("!!document.getElementById('Password')"), b.text())


if __name__ == "__main__":
    unittest.main()
