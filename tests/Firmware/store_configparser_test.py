"""What the store writes into the site INI file, read back by Python's configparser.

Each case starts from a file as an administrator or an older console may have left it, writes
blocks through the store, and checks that configparser (RawConfigParser, names kept as written)
reads the same words, and that every other section, key and comment is still there.
"""

import configparser
import os
import subprocess
import tempfile
import unittest
from concurrent.futures import ThreadPoolExecutor

WRITER = os.path.join(os.environ.get("ORVO_BIN", "build/asan/bin"), "store_writer")

CASES = [
    ("no file yet", None),
    ("comments and unknown sections, CR LF",
     b"; written by hand\r\n[General]\r\nName=site one\r\n"
     b"[Application10001]\r\n; the list\r\nKey4000=0000\r\nKey4005=0001FFFF\r\n"
     b"[Application99]\r\nOther=keep me\r\n"),
    ("LF lines and a lower-case key",
     b"[Application10001]\nkey4000=00020001ABCD\n[Application10100]\nKey4000=0001C351\n"),
    ("blanks around names and values",
     b"[ Application10001 ]\n  Key4000 = 0000 \n"),
]

WRITES = [
    (10001, 0x4000, [0x2774, 0x2774, 0x2779, 0x27A6]),
    (10100, 0x4000, [51003]),
    (10200, 0x4001, [0x6261, 0x0063]),
    (10117, 0x4000, []),
]


def words_of(value):
    count = int(value[0:4], 16)
    return [int(value[4 + 4 * i:8 + 4 * i], 16) for i in range(count)]


def find(parser, section, key):
    for s in parser.sections():
        if s.strip().lower() == section.strip().lower():
            for k, v in parser.items(s):
                if k.lower() == key.lower():
                    return v
    return None


def parse(path):
    parser = configparser.RawConfigParser(strict=False)
    parser.optionxform = str
    with open(path, encoding="latin-1") as f:
        parser.read_file(f)
    return parser


def write_case(site, before):
    """Writes the case's file (if any), then every block of WRITES, one store_writer run after
    the other; the runs that failed."""
    path = os.path.join(site, "Orvo.ini")
    if before is not None:
        with open(path, "wb") as f:
            f.write(before)
    failed = []
    for app, key, words in WRITES:
        run = subprocess.run(
            [WRITER, site + "/", str(app), "%04X" % key] + ["%04X" % w for w in words],
            capture_output=True, timeout=60)
        if run.returncode != 0:
            failed.append((app, key, run.returncode, run.stderr))
    return failed


class StoreConfigParserTest(unittest.TestCase):
    def test_configparser_reads_the_words_the_store_wrote(self):
        # The cases' sites are written side by side, each by its own runs in order.
        with tempfile.TemporaryDirectory() as tmp:
            sites = [os.path.join(tmp, "case%d" % n) for n in range(len(CASES))]
            for site in sites:
                os.mkdir(site)
            with ThreadPoolExecutor(len(CASES)) as pool:
                failures = list(pool.map(lambda c: write_case(c[0], c[1][1]),
                                         zip(sites, CASES)))
            for (reason, before), site, failed in zip(CASES, sites, failures):
                with self.subTest(reason):
                    self.check_case(site, before, failed)

    def check_case(self, site, before, failed):
        path = os.path.join(site, "Orvo.ini")
        self.assertEqual(failed, [])
        kept = {}
        if before is not None:
            with tempfile.TemporaryDirectory() as old_site:
                old_path = os.path.join(old_site, "Orvo.ini")
                with open(old_path, "wb") as f:
                    f.write(before)
                old = parse(old_path)
            kept = {(s, k): v for s in old.sections() for k, v in old.items(s)}
        with open(path, "rb") as f:
            raw = f.read()
        self.assertNotIn(b"\n", raw.replace(b"\r\n", b""), "every line ends in CR LF")
        self.assertEqual(os.stat(path).st_mode & 0o777, 0o600)
        parser = parse(path)
        for app, key, words in WRITES:
            value = find(parser, "Application%d" % app, "Key%04X" % key)
            self.assertIsNotNone(value, (app, key))
            self.assertRegex(value, r"^[0-9A-F]+$")
            self.assertEqual(words_of(value), words, (app, key))
        written = {("application%d" % a, "key%04x" % k) for a, k, _ in WRITES}
        for (section, key), value in kept.items():
            if (section.strip().lower(), key.lower()) in written:
                continue
            self.assertEqual(find(parser, section, key), value, (section, key))
        if before is not None and b"; written by hand" in before:
            self.assertIn(b"; written by hand\r\n", raw)
            self.assertIn(b"; the list\r\n", raw)


if __name__ == "__main__":
    unittest.main()
