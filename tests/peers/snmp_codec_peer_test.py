#!/usr/bin/python3
"""The SNMP message codec against real peers.

Usage: snmp_codec_peer_test.py <snmp_codec_tool>

- net-snmp's snmpget, snmpgetnext and snmpset send their requests to a socket of this test; our
  decoder must read them as sent, and our response, sent back to the tool, must be printed by it
  as the values and error we put in.
- Our responses and traps are accepted whole by openssl asn1parse and decode with pyasn1 against
  the RFC 1157 schema to the values we put in.
- Our trap, sent to net-snmp's snmptrapd, is logged with its enterprise, codes and bindings.
"""

import atexit
import json
import os
import socket
import subprocess
import sys
import tempfile

from pyasn1.codec.ber import decoder

import asn1_peer
import snmp_peer

TOOL = sys.argv[1]
failures = []
passed = 0


def check(cond, what):
    global passed
    if cond:
        passed += 1
    else:
        failures.append(what)
        print("FAIL:", what)


def tool(*args):
    run = subprocess.run([TOOL] + list(args), capture_output=True, text=True, timeout=30)
    if run.returncode != 0:
        raise RuntimeError("%s: %s" % (args[0], run.stderr))
    return run.stdout.strip()


def exchange(tool_name, args, answer):
    """Runs a net-snmp tool against a socket of ours; `answer(request_hex)` gives the response
    hex (or None to stay silent). Returns (decoded request, tool's exit, stdout, stderr)."""
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", 0))
    s.settimeout(20)
    proc = snmp_peer.start_net_snmp(tool_name, "public", s.getsockname()[1], *args)
    data, peer = s.recvfrom(65535)
    req_hex = data.hex()
    decoded = json.loads(tool("decode", req_hex))
    reply = answer(req_hex)
    if reply is not None:
        s.sendto(bytes.fromhex(reply.replace(" ", "")), peer)
    out, err = proc.communicate(timeout=30)
    s.close()
    return decoded, proc.returncode, out, err


def pyasn1_message(der):
    msg, rest = decoder.decode(der, asn1Spec=snmp_peer.Message())
    return msg, rest


