#!/usr/bin/python3
"""Checks the console's BER encodings with two decoders of other makers.

Usage: ber_peer_check.py <vector dump program>

The program prints one JSON object per golden vector (its kind, the value it stands for and our
encoding in hex). Every encoding must be accepted by `openssl asn1parse -inform DER` with its
outer length covering exactly the octets given, and must decode with pyasn1, against the ASN.1
type the vector names, to the vector's value with no octet left over.
"""

import json
import os
import subprocess
import sys
import tempfile

from pyasn1.codec.ber import decoder
from pyasn1.type import char, namedtype, tag, univ, useful

import asn1_peer


def context(number, constructed=False):
    fmt = tag.tagFormatConstructed if constructed else tag.tagFormatSimple
    return tag.Tag(tag.tagClassContext, fmt, number)


def application(number, constructed=False):
    fmt = tag.tagFormatConstructed if constructed else tag.tagFormatSimple
    return tag.Tag(tag.tagClassApplication, fmt, number)


class DeviceID(univ.Choice):
    componentType = namedtype.NamedTypes(
        namedtype.NamedType("dialingNumber", char.IA5String().subtype(implicitTag=context(0))),
        namedtype.NamedType("deviceNumber", univ.Integer().subtype(implicitTag=context(1))),
    )


class Connection(univ.Sequence):
    tagSet = univ.Sequence.tagSet.tagImplicitly(application(11, True))
    componentType = namedtype.NamedTypes(
        namedtype.NamedType("call", univ.OctetString().subtype(implicitTag=context(2))),
        namedtype.NamedType("device", char.IA5String().subtype(implicitTag=context(0))),
    )


class SampleEvent(univ.Sequence):
    componentType = namedtype.NamedTypes(
        namedtype.NamedType("invokeId", univ.Integer()),
        namedtype.NamedType("operation", univ.Integer()),
        namedtype.NamedType("crossRef", univ.OctetString().subtype(implicitTag=application(21))),
        namedtype.NamedType("connection", Connection()),
        namedtype.NamedType("calling", char.IA5String().subtype(implicitTag=context(0))),
        namedtype.NamedType("called", char.IA5String().subtype(implicitTag=context(1))),
        namedtype.NamedType("state", univ.Enumerated().subtype(implicitTag=application(14))),
        namedtype.NamedType("cause", univ.Enumerated()),
        namedtype.NamedType("correlator", univ.OctetString()),
    )


TAG_CLASSES = [tag.tagClassUniversal, tag.tagClassApplication, tag.tagClassContext,
               tag.tagClassPrivate]


def pattern(n):
    return bytes(i & 0xFF for i in range(n))


def schema_and_expected(v):
    """The pyasn1 type of the vector and a function giving the value to compare."""
    kind = v["kind"]
    if kind in ("integer", "integer16", "unsigned"):
        return univ.Integer(), int, v["number"]
    if kind == "boolean":
        return univ.Boolean(), lambda x: int(bool(x)), v["number"]
    if kind == "enumerated":
        return univ.Enumerated(), int, v["number"]
    if kind == "octets":
        return univ.OctetString(), bytes, v["text"].encode("latin-1")
    if kind == "octet-length":
        return univ.OctetString(), bytes, pattern(v["number"])
    if kind == "ia5":
        return char.IA5String(), str, v["text"]
    if kind == "oid":
        return univ.ObjectIdentifier(), asn1_peer.oid_text, v["decoded"]
    if kind == "bits":
        return univ.BitString(), asn1_peer.bit_text, v["text"]
    if kind == "flags":
        return (univ.BitString().subtype(implicitTag=context(0)), asn1_peer.bit_text, v["text"])
    if kind == "null":
        return univ.Null(), lambda x: None, None
    if kind == "utctime":
        return useful.UTCTime(), str, v["text"]
    if kind == "tagged-integer":
        t = tag.Tag(TAG_CLASSES[v["tagClass"]], tag.tagFormatSimple, v["tagNumber"])
        return univ.Integer().subtype(implicitTag=t), int, v["number"]
    if kind == "device-digits":
        return DeviceID(), lambda x: str(x["dialingNumber"]), v["text"]
    if kind == "device-number":
        return DeviceID(), lambda x: int(x["deviceNumber"]), v["number"]
    if kind == "sample-event":
        return SampleEvent(), sample_fields, v["fields"]
    raise ValueError("unknown kind " + kind)


def sample_fields(x):
    call = bytes(x["connection"]["call"])
    ref = bytes(x["crossRef"])
    return {
        "invokeId": int(x["invokeId"]),
        "operation": int(x["operation"]),
        "crossRef": int.from_bytes(ref, "big"),
        "callId": int.from_bytes(call, "big"),
        "device": str(x["connection"]["device"]),
        "calling": str(x["calling"]),
        "called": str(x["called"]),
        "state": int(x["state"]),
        "cause": int(x["cause"]),
        "correlator": bytes(x["correlator"]).decode("latin-1"),
    }


def main():
    dump = subprocess.run([sys.argv[1]], check=True, capture_output=True, text=True).stdout
    vectors = [json.loads(line) for line in dump.splitlines() if line.strip()]
    passed = failed = 0
    with tempfile.TemporaryDirectory() as work:
        for v in vectors:
            der = bytes.fromhex(v["hex"])
            problems = []
            problems += asn1_peer.openssl_check(der, os.path.join(work, "v.der"))
            try:
                schema, convert, expected = schema_and_expected(v)
                value, rest = decoder.decode(der, asn1Spec=schema)
                if rest:
                    problems.append("pyasn1 left %d octets" % len(rest))
                got = convert(value)
                if got != expected:
                    problems.append("pyasn1 decoded %r, expected %r" % (got, expected))
            except Exception as e:  # a decoder error is a failed vector, not a crash
                problems.append("pyasn1: %s" % e)
            if problems:
                failed += 1
                print("FAIL %s (%s): %s" % (v["name"], v["hex"][:80], "; ".join(problems)))
            else:
                passed += 1
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed or not passed else 0


if __name__ == "__main__":
    sys.exit(main())
