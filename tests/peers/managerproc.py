"""Runs OrvoMultiSite as a process for tests: a directory of its own holding a copy of the
program (the manager works in its program's directory), the stand-in console as "OrvoConsole",
the web pages, a configuration on free ports, and the manager's debug lines as they come."""

import array
import fcntl
import json
import os
import re
import select
import shutil
import signal
import subprocess
import tempfile
import termios
import threading
import time

from consoleproc import free_port

BIN = os.environ.get("ORVO_BIN", "build/asan/bin")
PEERS = os.path.dirname(os.path.abspath(__file__))
TIMEOUT = 60


def config_text(rpc_port, web_port, auto_start=False, digest=None, groups=((0, "Principal"),),
                sites=()):
    """A configuration file; sites are (id, name, port, group)."""
    def esc(t):
        # As the manager writes its file: every character beyond ASCII as a reference.
        text = str(t).replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
        return text.encode("ascii", "xmlcharrefreplace").decode("ascii")
    parts = ['<?xml version="1.0"?>\n<OrvoMultiSiteMaldren>',
             "<XmlRpcPort>%d</XmlRpcPort>" % rpc_port,
             "<HttpServerPort>%d</HttpServerPort>" % web_port]
    if digest is not None:
        parts.append("<PasswordEncrypted>%s</PasswordEncrypted>" % digest)
    parts.append("<AutoStartOrvo>%s</AutoStartOrvo>" % ("TRUE" if auto_start else "FALSE"))
    parts.append("<Grupos>")
    for gid, name in groups:
        parts.append("<Grupo><Id>%d</Id><Name>%s</Name></Grupo>" % (gid, esc(name)))
    parts.append("</Grupos><OrvoInstances>")
    for sid, name, port, group in sites:
        parts.append("<Orvo><Identity>%d</Identity><Name>%s</Name><XmlRpcPort>%d</XmlRpcPort>"
                     "<GrupoId>%d</GrupoId></Orvo>" % (sid, esc(name), port, group))
    parts.append("</OrvoInstances></OrvoMultiSiteMaldren>\n")
    return "".join(parts)


def place_program(source, target):
    """The built program at `target`: a hard link where the file system allows one (the ASan
    builds are tens of megabytes, copied for every manager otherwise), else a copy."""
    try:
        os.link(source, target)
    except OSError:
        shutil.copy2(source, target)


class ManagerDir:
    """A manager's directory; `console` is "standin", "real" or None (no console program)."""

    def __init__(self, console="standin", pages=True):
        self.base = tempfile.mkdtemp(prefix="orvo-manager-")
        place_program(os.path.join(BIN, "OrvoMultiSite"), os.path.join(self.base, "OrvoMultiSite"))
        if console == "standin":
            target = os.path.join(self.base, "OrvoConsole")
            shutil.copy2(os.path.join(PEERS, "console_standin.py"), target)
            os.chmod(target, 0o700)
        elif console == "real":
            place_program(os.path.join(BIN, "OrvoConsole"), os.path.join(self.base, "OrvoConsole"))
        pages_dir = os.path.join(BIN, "PagesXsl")
        if pages and os.path.isdir(pages_dir):
            shutil.copytree(pages_dir, os.path.join(self.base, "PagesXsl"))
        self.rpc_port = free_port()
        self.web_port = free_port()

    def path(self, *names):
        return os.path.join(self.base, *names)

    def write_config(self, **kw):
        kw.setdefault("rpc_port", self.rpc_port)
        kw.setdefault("web_port", self.web_port)
        with open(self.path("OrvoMultiSiteConfig.xml"), "w") as f:
            f.write(config_text(**kw))

    def standin(self, **settings):
        with open(self.path("standin.json"), "w") as f:
            json.dump(settings, f)

    def records(self, name):
        """The JSON lines the stand-in consoles appended to the file `name` beside them."""
        try:
            with open(self.path(name)) as f:
                return [json.loads(line) for line in f if line.strip()]
        except OSError:
            return []

    def launches(self):
        return self.records("launches.log")

    def reports(self):
        return self.records("reports.log")

    def calls(self):
        return self.records("calls.log")

    def wait_launches(self, count, timeout=TIMEOUT):
        return wait_until(lambda: len(self.launches()) >= count, timeout)

    def cleanup(self):
        for launch in self.launches():
            try:
                os.kill(launch["pid"], signal.SIGTERM)
            except OSError:
                pass
        for launch in self.launches():
            wait_until(lambda: not alive(launch["pid"]), 10)
        shutil.rmtree(self.base, ignore_errors=True)


