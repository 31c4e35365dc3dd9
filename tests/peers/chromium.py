"""Headless Chromium driven through its DevTools protocol over a pipe (--remote-debugging-pipe:
JSON messages ended by a NUL byte, commands on descriptor 3, answers and events on descriptor 4),
so that tests can load pages, fill forms, click and read what a person would see."""

import base64
import json
import os
import shutil
import subprocess
import tempfile
import threading
import time

CHROMIUM = shutil.which("chromium") or "/usr/bin/chromium"
FLAGS = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync",
         "--window-size=1200,900"]
# A page opened after one of another site (about:blank, another manager's port) stays in the
# same renderer instead of waiting for a new one; nothing here goes back to an earlier page.
DISABLED_FEATURES = ["BackForwardCache", "ProactivelySwapBrowsingInstance", "RenderDocument"]


def available():
    return os.path.exists(CHROMIUM)


def command_flags(flags):
    """FLAGS, the disabled features and `flags`, with every --disable-features in one switch
    (the browser takes only the last one it is given)."""
    disabled = list(DISABLED_FEATURES)
    rest = []
    for flag in flags:
        if flag.startswith("--disable-features="):
            disabled += [f for f in flag.split("=", 1)[1].split(",") if f]
        else:
            rest.append(flag)
    return FLAGS + ["--disable-features=" + ",".join(disabled)] + rest


class Browser:
    def __init__(self, flags=()):
        self.profile = tempfile.mkdtemp(prefix="orvo-chromium-")
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()
        # The browser reads commands on its descriptor 3 and writes on 4: a small launcher puts
        # the pipe's ends there (through copies, so that neither end overwrites the other).
        launcher = ("import os, sys\n"
                    "r, w = os.dup(int(sys.argv[1])), os.dup(int(sys.argv[2]))\n"
                    "os.dup2(r, 3)\n"
                    "os.dup2(w, 4)\n"
                    "os.set_inheritable(3, True)\n"
                    "os.set_inheritable(4, True)\n"
                    "os.execv(sys.argv[3], sys.argv[3:])\n")
        self.proc = subprocess.Popen(
            ["/usr/bin/python3", "-c", launcher, str(to_browser_r), str(from_browser_w), CHROMIUM]
            + command_flags(flags)
            + ["--user-data-dir=" + self.profile, "--remote-debugging-pipe", "about:blank"],
            pass_fds=(to_browser_r, from_browser_w), stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.next_id = 0
        self.answers = {}
        self.events = []
        self.cond = threading.Condition()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        try:
            targets = self.call("Target.getTargets")["targetInfos"]
            page = [t for t in targets if t["type"] == "page"][0]
            self.session = self.call("Target.attachToTarget", targetId=page["targetId"],
                                     flatten=True)["sessionId"]
            self.call("Page.enable", session=True)
            self.call("Runtime.enable", session=True)
        except Exception:
            self.close()
            raise

    def _read(self):
        pending = b""
        while True:
            try:
                chunk = os.read(self.from_browser, 65536)
            except OSError:
                chunk = b""
            if not chunk:
                with self.cond:
                    self.answers[None] = "closed"
                    self.cond.notify_all()
                return
            pending += chunk
            while b"\0" in pending:
                raw, pending = pending.split(b"\0", 1)
                message = json.loads(raw)
                with self.cond:
                    if "id" in message:
                        self.answers[message["id"]] = message
                    else:
                        self.events.append(message)
                    self.cond.notify_all()

    def call(self, method, session=False, timeout=60, **params):
        with self.cond:
            self.next_id += 1
            ident = self.next_id
        message = {"id": ident, "method": method, "params": params}
        if session:
            message["sessionId"] = self.session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + timeout
        with self.cond:
            while ident not in self.answers:
                left = deadline - time.monotonic()
                if left <= 0 or None in self.answers:
                    raise RuntimeError("no answer to " + method)
                self.cond.wait(left)
            answer = self.answers.pop(ident)
        if "error" in answer:
            raise RuntimeError("%s: %s" % (method, answer["error"]))
        return answer.get("result", {})

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", session=True, expression=expression,
                           returnByValue=True, awaitPromise=True)
        if "exceptionDetails" in result:
            raise RuntimeError("script failed: %s" % result["exceptionDetails"])
        return result["result"].get("value")

    def wait_for(self, expression, timeout=30):
        """Waits until the expression is true in the current page."""
        deadline = time.monotonic() + timeout
        while True:
            try:
                if self.evaluate(expression):
                    return True
            except RuntimeError:
                pass
            if time.monotonic() > deadline:
                return False
            time.sleep(0.02)

    def open(self, url, ready="document.readyState === 'complete'"):
        self.call("Page.navigate", session=True, url=url)
        return self.wait_for("location.href === %s && %s" % (json.dumps(url), ready))

    def screenshot(self, path):
        data = self.call("Page.captureScreenshot", session=True, format="png")["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def text(self):
        return self.evaluate("document.body ? document.body.innerText : ''")

    def close(self):
        # SIGTERM ends the browser and its helpers at once, without the orderly close that
        # Browser.close makes (the profile is thrown away).
        if self.proc.poll() is None:
            self.proc.terminate()
        try:
            self.proc.wait(20)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait(20)
        os.close(self.to_browser)
        os.close(self.from_browser)
        shutil.rmtree(self.profile, ignore_errors=True)
