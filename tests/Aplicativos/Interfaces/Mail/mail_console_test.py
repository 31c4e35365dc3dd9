"""The console as a process, linked to the exchange simulator, runs its mail application from the
stored application list: a command mail put into a dovecot mailbox is fetched, run, and answered
through aiosmtpd, and the answer is read back with Python's email package."""

import base64
import configparser
import os
import queue
import struct
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", "..", "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "peers"))
sys.path.insert(0, os.path.join(ROOT, "scripts"))

import consoleproc  # noqa: E402
import demo  # noqa: E402  (the settings of a console linked to the simulator)
from mail_peers import Dovecot, Smtp  # noqa: E402
from pabxsim.cli import Simulator  # noqa: E402

TIMEOUT = 60
POLL_MS = 100

MAILBOX = "console@orvo.example"
MAILBOX_PASSWORD = "Caixa-s3nha"
ADMIN = "admin@example.com"
ACCOUNT_PASSWORD = "Ab12cd34"
SERVER_ID = 10150
MISSING_ID = 4321  # an exchange application that this exchange does not have


def text_words(text, size):
    raw = text.encode("latin-1").ljust(size, b"\0")[:size]
    return list(struct.unpack("<%dH" % (size // 2), raw))


def ini_value(words):
    return "%04X" % len(words) + "".join("%04X" % w for w in words)


def record(words):
    payload = struct.pack("<%dH" % len(words), *words)
    return b"\x55\x00" + struct.pack("<H", len(payload)) + payload


def records(data):
    out, at = [], 0
    while at + 4 <= len(data):
        n = struct.unpack_from("<H", data, at + 2)[0]
        out.append(list(struct.unpack_from("<%dH" % (n // 2), data, at + 4)))
        at += 4 + n
    return out


def login(user, password):
    text = "%s,%s" % (user, password)
    n = (len(text) + 1) // 2
    return [6, 3, 77, n] + text_words(text, 2 * n)


class MailConsoleTest(unittest.TestCase):
    def test_a_mailed_command_is_run_and_answered_by_mail(self):
        site_dir = tempfile.TemporaryDirectory()
        self.addCleanup(site_dir.cleanup)
        messages = queue.Queue()
        smtp = Smtp(messages.put)
        self.assertTrue(smtp.start())
        self.addCleanup(smtp.stop)
        # dovecot works in a directory inside the test's own, and goes before it.
        pop3 = Dovecot(MAILBOX, MAILBOX_PASSWORD, site_dir.name)
        self.addCleanup(pop3.close)
        self.assertTrue(pop3.start(), pop3.log())

        site = site_dir.name
        # The exchange: it answers a request to an application that it does not have with its
        # notice of an undeliverable request.
        # The console takes the link as up after ten polls of the exchange: 20 ms apart here.
        sim = Simulator("tcp-hdlc", poll_ms=20, out=None, bridge=True, level=1)
        sim.start()
        self.addCleanup(sim.close)
        demo.write_settings(site, "tcp-hdlc", sim.describe()["port"])

        # The mailbox is polled every 100 ms (below the product's least period, lowered here).
        config = [POLL_MS, 0]
        for text in ("127.0.0.1:%d" % pop3.port, "127.0.0.1:%d" % smtp.port, "orvo.example",
                     MAILBOX, MAILBOX_PASSWORD):
            config += text_words(text, 80)
        account = [0] + text_words("admin", 20) + text_words(ACCOUNT_PASSWORD, 10)
        with open(os.path.join(site, "Orvo.ini"), "a", encoding="latin-1", newline="") as f:
            f.write("[Application10001]\r\nKey4000=%s\r\n" % ini_value([10101, SERVER_ID]))
            f.write("[Application%d]\r\n" % SERVER_ID)
            f.write("Key4000=%s\r\n" % ini_value(config))
            f.write("Key4001=%s\r\n" % ini_value(account))
            f.write("Key4003=%s\r\n" % ini_value(text_words(ADMIN, 80)))

        commands = (record(login("admin", ACCOUNT_PASSWORD)) +
                    record([3, 4, 10001, 0x4000, 0]) +           # the stored list
                    record([3, 5, 10001, 0x4050, 2, 1, 2]) +     # a new block
                    record([6, 3, SERVER_ID, 0]) +               # the mail server's state
                    record([6, 3, MISSING_ID, 0]))               # no such application
        mail = ("Return-Path: <%s>\r\nFrom: %s\r\nSubject: Comandos\r\nMIME-Version: 1.0\r\n"
                "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n--b1\r\n"
                "Content-Type: application/octet-stream\r\n"
                "Content-Transfer-Encoding: base64\r\n"
                "Content-Disposition: attachment; filename=\"cmd.bin\"\r\n\r\n%s\r\n--b1--\r\n"
                % (ADMIN, ADMIN, base64.encodebytes(commands).decode()))

        console = consoleproc.start(site, 4, env={"ORVO_MAIL_MIN_POLL_MS": str(POLL_MS)})
        try:
            self.assertTrue(console.wait_line("Carregador 10001 criou tipo 10101 id 10150"),
                            console.lines)
            # The mail goes into the mailbox once the exchange link is up.
            self.assertTrue(console.wait_line(demo.UP_LINE), console.lines[-40:])
            pop3.add("cmd", mail.encode())
            try:
                reply = messages.get(timeout=TIMEOUT)
            except queue.Empty:
                self.fail("no reply: %s" % console.lines[-40:])
            # The reply may go out before the session's QUIT makes the deletion final.
            deadline = time.monotonic() + TIMEOUT
            while pop3.count() != 0 and time.monotonic() < deadline:
                time.sleep(0.05)
        finally:
            code = console.stop()
        self.assertEqual(code, 0, console.lines[-40:])

        self.assertNotIn("error", reply)
        self.assertEqual(reply["rcpt_tos"], ADMIN)
        self.assertEqual(reply["mail_from"], MAILBOX)
        self.assertEqual(reply["subject"], "Re:Comandos")
        self.assertEqual(reply["text"], "DrvLoader::Cliente")
        self.assertEqual(reply["defects"], "")
        self.assertEqual(reply["attachment_name"], "Amostra.log")
        # The console's traps while the commands ran are in the reply too; the answers are
        # the records whose code has its answer bit.
        answers = [r for r in records(base64.b64decode(reply["attachment_data"]))
                   if len(r) > 1 and r[1] & 0x8000]
        self.assertEqual(answers[0], [6, 0x8003, 1, 77, 0, 0])
        # The stored list, with the loader's default types merged in after it.
        self.assertEqual(answers[1][:5], [3, 0x8004, 1, 10001, 0x4000])
        self.assertEqual(answers[1][5], len(answers[1]) - 6)
        self.assertEqual(answers[1][6:8], [10101, SERVER_ID])
        self.assertEqual(answers[2], [3, 0x8005, 1, 10001, 0x4050, 0])
        self.assertEqual(answers[3], [6, 0x8003, 3, SERVER_ID, 0])
        # Unreachable, from the exchange's notice (whose origin word the middleware fills in).
        self.assertEqual(answers[4][:3], [6, 0x8003, 5])
        self.assertEqual(answers[4][4:], [0])
        self.assertEqual(len(answers), 5)

        parser = configparser.RawConfigParser(strict=False)
        parser.optionxform = str
        with open(os.path.join(site, "Orvo.ini"), encoding="latin-1") as f:
            parser.read_file(f)
        self.assertEqual(parser.get("Application10001", "Key4050"), "000200010002")
        self.assertEqual(pop3.count(), 0)
        # No password in the console's output or in anything it keeps under Log; the command
        # file and the reply are gone.
        kept = b""
        for root, _, files in os.walk(os.path.join(site, "Log")):
            for name in files:
                with open(os.path.join(root, name), "rb") as f:
                    kept += f.read()
        self.assertEqual(os.listdir(os.path.join(site, "Log", "Mail")), [])
        for secret in (MAILBOX_PASSWORD, ACCOUNT_PASSWORD):
            self.assertFalse([l for l in console.lines if secret in l], secret)
            self.assertNotIn(secret.encode(), kept)


if __name__ == "__main__":
    unittest.main()
