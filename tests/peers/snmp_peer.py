"""Helpers of the SNMP tests: the RFC 1157 message schema for pyasn1, a fake manager side that
catches what net-snmp's tools send, and a private snmptrapd on a free port."""

import os
import socket
import subprocess
import time

from pyasn1.codec.ber import decoder, encoder
from pyasn1.type import namedtype, tag, univ

import asn1_peer


def _app(number):
    return tag.Tag(tag.tagClassApplication, tag.tagFormatSimple, number)


def _ctx(number):
    return tag.Tag(tag.tagClassContext, tag.tagFormatConstructed, number)


class IpAddress(univ.OctetString):
    tagSet = univ.OctetString.tagSet.tagImplicitly(_app(0))


class Counter(univ.Integer):
    tagSet = univ.Integer.tagSet.tagImplicitly(_app(1))


class Gauge(univ.Integer):
    tagSet = univ.Integer.tagSet.tagImplicitly(_app(2))


class TimeTicks(univ.Integer):
    tagSet = univ.Integer.tagSet.tagImplicitly(_app(3))


class Opaque(univ.OctetString):
    tagSet = univ.OctetString.tagSet.tagImplicitly(_app(4))


class ObjectSyntax(univ.Choice):
    componentType = namedtype.NamedTypes(
        namedtype.NamedType("number", univ.Integer()),
        namedtype.NamedType("string", univ.OctetString()),
        namedtype.NamedType("object", univ.ObjectIdentifier()),
        namedtype.NamedType("empty", univ.Null()),
        namedtype.NamedType("address", IpAddress()),
        namedtype.NamedType("counter", Counter()),
        namedtype.NamedType("gauge", Gauge()),
        namedtype.NamedType("ticks", TimeTicks()),
        namedtype.NamedType("arbitrary", Opaque()),
    )


class VarBind(univ.Sequence):
    componentType = namedtype.NamedTypes(
        namedtype.NamedType("name", univ.ObjectIdentifier()),
        namedtype.NamedType("value", ObjectSyntax()),
    )


class VarBindList(univ.SequenceOf):
    componentType = VarBind()


def _pdu(number):
    class Pdu(univ.Sequence):
        tagSet = univ.Sequence.tagSet.tagImplicitly(_ctx(number))
        componentType = namedtype.NamedTypes(
            namedtype.NamedType("request-id", univ.Integer()),
            namedtype.NamedType("error-status", univ.Integer()),
            namedtype.NamedType("error-index", univ.Integer()),
            namedtype.NamedType("variable-bindings", VarBindList()),
        )
    return Pdu


class TrapPdu(univ.Sequence):
    tagSet = univ.Sequence.tagSet.tagImplicitly(_ctx(4))
    componentType = namedtype.NamedTypes(
        namedtype.NamedType("enterprise", univ.ObjectIdentifier()),
        namedtype.NamedType("agent-addr", IpAddress()),
        namedtype.NamedType("generic-trap", univ.Integer()),
        namedtype.NamedType("specific-trap", univ.Integer()),
        namedtype.NamedType("time-stamp", TimeTicks()),
        namedtype.NamedType("variable-bindings", VarBindList()),
    )


class Pdus(univ.Choice):
    componentType = namedtype.NamedTypes(
        namedtype.NamedType("get-request", _pdu(0)()),
        namedtype.NamedType("get-next-request", _pdu(1)()),
        namedtype.NamedType("get-response", _pdu(2)()),
        namedtype.NamedType("set-request", _pdu(3)()),
        namedtype.NamedType("trap", TrapPdu()),
    )


class Message(univ.Sequence):
    componentType = namedtype.NamedTypes(
        namedtype.NamedType("version", univ.Integer()),
        namedtype.NamedType("community", univ.OctetString()),
        namedtype.NamedType("data", Pdus()),
    )


def binding_value(value):
    """(kind, python value) of an ObjectSyntax decoded by pyasn1."""
    kind = value.getName()
    v = value.getComponent()
    if kind in ("number", "counter", "gauge", "ticks"):
        return kind, int(v)
    if kind in ("string", "arbitrary", "address"):
        return kind, bytes(v)
    if kind == "object":
        return kind, asn1_peer.oid_text(v)
    return kind, None


PDU_NAMES = {0: "get-request", 1: "get-next-request", 2: "get-response", 3: "set-request"}


