#!/usr/bin/python3
"""Checks the console's CSTA encodings with two decoders of other makers.

Usage: csta_peer_check.py <vector dump program>

Each golden vector (our encoding of a CSTA value, a ROSE or an ACSE APDU, or octets that our
decoders read) must be accepted by `openssl asn1parse -inform DER` with its outer length covering
exactly the octets, and must decode with the pyasn1 schema it names (tests/peers/csta_asn1.py)
to the value it names, with no octet left over. Vectors of the two documented shapes that are not
proper BER are listed by name and skipped.
"""

import json
import os
import subprocess
import sys
import tempfile

from pyasn1.codec.ber import decoder

import asn1_peer
import csta_asn1


def main():
    dump = subprocess.run([sys.argv[1]], check=True, capture_output=True, text=True).stdout
    vectors = [json.loads(line) for line in dump.splitlines() if line.strip()]
    passed = failed = skipped = 0
    checked = []
    for v in vectors:
        if v["nonBer"]:
            skipped += 1
            print("skip %s: %s" % (v["name"], v["nonBer"]))
        else:
            checked.append(v)
    ders = [bytes.fromhex(v["hex"]) for v in checked]
    with tempfile.TemporaryDirectory() as work:
        # One run of openssl over every vector; one it does not take whole is run on its own.
        refused = asn1_peer.openssl_check_each(ders, os.path.join(work, "v.der"))
    for i, (v, der) in enumerate(zip(checked, ders)):
        problems = list(refused.get(i, []))
        if v["schema"]:
            try:
                schema = csta_asn1.SCHEMAS[v["schema"]]
                value, rest = decoder.decode(der, asn1Spec=schema)
                if rest:
                    problems.append("pyasn1 left %d octets" % len(rest))
                got = csta_asn1.plain(value)
                if got != v["value"]:
                    problems.append("pyasn1 decoded %s, expected %s"
                                    % (json.dumps(got), json.dumps(v["value"])))
            except Exception as e:  # a decoder error is a failed vector, not a crash
                problems.append("pyasn1: %s" % e)
        if problems:
            failed += 1
            print("FAIL %s (%s): %s" % (v["name"], v["hex"][:80], "; ".join(problems)))
        else:
            passed += 1
    print("%d passed, %d failed, %d skipped" % (passed, failed, skipped))
    return 1 if failed or not passed else 0


if __name__ == "__main__":
    sys.exit(main())
