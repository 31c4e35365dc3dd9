"""Helpers shared by the independent ASN.1 decoders of the tests: openssl asn1parse acceptance
and the text forms the console uses for object identifiers and bit strings."""

import re
import subprocess

ROOT_NAMES = {0: "ccitt", 1: "iso", 2: "joint-iso-ccitt"}
_HEADER = re.compile(r"^\s*0:d=0\s+hl=(\d+)\s+l=\s*(\d+|inf)")


def oid_text(oid):
    """The console's dotted text of an object identifier: the first arc by its name."""
    arcs = tuple(oid)
    return ".".join([ROOT_NAMES[arcs[0]]] + [str(a) for a in arcs[1:]])


def bit_text(bits):
    return "".join(str(int(b)) for b in bits)


def openssl_check(der, path):
    """Problems openssl asn1parse finds with `der` (empty when it takes the whole of it)."""
    with open(path, "wb") as f:
        f.write(der)
    run = subprocess.run(["openssl", "asn1parse", "-inform", "DER", "-in", path],
                         capture_output=True, text=True)
    problems = []
    if run.returncode != 0 or "error" in (run.stdout + run.stderr).lower():
        problems.append("openssl asn1parse refused it: %s" % (run.stderr or run.stdout).strip())
        return problems
    first = run.stdout.splitlines()[0] if run.stdout else ""
    m = _HEADER.match(first)
    if not m:
        problems.append("openssl asn1parse printed no header: %r" % first)
    elif m.group(2) != "inf" and int(m.group(1)) + int(m.group(2)) != len(der):
        problems.append("openssl asn1parse saw %s + %s octets of %d" % (m.group(1), m.group(2),
                                                                       len(der)))
    return problems
