"""OrvoMultiSite as a process: the first start in an empty directory and an orderly stop."""

import hashlib
import os
import shutil
import signal
import stat
import subprocess
import tempfile
import threading
import time
import unittest
import xml.etree.ElementTree as ET

BIN = os.path.join(os.environ.get("ORVO_BIN", "build/asan/bin"), "OrvoMultiSite")
PASSWORD = os.environ.get("ORVO_DEFAULT_ADMIN_PASSWORD", "kelpo")
TIMEOUT = 60
CONFIG = "OrvoMultiSiteConfig.xml"


class Manager:
    """A running manager whose stderr lines are collected as they come."""

    def __init__(self, program):
        self.lines = []
        self.cond = threading.Condition()
        self.proc = subprocess.Popen([program], cwd="/", stderr=subprocess.PIPE,
                                     stdout=subprocess.DEVNULL)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for raw in self.proc.stderr:
            with self.cond:
                self.lines.append(raw.decode("latin-1").rstrip("\n"))
                self.cond.notify_all()

    def wait_line(self, piece, timeout=TIMEOUT):
        deadline = time.monotonic() + timeout
        with self.cond:
            while not any(piece in line for line in self.lines):
                left = deadline - time.monotonic()
                if left <= 0:
                    return False
                self.cond.wait(left)
        return True

    def stop(self, timeout=TIMEOUT):
        self.proc.send_signal(signal.SIGTERM)
        code = self.proc.wait(timeout)
        self.reader.join(timeout)
        return code

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait(TIMEOUT)


def run_once(base):
    """Runs the manager's copy in `base` until its start has finished, then stops it."""
    manager = Manager(os.path.join(base, "OrvoMultiSite"))
    try:
        started = manager.wait_line("Init:Finalizado")
        code = manager.stop()
    finally:
        manager.kill()
    return started, code, manager.lines


class ManagerProcessTest(unittest.TestCase):
    def setUp(self):
        self.base = tempfile.mkdtemp(prefix="orvo-manager-")
        # The manager works in its own program's directory, so it runs from a copy placed there.
        shutil.copy2(BIN, os.path.join(self.base, "OrvoMultiSite"))

    def tearDown(self):
        shutil.rmtree(self.base, ignore_errors=True)

    def test_first_start_in_an_empty_directory_writes_the_default_configuration(self):
        started, code, lines = run_once(self.base)
        self.assertTrue(started, lines)
        self.assertEqual(code, 0, lines)

        self.assertTrue(os.path.isdir(os.path.join(self.base, "Orvo")))
        self.assertTrue(os.path.isdir(os.path.join(self.base, "Orvo", "I_1_Default0")))
        path = os.path.join(self.base, CONFIG)
        self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o600)
        with open(path, "rb") as f:
            text = f.read()
        self.assertTrue(text.startswith(b'<?xml version="1.0"?>\n<OrvoMultiSiteMaldren>'))
        subprocess.run(["xmllint", "--noout", path], check=True, timeout=TIMEOUT)

        root = ET.fromstring(text)
        self.assertEqual(root.tag, "OrvoMultiSiteMaldren")
        self.assertEqual([child.tag for child in root],
                         ["XmlRpcPort", "HttpServerPort", "PasswordEncrypted", "AutoStartOrvo",
                          "Grupos", "OrvoInstances"])
        self.assertEqual(root.findtext("XmlRpcPort"), "8181")
        self.assertEqual(root.findtext("HttpServerPort"), "8180")
        self.assertEqual(root.findtext("AutoStartOrvo"), "FALSE")
        digest = hashlib.sha1(PASSWORD.encode("latin-1")).hexdigest().upper()
        self.assertEqual(root.findtext("PasswordEncrypted"), digest)
        groups = [(g.findtext("Id"), g.findtext("Name")) for g in root.find("Grupos")]
        self.assertEqual(groups, [("0", "Principal")])
        sites = [[(e.tag, e.text) for e in o] for o in root.find("OrvoInstances")]
        self.assertEqual(sites, [[("Identity", "1"), ("Name", "Default0"),
                                  ("XmlRpcPort", "50001"), ("GrupoId", "0")]])
        self.assertFalse(any(digest in line for line in lines), "the digest is never logged")

    def test_a_later_start_keeps_the_file_as_it_stands(self):
        started, code, lines = run_once(self.base)
        self.assertTrue(started and code == 0, lines)
        path = os.path.join(self.base, CONFIG)
        with open(path, "rb") as f:
            first = f.read()
        started, code, lines = run_once(self.base)
        self.assertTrue(started and code == 0, lines)
        with open(path, "rb") as f:
            self.assertEqual(f.read(), first)


if __name__ == "__main__":
    unittest.main()
