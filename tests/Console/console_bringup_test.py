"""The console brings up its layers, keeps the loaders' lists in the site INI file, and stops in
order: the first start writes the loaders' lists into Orvo.ini (which holds only the servers'
ports before), a second start reads it back."""

import configparser
import os
import re
import signal
import tempfile
import unittest

import consoleproc


def parse(path):
    parser = configparser.RawConfigParser(strict=False)
    parser.optionxform = str
    with open(path, encoding="latin-1") as f:
        parser.read_file(f)
    return parser


def all_added_started(lines):
    """Every application added to the start-up sequence has started, but for the bridge's
    link clients (dynamic ids 10300 to 10600), which start only once an exchange answers."""
    def ids(pattern):
        found = (re.search(pattern, line) for line in lines)
        return {int(m.group(1)) for m in found if m} - set(range(10300, 10601))
    return ids(r"Startup::Add (\d+)") <= ids(r" (\d+) iniciou")


def index_of(lines, piece):
    return next(i for i, line in enumerate(lines) if piece in line)


GAVE_UP = "o inicializou em tempo"  # "Aplicação %d não inicializou em tempo"
# The start-up sequence waits this long for each application here, so that a busy machine does
# not make it give up on one and leave it out of what is checked.
STARTUP_ENV = {"ORVO_STARTUP_WAIT_MS": str(consoleproc.TIMEOUT * 1000)}


class BringUpCase:
    """Runs the console of a site of its own until every application has started, then stops
    it."""

    def run_console(self, site, again=False):
        # Started again, the console keeps the ports of its first start, so that its file does
        # not change.
        # Debug output on: the order of the objects' ends is read from their debug lines.
        console = consoleproc.start(site, 3, keep_ports=again,
                                    env=dict(STARTUP_ENV, ORVO_DEBUG="1"))
        try:
            # (the console's lines are read as ISO-8859-1: look for their ASCII part)
            # A line saying that the sequence gave up on an application ends each wait early.
            def gave_up(lines):
                return any(GAVE_UP in l for l in lines)

            for piece in ("<Orvo> rodando...", " 10002 iniciou", " 10001 iniciou"):
                console.wait_until(lambda lines: gave_up(lines) or any(piece in l for l in lines))
                self.assertTrue(console.saw(piece), (piece, console.lines))
            # The loaders add their applications before they report their own start; those
            # read (and write back) their blocks before they report theirs.
            console.wait_until(lambda lines: gave_up(lines) or all_added_started(lines))
            self.assertFalse(gave_up(console.lines), console.lines)
            self.assertTrue(all_added_started(console.lines), console.lines)
            console.proc.send_signal(signal.SIGTERM)
            self.assertEqual(console.finish(), 0)
        finally:
            if console.proc.poll() is None:
                console.proc.kill()
                console.finish()
        return console.lines

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)


class ConsoleBringUpTest(BringUpCase, unittest.TestCase):
    def test_first_start_writes_the_ini_file_and_a_second_reads_it_back(self):
        site = self.tmp.name
        ini = os.path.join(site, "Orvo.ini")
        consoleproc.prepare_site(site)
        # Written by the console again, whatever the mode of the file it found.
        os.chmod(ini, 0o644)
        lines = self.run_console(site)
        self.assertEqual(os.stat(ini).st_mode & 0o777, 0o600)
        parser = parse(ini)
        self.assertEqual(parser.get("Application10001", "Key4000"), "")
        self.assertEqual(parser.get("Application10002", "Key4000"), "")
        with open(ini, "rb") as f:
            first = f.read()

        # Bring-up: the driver loader registers before the application loader, both before
        # the kernel runs; teardown: application loader, then driver loader, in order.
        self.assertLess(index_of(lines, "Startup::Add 10002"),
                        index_of(lines, "Startup::Add 10001"))
        order = ["<Orvo> iniciando...", "<Orvo> rodando...", "<Orvo> fechando...",
                 "Objeto id 10001 destruido", "Objeto id 10002 destruido",
                 "<Orvo> Parado...", "<Orvo> encerrado"]
        seen = [index_of(lines, p) for p in order]
        self.assertEqual(seen, sorted(seen), lines)

        servers = set(consoleproc.TCP_SERVERS)
        ports = consoleproc.read_ports(site, servers)
        self.run_console(site, again=True)
        with open(ini, "rb") as f:
            second = f.read()
        # A port that something else took in between was given anew by the launcher, not by
        # the console: the file is compared with the first start's ports.
        for app, port in consoleproc.read_ports(site, servers).items():
            if port != ports.get(app):
                second = second.replace(consoleproc.ini_words([port]).encode(),
                                        consoleproc.ini_words([ports[app]]).encode())
        self.assertEqual(second, first)



class StoredListTest(BringUpCase, unittest.TestCase):
    """A list the site file holds already (a class of its own, which ctest runs beside the
    other)."""

    def test_a_stored_list_is_read_back_at_start(self):
        site = self.tmp.name
        ini = os.path.join(site, "Orvo.ini")
        # The application loader's list: the BIOS monitor (type 10105) with id 10150.
        with open(ini, "wb") as f:
            f.write(b"; kept\r\n[Application10001]\r\nKey4000=0002277927A6\r\n")
        lines = self.run_console(site)
        self.assertTrue(any("Carregador 10001 criou tipo 10105 id 10150" in l for l in lines),
                        lines)
        parser = parse(ini)
        self.assertEqual(parser.get("Application10001", "Key4000"), "0002277927A6")
        with open(ini, "rb") as f:
            self.assertTrue(f.read().startswith(b"; kept\r\n"))


if __name__ == "__main__":
    unittest.main()
