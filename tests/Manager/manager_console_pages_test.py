"""An administrator in headless Chromium and what the web console tells: a browser with its own
XSLT on gets the pages as HTML all the same and renders the raw XML document itself; the login
page stays in reach while another address holds the server's connections idle; the link form of a running
console names the field the console refused and keeps what was typed; the sites and site pages
say the states and flags in the pages' words and show a stopped console without a process; the
removal and stop pages say what becomes of the consoles; the group removal asks about the group
it removes; the icons of the site's tabs and of the help are drawings, not plain squares."""

import concurrent.futures
import json
import os
import socket
import tempfile
import threading
import unittest
import xmlrpc.client

import chromium
import consoleproc
from managerproc import Manager, ManagerDir, free_port, wait_until
from webclient import PASSWORD

IDLE_CONNECTIONS = 32


class IdleHolder:
    """Another machine (127.0.0.2) that keeps the web port's connections open and idle, opening
    a new one for each the server closes, until stopped."""

    def __init__(self, port, count=IDLE_CONNECTIONS, address="127.0.0.2"):
        self.port = port
        self.count = count
        self.address = address
        self.stopping = threading.Event()
        self.opened = 0
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _connect(self):
        s = socket.socket()
        s.bind((self.address, 0))
        s.settimeout(5)
        try:
            s.connect(("127.0.0.1", self.port))
        except OSError:
            s.close()
            return None
        s.setblocking(False)
        self.opened += 1
        return s

    def _run(self):
        held = []
        # Bounded: at most a few thousand connections over the test's life.
        while not self.stopping.is_set() and self.opened < 5000:
            held = [s for s in held if not self._closed(s)]
            while len(held) < self.count and not self.stopping.is_set():
                s = self._connect()
                if s is None:
                    break
                held.append(s)
            self.stopping.wait(0.05)
        for s in held:
            s.close()

    @staticmethod
    def _closed(s):
        try:
            if s.recv(1) == b"":
                s.close()
                return True
        except BlockingIOError:
            return False
        except OSError:
            s.close()
            return True
        return False

    def stop(self):
        self.stopping.set()
        self.thread.join(10)