with tempfile.TemporaryDirectory() as tmp:
    # snmptrapd (step 6) starts while the other steps run.
    receiver = snmp_peer.TrapReceiver(tmp, wait=False)
    atexit.register(receiver.close)
    # 1. snmpget: one binding, answered with an INTEGER.
    oid = "1.3.6.1.4.1.500.1.10009.1001.1.2.0"
    req, code, out, err = exchange("snmpget", [oid],
                                   lambda h: tool("respond", h, "0", "i:162"))
    check(req["version"] == 0 and req["community"] == "public" and req["type"] == 0,
          "snmpget header decoded: %r" % req)
    check(len(req["bindings"]) == 1 and req["bindings"][0]["oid"] == "iso." + oid[2:]
          and req["bindings"][0]["text"] is None, "snmpget binding decoded: %r" % req)
    check(code == 0 and out.strip() == ".%s = INTEGER: 162" % oid,
          "snmpget printed our INTEGER: %r %r" % (out, err))

    # 2. snmpget of three objects answered with several kinds, in the order asked.
    oids = ["1.3.6.1.2.1.1.1.0", "1.3.6.1.4.1.500.1.12.3.1", "1.3.6.1.4.1.500.1.12.3.2"]
    values = ["s:Orvo console", "c:4294967295", "o:iso.3.6.1.4.1.500.1.10009"]
    req, code, out, err = exchange("snmpget", oids,
                                   lambda h: tool("respond", h, "0", *values))
    check([b["oid"] for b in req["bindings"]] == ["iso." + o[2:] for o in oids],
          "bindings in message order: %r" % req)
    lines = out.strip().splitlines()
    check(code == 0 and lines == ['.1.3.6.1.2.1.1.1.0 = STRING: "Orvo console"',
                                  ".1.3.6.1.4.1.500.1.12.3.1 = Counter32: 4294967295",
                                  ".1.3.6.1.4.1.500.1.12.3.2 = OID: .1.3.6.1.4.1.500.1.10009"],
          "snmpget printed three values: %r %r" % (out, err))

    # 3. snmpset with every value kind a manager can send.
    sets = [("1.3.6.1.4.1.500.1.1.1.0", "i", "-5", (0, 2), "-5"),
            ("1.3.6.1.4.1.500.1.1.2.0", "s", "secret", (0, 4), "secret"),
            ("1.3.6.1.4.1.500.1.1.3.0", "u", "4000000000", (1, 2), "4000000000"),
            ("1.3.6.1.4.1.500.1.1.4.0", "t", "12345", (1, 3), "12345"),
            ("1.3.6.1.4.1.500.1.1.5.0", "o", "1.3.6.1.9", (0, 6), "iso.3.6.1.9"),
            ("1.3.6.1.4.1.500.1.1.6.0", "x", "00410042", (0, 4), "\x00A\x00B"),
            ("1.3.6.1.4.1.500.1.1.7.0", "a", "10.1.2.3", (1, 0), None)]
    args = []
    for o, t, v, _, _ in sets:
        args += [o, t, v]
    req, code, out, err = exchange("snmpset", args,
                                   lambda h: tool("respond", h, "3"))
    check(req["type"] == 3 and len(req["bindings"]) == len(sets), "snmpset decoded: %r" % req)
    for (o, t, v, tag_, text), b in zip(sets, req["bindings"]):
        check((b["cls"], b["number"]) == tag_ and b["text"] == text,
              "snmpset value %s %s decoded: %r" % (t, v, b))
    check(code != 0 and "badValue" in (out + err),
          "snmpset reported our badValue: %r %r" % (out, err))

    # 4. snmpgetnext sends type 1.
    req, code, out, err = exchange("snmpgetnext", ["1.3.6.1.4.1.500.1.12.3"],
                                   lambda h: tool("respond", h, "2"))
    check(req["type"] == 1, "snmpgetnext type: %r" % req)
    check("noSuchName" in (out + err),
          "snmpgetnext reported our noSuchName: %r %r" % (out, err))

    # 5. Our response and trap: openssl asn1parse and pyasn1.
    get_hex = None
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", 0))
    s.settimeout(20)
    proc = snmp_peer.start_net_snmp("snmpget", "orvo", s.getsockname()[1],
                                    "1.3.6.1.4.1.500.1.10009.1001.1.3.0", timeout=1)
    data, _ = s.recvfrom(65535)
    # Only its request is wanted: no answer is waited out.
    proc.kill()
    proc.communicate(timeout=30)
    s.close()
    response = bytes.fromhex(tool("respond", data.hex(), "0", "s:" + "x" * 300).replace(" ", ""))
    check(not asn1_peer.openssl_check(response, os.path.join(tmp, "response.der")),
          "openssl takes our long response: %r" % asn1_peer.openssl_check(
              response, os.path.join(tmp, "response.der")))
    msg, rest = pyasn1_message(response)
    pdu = msg["data"].getComponent()
    check(rest == b"" and msg["data"].getName() == "get-response" and
          bytes(msg["community"]) == b"orvo" and
          snmp_peer.binding_value(pdu["variable-bindings"][0]["value"]) == ("string", b"x" * 300),
          "pyasn1 reads our response: %r" % msg)

    trap = bytes.fromhex(tool("trap", "public", "10204", "4", "10.0.0.1", "1234",
                              "iso.3.6.1.4.1.500.2.10204.4.1=i:1",
                              "iso.3.6.1.4.1.500.2.10204.4.2=s:hello").replace(" ", ""))
    check(not asn1_peer.openssl_check(trap, os.path.join(tmp, "trap.der")),
          "openssl takes our trap")
    msg, rest = pyasn1_message(trap)
    tp = msg["data"].getComponent()
    check(rest == b"" and msg["data"].getName() == "trap" and
          asn1_peer.oid_text(tp["enterprise"]) == "iso.3.6.1.4.1.500.2.10204.4" and
          bytes(tp["agent-addr"]) == bytes([10, 0, 0, 1]) and int(tp["generic-trap"]) == 6 and
          int(tp["specific-trap"]) == 4 and int(tp["time-stamp"]) == 1234 and
          [snmp_peer.binding_value(b["value"]) for b in tp["variable-bindings"]] ==
          [("number", 1), ("string", b"hello")],
          "pyasn1 reads our trap: %r" % msg)

    # 6. snmptrapd logs our trap.
    try:
        receiver.wait_listening()
        t = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        t.sendto(trap, ("127.0.0.1", receiver.port))
        t.close()
        got = receiver.wait_traps(1)
        check(len(got) == 1 and got[0].split("|")[1:] == [
            ".1.3.6.1.4.1.500.2.10204.4", "6", ".4", "1234",
            '.1.3.6.1.4.1.500.2.10204.4.1 = INTEGER: 1~'
            '.1.3.6.1.4.1.500.2.10204.4.2 = STRING: "hello"'],
              "snmptrapd logged our trap: %r" % got)
    finally:
        receiver.close()

print("%d passed, %d failed" % (passed, len(failures)))
sys.exit(1 if failures else 0)
