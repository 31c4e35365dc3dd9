"""A small browser stand-in for the manager's web console: keeps the cookies it is given, sends
forms as a same-origin page would (Origin header) unless told otherwise, and renders the XML
answers with xsltproc and the console's own style sheets."""

import http.client
import os
import re
import subprocess
import tempfile
import urllib.parse

PASSWORD = os.environ.get("ORVO_DEFAULT_ADMIN_PASSWORD", "kelpo")


class Answer:
    def __init__(self, response):
        self.status = response.status
        self.headers = response.getheaders()
        self.body = response.read()
        self.type = response.getheader("Content-Type", "")
        self.cookies = [v for k, v in self.headers if k.lower() == "set-cookie"]

    @property
    def text(self):
        return self.body.decode("latin-1")

    def is_xml(self):
        return self.type.startswith("text/xml") and self.body.startswith(b"<?xml")

    def stylesheet(self):
        m = re.match(rb'<\?xml[^>]*\?><\?xml-stylesheet type="text/xsl" href="([^"]+)"\?>',
                     self.body)
        return m.group(1).decode() if m else None


class WebClient:
    def __init__(self, port, pages_dir, source=None):
        self.port = port
        self.pages_dir = pages_dir
        self.cookies = {}
        # The local address the requests come from (another loopback address plays another
        # machine).
        self.source = (source, 0) if source else None

    def request(self, method, path, fields=None, origin="self", referer=None, cookies=None,
                headers=None):
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=60,
                                          source_address=self.source)
        sent = dict(headers or {})
        jar = self.cookies if cookies is None else cookies
        if jar:
            sent["Cookie"] = "; ".join("%s=%s" % kv for kv in jar.items())
        body = None
        if fields is not None:
            body = urllib.parse.urlencode(fields, encoding="latin-1")
            sent["Content-Type"] = "application/x-www-form-urlencoded"
        if origin == "self":
            if method == "POST":
                sent["Origin"] = "http://127.0.0.1:%d" % self.port
        elif origin is not None:
            sent["Origin"] = origin
        if referer is not None:
            sent["Referer"] = referer
        conn.request(method, "/" + path, body=body, headers=sent)
        answer = Answer(conn.getresponse())
        conn.close()
        for cookie in answer.cookies:
            name, _, rest = cookie.partition("=")
            self.cookies[name] = rest.split(";")[0]
        return answer

    def get(self, path, **kw):
        return self.request("GET", path, **kw)

    def post(self, path, fields, **kw):
        return self.request("POST", path, fields=fields, **kw)

    def login(self, password=PASSWORD):
        return self.post("login.html", {"Password": password})

    def render(self, answer):
        """The page as the browser shows it: the XML through its style sheet (xsltproc), as
        HTML text; raises when the style sheet fails."""
        with tempfile.NamedTemporaryFile(dir=self.pages_dir, suffix=".xml", delete=False) as f:
            f.write(answer.body)
            name = f.name
        try:
            run = subprocess.run(["xsltproc", "--nonet", name], capture_output=True, timeout=60)
        finally:
            os.unlink(name)
        if run.returncode != 0 or run.stderr:
            raise AssertionError("xsltproc: %s" % run.stderr.decode(errors="replace"))
        # The pages are written in ISO-8859-1, the charset in which browsers then send forms.
        return run.stdout.decode("latin-1")

    @staticmethod
    def visible(html):
        """The text of rendered HTML, tags removed and blanks folded."""
        text = re.sub(r"<script.*?</script>", " ", html, flags=re.S)
        text = re.sub(r"<[^>]+>", " ", text)
        return re.sub(r"\s+", " ", text).strip()