class ConsolePagesTest(unittest.TestCase):
    """A manager of two sites with real consoles, and a browser; the browser, whose start is the
    dearest part, serves every test, each with a manager of its own."""

    # A test that waits for the server to end an idle connection has it end after 1 s instead of
    # 5 s (the time-out itself is the same rule).
    MANAGER_ENV = {
        "test_idle_connections_of_another_address_keep_the_administrator_in":
            {"ORVO_WEB_REQUEST_MS": "1000"},
    }

    @classmethod
    def setUpClass(cls):
        # The browser starts while the first test's manager does.
        cls.starting = concurrent.futures.ThreadPoolExecutor(1)
        cls.started = cls.starting.submit(chromium.Browser)

    @classmethod
    def tearDownClass(cls):
        cls.starting.shutdown()
        cls.started.result().close()

    @property
    def browser(self):
        return self.started.result(120)

    def setUp(self):
        self.dir = ManagerDir(console="real")
        self.addCleanup(self.dir.cleanup)
        # The real console's serial link: COM1 is a pseudo-terminal nobody answers on.
        links = tempfile.mkdtemp(prefix="orvo-links-")
        self.master, slave = os.openpty()
        self.addCleanup(os.close, self.master)
        self.addCleanup(os.close, slave)
        os.symlink(os.ttyname(slave), os.path.join(links, "COM1"))
        env = dict(os.environ, ORVO_SERIAL_LINKS=links,
                   **self.MANAGER_ENV.get(self._testMethodName, {}))
        self.ports = {1: free_port(), 2: free_port()}
        # Every server of the consoles on free ports of their own.
        for sid, name in ((1, "Matriz"), (2, "Filial")):
            consoleproc.prepare_site(self.dir.path("Orvo", "I_%d_%s" % (sid, name)))
        self.dir.write_config(groups=((0, "Principal"), (1, "Norte")),
                              sites=((1, "Matriz", self.ports[1], 0),
                                     (2, "Filial", self.ports[2], 0)))
        self.manager = Manager(self.dir, env=env)
        self.addCleanup(self.manager.kill)
        self.addCleanup(self.stop_consoles)
        self.assertTrue(self.manager.wait_line("Init:Finalizado"), self.manager.lines)
        self.base = "http://127.0.0.1:%d/" % self.dir.web_port
        self.rpc = xmlrpc.client.ServerProxy("http://127.0.0.1:%d/RPC2" % self.dir.rpc_port)
        # Nothing of an earlier test's manager: no session, no page.
        self.browser.call("Storage.clearCookies")
        self.assertTrue(self.browser.open("about:blank"))

    def stop_consoles(self):
        for port in self.ports.values():
            try:
                xmlrpc.client.ServerProxy("http://127.0.0.1:%d/RPC2" % port).StopOrvo()
            except (OSError, xmlrpc.client.Error):
                pass

    def js(self, expression):
        return self.browser.evaluate(expression)

    def login(self, tries=True):
        b = self.browser
        if tries:
            self.assertTrue(wait_until(lambda: b.open(self.base + "login.html")))
        else:
            self.assertTrue(b.open(self.base + "login.html"), b.text())
        self.assertTrue(b.wait_for("!!document.getElementById('Password')"), b.text())
        self.js("document.getElementById('Password').value = %s; "
                "document.getElementById('btnPassword').click(); true" % json.dumps(PASSWORD))
        self.assertTrue(b.wait_for("location.pathname === '/index.xml' && "
                                   "!!document.getElementById('sites')"), b.text())

    def show(self, path, ident):
        self.assertTrue(self.browser.open(self.base + path), path)
        self.assertTrue(self.browser.wait_for("!!document.getElementById(%s)" % json.dumps(ident)),
                        (path, self.browser.text()))

    def text_of(self, ident):
        return self.js("document.getElementById(%s).innerText.trim()" % json.dumps(ident))

    def console_pid(self, port):
        state, pid = xmlrpc.client.ServerProxy("http://127.0.0.1:%d/RPC2" % port).GetOrvoStatus()
        return pid

    def start_site(self, sid):
        self.assertIs(self.rpc.StartOrvo(sid), True)

        def answers():
            try:
                return self.console_pid(self.ports[sid]) > 0
            except (OSError, xmlrpc.client.Error):
                return False
        self.assertTrue(wait_until(answers, timeout=120), self.manager.lines[-30:])

    # Pages with no console running.

    def test_pages_come_as_html_and_the_xml_document_is_rendered_by_the_browser(self):
        self.login()
        self.assertEqual(self.js("document.contentType"), "text/html")
        self.assertEqual(self.js("[...document.querySelectorAll('#sites a.site')]"
                                 ".map(a => a.innerText)"), ["Matriz", "Filial"])
        # The XML document itself, rendered by this browser's XSLT (shown raw, it has no such
        # element: manager_browser_test).
        self.show("index.xml?xml=1", "sites")
        # A site's page and a form come as HTML too, and the form works.
        for path, ident in (("orvoConfigView.xml?Id=1", "State"), ("addOrvo.xml", "btn_add")):
            self.show(path, ident)
            self.assertEqual(self.js("document.contentType"), "text/html", path)
        self.js("document.getElementById('Name').value = 'Loja'; "
                "document.getElementById('RpcPort').value = '99999'; "
                "window.orvoLeft = true; document.getElementById('btn_add').click(); true")
        self.assertTrue(self.browser.wait_for(
            "!window.orvoLeft && !!document.getElementById('Errors')"), self.browser.text())
        self.assertIn("Porta XML-RPC do console", self.text_of("Errors"))
        self.assertEqual(self.js("document.getElementById('Name').value"), "Loja")

    def test_idle_connections_of_another_address_keep_the_administrator_in(self):
        holder = IdleHolder(self.dir.web_port)
        self.addCleanup(holder.stop)
        self.assertTrue(wait_until(lambda: holder.opened >= IDLE_CONNECTIONS), holder.opened)
        # The administrator logs in at the first try and goes through pages while they are held.
        self.login(tries=False)
        self.show("groupsView.xml", "menuHelp")
        self.show("configView.xml", "menuHelp")
        # A connection that sends nothing is closed by the server.
        idle = socket.create_connection(("127.0.0.1", self.dir.web_port), timeout=60)
        self.addCleanup(idle.close)
        self.assertEqual(idle.recv(1), b"")

    def test_removal_and_stop_pages_say_what_becomes_of_the_consoles(self):
        self.login()
        self.show("removeOrvo.xml?Id=2", "btn_remove")
        said = self.browser.text()
        self.assertIn("parado antes", said)
        self.assertNotIn("continua rodando", said)
        self.show("resetServer.xml", "menuHelp")
        said = self.browser.text()
        self.assertIn("Os consoles dos sites continuam rodando", said)
        self.assertIn("systemctl start OrvoMultiSiteMaldren", said)

        # The removal of a group asks about the group of the id it removes, whatever the link
        # says its name is; an id of no group is refused.
        self.show("groupRemove.xml?EditId=1&EditName=Principal", "menuHelp")
        self.assertIn("Remover o grupo Norte?", self.browser.text())
        self.show("groupRemove.xml?EditId=7&EditName=Principal", "menuHelp")
        self.assertNotIn("Remover o grupo", self.browser.text())

    def test_tab_and_help_icons_are_drawings(self):
        self.login()
        self.show("orvoConfigView.xml?Id=1", "menuHelp")
        icons = ["img/basicConfig.png", "img/connectConfig.png", "img/appConfig.png",
                 "img/ajuda.png"]
        self.assertEqual(sorted(self.js("[...document.querySelectorAll('.tabs img, #menuHelp img')]"
                                        ".map(i => i.getAttribute('src'))")), sorted(icons))
        # Each picture's pixels, as the browser decoded them.
        pictures = self.js("""
            Promise.all(%s.map(src => new Promise(done => {
              const img = new Image();
              img.onload = () => {
                const c = document.createElement('canvas');
                c.width = img.naturalWidth; c.height = img.naturalHeight;
                const g = c.getContext('2d');
                g.drawImage(img, 0, 0);
                done([...g.getImageData(0, 0, c.width, c.height).data].join(','));
              };
              img.onerror = () => done('');
              img.src = src;
            })))""" % json.dumps(icons))
        for src, picture in zip(icons, pictures):
            pixels = picture.split(",")
            colours = {tuple(pixels[i:i + 4]) for i in range(0, len(pixels), 4)}
            self.assertGreaterEqual(len(colours), 3, src)
            self.assertTrue(any(c[3] == "0" for c in colours), "%s has a transparent ground" % src)
        self.assertEqual(len(set(pictures)), len(icons), "every icon is a picture of its own")

    # Pages of a running console.

    def test_the_link_form_names_the_refused_field_and_keeps_what_was_typed(self):
        self.start_site(1)
        self.login()
        typed = {"PortSerial": "COM1", "Ip": "192.0.2.7", "Porta": "3001"}
        # A new site's link: the serial port COM1, and the placeholder host explained.
        self.show("orvoConfigComEdit.xml?Id=1", "btn_save")
        said = self.browser.text()
        self.assertIn("COM1 (/dev/ttyS0", said)
        self.assertEqual(self.js("document.getElementById('Ip').value"), "127.0.0.0")
        self.assertIn("nenhuma central", self.text_of("IpNone"))
        cases = (({"PortSerial": "COM99"}, "PortSerial", "Porta serial"),
                 ({"Ip": "999.1.1.1"}, "Ip", "Endere\u00e7o IP"),
                 ({"Ip": "not a host!"}, "Ip", "Endere\u00e7o IP"))
        for change, field, label in cases:
            with self.subTest(change=change):
                values = dict(typed, **change)
                self.show("orvoConfigComEdit.xml?Id=1", "btn_save")
                for ident, value in values.items():
                    self.js("document.getElementById(%s).value = %s; true"
                            % (json.dumps(ident), json.dumps(value)))
                self.js("document.getElementById('LogEthernet').checked = true; "
                        "document.getElementById('ComEthernet').checked = true; "
                        "window.orvoLeft = true; document.getElementById('btn_save').click(); "
                        "true")
                self.assertTrue(self.browser.wait_for(
                    "!window.orvoLeft && !!document.getElementById('Errors')"),
                    self.browser.text())
                said = self.text_of("Errors")
                self.assertTrue(said.startswith(label + ":"), said)
                self.assertNotIn("Um valor foi recusado", said)
                for ident, value in values.items():
                    self.assertEqual(self.js("document.getElementById(%s).value"
                                             % json.dumps(ident)), value, ident)
                self.assertTrue(self.js("document.getElementById('LogEthernet').checked"))
                self.assertTrue(self.js("document.getElementById('ComEthernet').checked"))

    def test_states_flags_and_processes_in_the_pages_words(self):
        self.start_site(1)
        self.login()
        pid = self.console_pid(self.ports[1])
        self.show("index.xml", "state-1")
        self.assertTrue(self.browser.wait_for(
            "document.getElementById('state-1').innerText === 'Sem central'"),
            self.text_of("state-1"))
        self.assertEqual(self.text_of("pid-1"), str(pid))
        self.assertEqual((self.text_of("state-2"), self.text_of("pid-2")), ("Parado", ""))

        self.show("orvoConfigView.xml?Id=1", "Com")
        self.assertEqual(self.text_of("State"), "Sem central")
        self.assertEqual(self.text_of("ProcessId"), str(pid))
        flags = self.js("[...document.querySelectorAll('#Com tr')].slice(1).map("
                        "r => [...r.cells].map(c => c.innerText.trim()))")
        self.assertEqual([row[0] for row in flags], ["Serial", "Ethernet"])
        for row in flags:
            for column in (1, 4, 5):
                self.assertIn(row[column], ("Sim", "N\u00e3o"), flags)
        self.assertNotIn("TRUE", self.browser.text())
        self.assertNotIn("FALSE", self.browser.text())

        # Stopped: the sites page, as it follows the states and when shown anew, has no process.
        self.show("index.xml", "state-1")
        self.assertIs(self.rpc.StopOrvo(1), True)

        def followed():
            # The page's own refresh, called now rather than at its next turn (that it comes
            # by itself is seen in manager_browser_test).
            self.js("orvoRefresh(); true")
            return self.browser.wait_for(
                "document.getElementById('state-1').innerText === 'Parado' && "
                "document.getElementById('pid-1').innerText === ''", timeout=0.5)
        self.assertTrue(wait_until(followed, timeout=60),
                        (self.text_of("state-1"), self.text_of("pid-1")))
        self.show("index.xml", "state-1")
        self.assertEqual((self.text_of("state-1"), self.text_of("pid-1")), ("Parado", ""))


if __name__ == "__main__":
    unittest.main()
