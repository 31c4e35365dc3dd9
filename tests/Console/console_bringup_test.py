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


class TooBusy(Exception):
    """The start-up sequence gave up on an application that took longer than its time-out."""


class ConsoleBringUpTest(unittest.TestCase):
    def run_console(self, site, again=False):
        # Started again, the console keeps the ports of its first start, so that its file does
        # not change.
        # Debug output on: the order of the objects' ends is read from their debug lines.
        console = consoleproc.start(site, 3, keep_ports=again, env={"ORVO_DEBUG": "1"})
        try:
            # (the console's lines are read as ISO-8859-1: look for their ASCII part)
            for piece in ("<Orvo> rodando...", " 10002 iniciou", " 10001 iniciou"):
                seen = console.wait_until(lambda lines: any(piece in l or GAVE_UP in l
                                                            for l in lines))
                self.assertTrue(seen, (piece, console.lines))
                if not any(piece in l for l in console.lines):
                    raise TooBusy()
            # The loaders add their applications before they report their own start; those
            # read (and write back) their blocks before they report theirs.
            self.assertTrue(console.wait_until(lambda lines: all_added_started(lines) or any(
                GAVE_UP in l for l in lines)), console.lines)
            if any(GAVE_UP in l for l in console.lines):
                raise TooBusy()
            console.proc.send_signal(signal.SIGTERM)
            self.assertEqual(console.finish(), 0)
        finally:
            if console.proc.poll() is None:
                console.proc.kill()
                console.finish()
        return console.lines

    def on_a_machine_that_keeps_up(self, check, attempts=3):
        """Runs check(site) in a new site directory. An application later than its start-up
        time-out is logged and left out of the sequence, as on a busy machine: then the
        sequence cannot be seen whole, and the check runs again in a new directory."""
        for attempt in range(attempts):
            with tempfile.TemporaryDirectory() as site:
                try:
                    return check(site)
                except TooBusy:
                    if attempt == attempts - 1:
                        raise

    def test_first_start_writes_the_ini_file_and_a_second_reads_it_back(self):
        self.on_a_machine_that_keeps_up(self.check_first_and_second_start)

    def check_first_and_second_start(self, site):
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

        self.run_console(site, again=True)
        with open(ini, "rb") as f:
            self.assertEqual(f.read(), first)

    def test_a_stored_list_is_read_back_at_start(self):
        self.on_a_machine_that_keeps_up(self.check_stored_list)

    def check_stored_list(self, site):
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
