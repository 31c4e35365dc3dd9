"""Helpers shared by the independent ASN.1 decoders of the tests: openssl asn1parse acceptance
and the text forms the console uses for object identifiers and bit strings."""

import re
import subprocess

ROOT_NAMES = {0: "ccitt", 1: "iso", 2: "joint-iso-ccitt"}
_HEADER = re.compile(r"^\s*0:d=0\s+hl=(\d+)\s+l=\s*(\d+|inf)")
_TOP = re.compile(r"^\s*(\d+):d=0\s+hl=(\d+)\s+l=\s*(\d+|inf)")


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


def openssl_check_each(ders, path):
    """openssl_check of each of `ders`, with one run of openssl asn1parse over all of them one
    after the other: {index: problems} of those it does not take whole. A value it took whole
    in that run begins where ours does and ends where the next begins; any other (one with a
    wrong length, or one after a value that stopped the parse) is checked again on its own."""
    starts, at = {}, 0
    for i, der in enumerate(ders):
        starts[at] = i
        at += len(der)
    with open(path, "wb") as f:
        f.write(b"".join(ders))
    run = subprocess.run(["openssl", "asn1parse", "-inform", "DER", "-in", path],
                         capture_output=True, text=True)
    ends = sorted(starts)[1:] + [at]
    whole = set()
    for m in filter(None, map(_TOP.match, run.stdout.splitlines())):
        offset = int(m.group(1))
        if offset in starts and m.group(3) != "inf" and (
                offset + int(m.group(2)) + int(m.group(3)) == ends[starts[offset]]):
            whole.add(starts[offset])
    out = {}
    for i, der in enumerate(ders):
        if i not in whole:
            problems = openssl_check(der, path)
            if problems:
                out[i] = problems
    return out