def encode_request(kind, community, oid, request_id=1, value=None):
    """The DER of an SNMPv1 message of PDU `kind` (0 Get .. 3 Set) with one binding of `oid`
    (dotted, numeric); its value NULL, or an OCTET STRING (bytes) or INTEGER (int)."""
    pdu = _pdu(kind)()
    pdu["request-id"] = request_id
    pdu["error-status"] = 0
    pdu["error-index"] = 0
    bind = VarBind()
    bind["name"] = univ.ObjectIdentifier(oid)
    syntax = ObjectSyntax()
    if value is None:
        syntax["empty"] = univ.Null("")
    elif isinstance(value, bytes):
        syntax["string"] = univ.OctetString(value)
    else:
        syntax["number"] = univ.Integer(value)
    bind["value"] = syntax
    binds = VarBindList()
    binds.append(bind)
    pdu["variable-bindings"] = binds
    msg = Message()
    msg["version"] = 0
    msg["community"] = community
    msg["data"][PDU_NAMES[kind]] = pdu
    return encoder.encode(msg)


def decode_message(der):
    """(community, PDU name, PDU) of a received message."""
    msg, _ = decoder.decode(der, asn1Spec=Message())
    data = msg["data"]
    return bytes(msg["community"]), data.getName(), data.getComponent()


def free_udp_port(host="127.0.0.1"):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind((host, 0))
    port = s.getsockname()[1]
    s.close()
    return port


class TrapReceiver:
    """net-snmp's snmptrapd, unprivileged, in the foreground on a free loopback port with a
    configuration of its own; every trap it logs is one line of `lines()`, with the community
    after a last '|' when `show_community` is set."""

    FORMAT = "TRAP %B|%N|%w|%q|%T|%V~%v"

    def __init__(self, workdir, communities=("public",), host="127.0.0.1", show_community=False,
                 wait=True):
        """Starts snmptrapd; with `wait`, returns once it listens (else call wait_listening())."""
        self.port = free_udp_port(host)
        self.log = os.path.join(workdir, "snmptrapd.log")
        conf = os.path.join(workdir, "snmptrapd.conf")
        fmt = self.FORMAT + ("|%P" if show_community else "") + "\\n"
        with open(conf, "w") as f:
            for community in communities:
                f.write("authCommunity log %s\n" % community)
            f.write("format1 %s\nformat2 %s\n" % (fmt, fmt))
            f.write("doNotFork yes\n")
        self.proc = subprocess.Popen(
            ["snmptrapd", "-f", "-n", "-C", "-c", conf, "-Lf", self.log, "-On",
             "-M", "/nonexistent", "-m", "", "--persistentDir=%s" % workdir,
             "-p", os.path.join(workdir, "snmptrapd.pid"),
             "udp:%s:%d" % (host, self.port)],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
            env=dict(os.environ, SNMPCONFPATH=workdir, SNMP_PERSISTENT_DIR=workdir, MIBS="",
                     MIBDIRS="/nonexistent"))
        if wait:
            self.wait_listening()

    def wait_listening(self):
        deadline = time.time() + 20
        while time.time() < deadline:
            if self.proc.poll() is not None:
                raise RuntimeError("snmptrapd ended: %s" % self.proc.stderr.read().decode())
            if os.path.exists(self.log):
                with open(self.log) as f:
                    if "NET-SNMP version" in f.read():
                        return
            time.sleep(0.05)
        raise RuntimeError("snmptrapd did not start")

    def lines(self):
        with open(self.log, errors="replace") as f:
            return [l.strip() for l in f if l.startswith("TRAP ")]

    def wait_traps(self, count, timeout=20):
        deadline = time.time() + timeout
        while time.time() < deadline:
            got = self.lines()
            if len(got) >= count:
                return got
            time.sleep(0.05)
        return self.lines()

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


# net-snmp's command-line tools: numeric OIDs, no MIB files, no configuration of the machine.
NET_SNMP_ENV = dict(os.environ, MIBS="", MIBDIRS="/nonexistent", SNMPCONFPATH="/nonexistent")


def net_snmp(tool, community, port, *args, timeout=3, retries=0, version="1"):
    """Runs snmpget/snmpgetnext/snmpset/snmpwalk against 127.0.0.1:port; (code, stdout, stderr)."""
    cmd = [tool, "-v", version, "-c", community, "-On", "-r", str(retries), "-t", str(timeout),
           "127.0.0.1:%d" % port] + list(args)
    run = subprocess.run(cmd, capture_output=True, text=True, env=NET_SNMP_ENV,
                         timeout=timeout * (retries + 1) + 30)
    return run.returncode, run.stdout, run.stderr


def start_net_snmp(tool, community, port, *args, timeout=30):
    cmd = [tool, "-v", "1", "-c", community, "-On", "-r", "0", "-t", str(timeout),
           "127.0.0.1:%d" % port] + list(args)
    return subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                            env=NET_SNMP_ENV)