# The time stamp in front of every log line of both programs.
STAMP = re.compile(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} ")


def strip_stamp(line):
    return STAMP.sub("", line, count=1)


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def wait_until(done, timeout=TIMEOUT, step=0.05):
    deadline = time.monotonic() + timeout
    while True:
        if done():
            return True
        if time.monotonic() > deadline:
            return False
        time.sleep(step)


class Manager:
    """A running manager whose stderr lines are collected as they come."""

    def __init__(self, directory, args=(), env=None):
        self.lines = []
        self.out = []
        self.cond = threading.Condition()
        # Set once the manager has ended; a reader is drained once it has read what its pipe held
        # then (consoles started by the manager share the pipes and may keep them open and write
        # on).
        self.ended = False
        self.drained = 0
        self.proc = subprocess.Popen([directory.path("OrvoMultiSite")] + list(args), cwd="/",
                                     stderr=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stdin=subprocess.DEVNULL, env=env)
        # Every line of both streams is UTF-8.
        self.readers = [threading.Thread(target=self._read,
                                         args=(self.proc.stderr, self.lines, "utf-8"),
                                         daemon=True),
                        threading.Thread(target=self._read,
                                         args=(self.proc.stdout, self.out, "utf-8"),
                                         daemon=True)]
        for r in self.readers:
            r.start()

    def _read(self, stream, into, encoding):
        fd = stream.fileno()
        pending = b""
        # Bytes still to be read once the manager has ended: what was in the pipe then.
        owed = None
        told = False
        while True:
            if owed is None:
                with self.cond:
                    ended = self.ended
                if ended:
                    waiting = array.array("i", [0])
                    fcntl.ioctl(fd, termios.FIONREAD, waiting)
                    owed = waiting[0]
            if owed is not None and owed <= 0 and not told:
                told = True
                with self.cond:
                    self.drained += 1
                    self.cond.notify_all()
            if not select.select([fd], [], [], 0.05)[0]:
                continue
            data = os.read(fd, 65536)
            if owed is not None:
                owed -= len(data)
            pending += data
            *whole, pending = pending.split(b"\n")
            if not data and pending:
                whole, pending = [pending], b""
            with self.cond:
                into.extend(strip_stamp(raw.decode(encoding, errors="replace")) for raw in whole)
                if not data and not told:
                    told = True
                    self.drained += 1
                self.cond.notify_all()
            if not data:
                return

    def wait_line(self, piece, timeout=TIMEOUT, stdout=False):
        deadline = time.monotonic() + timeout
        with self.cond:
            while not any(piece in line for line in (self.out if stdout else self.lines)):
                left = deadline - time.monotonic()
                if left <= 0:
                    return False
                self.cond.wait(left)
        return True

    def count(self, piece):
        with self.cond:
            return sum(piece in line for line in self.lines)

    def stop(self, timeout=TIMEOUT):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
        return self.wait(timeout)

    def wait(self, timeout=TIMEOUT):
        code = self.proc.wait(timeout)
        # Consoles started by the manager share its output, so the pipes may stay open after
        # the manager has gone: the readers are waited for until they have read what was there.
        with self.cond:
            self.ended = True
            self.cond.wait_for(lambda: self.drained >= len(self.readers), timeout)
        return code

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait(TIMEOUT)
