#!/usr/bin/python3
"""The README's SNMP example, as written: a fresh site with only the README's Orvo.ini lines and
its module file, and the README's net-snmp commands, whose output must be the README's (the
console's SNMP port is a free one of the test's instead of the README's)."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

import consoleproc

HERE = os.path.dirname(os.path.abspath(__file__))
README = os.path.join(HERE, "..", "..", "..", "..", "README.md")
AGENT = 10130


def example():
    """The SNMP section's Orvo.ini lines, module file (name, text) and commands with their
    output, read from the README."""
    with open(README, encoding="utf-8") as f:
        text = f.read()
    section = text[text.index("## SNMP agent\n"):]
    section = section[:section.index("\n## ", 1)]
    blocks = []  # (the paragraph before, the indented lines)
    paragraph, block = "", None
    for line in section.splitlines():
        if line.startswith("    ") or (block is not None and line == ""):
            block = (block or []) + [line[4:]]
        else:
            if block is not None:
                blocks.append((paragraph, "\n".join(block).strip("\n") + "\n"))
                block, paragraph = None, ""
            paragraph += line + "\n"
    ini = next(b for p, b in blocks if "`Orvo.ini`" in p)
    mib_paragraph, mib = next((p, b) for p, b in blocks if "module file `Mib/" in p)
    mib_name = re.search(r"module file `Mib/([^`]+)`", mib_paragraph).group(1)
    session = next(b for p, b in blocks if b.startswith("$ snmp"))
    return ini, (mib_name, mib), session


class ReadmeSnmpExampleTest(unittest.TestCase):
    def test_the_readme_example_works_as_written(self):
        ini, (mib_name, mib), session = example()
        readme_port = re.search(r"Key4000=0001([0-9A-F]{4})", ini).group(1)
        readme_port = str(int(readme_port, 16))
        tmp = tempfile.mkdtemp(prefix="orvosnmpreadme")
        self.addCleanup(shutil.rmtree, tmp, True)
        site = os.path.join(tmp, "site")
        os.makedirs(os.path.join(site, "Mib", "Trap"))
        with open(os.path.join(site, "Orvo.ini"), "w") as f:
            f.write(ini)
        with open(os.path.join(site, "Mib", mib_name), "w") as f:
            f.write(mib)
        console = consoleproc.start(site, 4, name="snmpreadme", snmp=AGENT)
        self.addCleanup(console.stop)
        port = str(console.snmp_port)
        commands = re.split(r"^\$ ", session, flags=re.M)[1:]
        self.assertEqual(len(commands), 2, session)
        for command in commands:
            line, expected = command.split("\n", 1)
            argv = line.replace(":" + readme_port, ":" + port).split()
            # One try with a long time-out: the agent may still be starting.
            argv[1:1] = ["-r", "0", "-t", "10"]
            got = subprocess.run(argv, capture_output=True, text=True, timeout=60)
            self.assertEqual(got.returncode, 0, (argv, got.stderr))
            self.assertEqual(got.stdout + got.stderr,
                             expected.replace(" " + readme_port + "\n", " " + port + "\n"), argv)


if __name__ == "__main__":
    unittest.main(verbosity=2)
