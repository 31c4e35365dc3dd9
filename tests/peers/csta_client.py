"""A CSTA client for the tests: BER APDUs built and read with pyasn1 (the schemas of
csta_asn1.py), each checked by `openssl asn1parse` (at the latest when the client closes), over
TCP with the CSTA framing (every APDU preceded by its length in two octets, high octet first).

    client = CstaClient(port)
    client.associate("agent", "6092")              -> "accepted", "refused", "held" or "aborted"
    xref = client.monitor_start("201")             -> the monitor's cross-reference octets
    conn = client.make_call("201", "202")          -> the result ConnectionID (plain dict)
    report = client.wait_event(lambda e: ...)      -> one decoded event report
"""

import copy
import os
import queue
import socket
import struct
import tempfile
import threading
import time

from pyasn1.codec.ber import decoder, encoder
from pyasn1.type import univ

import asn1_peer
import csta_asn1 as c

APPLICATION_CONTEXT = "1.3.12.0.218.200"
OP_EVENT_REPORT = 21
OP_MAKE_CALL = 10
OP_CLEAR_CONNECTION = 5
OP_MONITOR_START = 71
OP_MONITOR_STOP = 73
OP_SNAPSHOT_DEVICE = 74

MonitorStartArgument = c.seq(c.req("monitorObject", c.MonitorObject),
                             c.opt("monitorFilter", c.MonitorFilter),
                             c.opt("monitorType", univ.Enumerated()))
MonitorStartResult = c.seq(c.req("crossRefIdentifier", c.MonitorCrossRefID),
                           c.opt("monitorFilter", c.MonitorFilter))
MakeCallArgument = c.seq(c.req("callingDevice", c.DeviceID),
                         c.req("calledDirectoryNumber", c.CalledDeviceID))
ClearConnectionArgument = c.ConnectionID
SnapshotDeviceArgument = c.DeviceID
MonitorStopArgument = c.MonitorCrossRefID


class ProtocolError(AssertionError):
    pass


# -- BER arguments written by hand, for the services whose argument the schemas above do not
# -- name (each is still checked by openssl asn1parse before it is sent)
def tlv(tag, *contents):
    body = b"".join(contents)
    n = len(body)
    if n < 0x80:
        length = bytes([n])
    elif n < 0x100:
        length = bytes([0x81, n])
    else:
        length = bytes([0x82, n >> 8, n & 0xFF])
    return bytes([tag]) + length + body


def ber_device(text):
    """DeviceID, dialling digits [0]."""
    return tlv(0x80, text.encode("latin-1"))


def ber_called(text):
    """CalledDeviceID [APPLICATION 2] { [0] digits }."""
    return tlv(0x62, ber_device(text))


def ber_connection(call_id, device):
    """ConnectionID [APPLICATION 11] { [2] call, [0] device }."""
    return tlv(0x6B, tlv(0x82, call_id.to_bytes(4, "big")), ber_device(device))


def ber_pair(first, second):
    """ConnectionPair [2] { first, second }, each a (call, device) pair."""
    return tlv(0xA2, ber_connection(*first), ber_connection(*second))


def ber_seq(*elements):
    return tlv(0x30, *elements)


def ber_enumerated(value):
    return tlv(0x0A, bytes([value]))


def octets_of(plain_value):
    """The octets of an OCTET STRING in its plain form ("0x..." or ASCII text)."""
    if plain_value.startswith("0x"):
        return bytes.fromhex(plain_value[2:])
    return plain_value.encode("latin-1")


# The octets sent and received, checked by openssl asn1parse in runs over many of them (a run
# per APDU would cost a process each): when a client closes, and whenever this many wait. The
# same octets are checked once (a test that waits for one event report reads the others it kept
# again and again).
CHECK_BATCH = 200
_to_check = []
_taken_whole = set()
_check_lock = threading.Lock()


def check_der(octets):
    """openssl asn1parse must take the octets whole: checked with the next run of
    check_pending()."""
    octets = bytes(octets)
    with _check_lock:
        if octets in _taken_whole:
            return
        _taken_whole.add(octets)
        _to_check.append(octets)
        full = len(_to_check) >= CHECK_BATCH
    if full:
        check_pending()


def check_pending():
    """Checks every octets given to check_der() since the last run; ProtocolError naming those
    openssl asn1parse did not take whole."""
    with _check_lock:
        ders = list(_to_check)
        del _to_check[:]
    if not ders:
        return
    with tempfile.TemporaryDirectory() as work:
        problems = asn1_peer.openssl_check_each(ders, os.path.join(work, "apdus.der"))
    if problems:
        raise ProtocolError("; ".join("%s: %s" % (ders[i].hex(), "; ".join(p))
                                      for i, p in sorted(problems.items())))


def decode_whole(octets, schema):
    value, rest = decoder.decode(bytes(octets), asn1Spec=schema)
    if rest:
        raise ProtocolError("%d octets left after %s" % (len(rest), octets.hex()))
    return value


class Apdu:
    """One received APDU: kind ("invoke", "result", "error", "reject", "aare", "rlre", "abrt"),
    its octets and its plain value."""

    SPECS = {0xA1: ("invoke", c.Invoke), 0xA2: ("result", c.ReturnResult),
             0xA3: ("error", c.ReturnError), 0xA4: ("reject", c.Reject),
             0x61: ("aare", c.AARE), 0x63: ("rlre", c.RLRE), 0x64: ("abrt", c.ABRT)}

    def __init__(self, octets):
        self.octets = bytes(octets)
        if not self.octets or self.octets[0] not in self.SPECS:
            raise ProtocolError("unknown APDU %s" % self.octets.hex())
        check_der(self.octets)
        self.kind, schema = self.SPECS[self.octets[0]]
        self.raw = decode_whole(self.octets, schema)
        self.value = c.plain(self.raw)
        self.invoke_id = self.value.get("invokeId")
        self.arguments = {}     # schema: the argument decoded with it

    def argument(self, schema):
        """The argument of an invoke (or the result of a return result), decoded with schema
        (once: a kept APDU is looked at by every later wait)."""
        if id(schema) not in self.arguments:
            self.arguments[id(schema)] = self._decode_argument(schema)
        return copy.deepcopy(self.arguments[id(schema)])

    def _decode_argument(self, schema):
        if self.kind == "invoke":
            any_value = self.raw["argument"]
        elif self.kind == "result":
            any_value = self.raw["result"]["result"]
        else:
            raise ProtocolError("%s has no argument" % self.kind)
        octets = bytes(any_value)
        check_der(octets)
        return c.plain(decode_whole(octets, schema))

    def __repr__(self):
        return "Apdu(%s, %s)" % (self.kind, self.octets.hex())


class CstaClient:
    def __init__(self, port, host="127.0.0.1", timeout=30.0, source=None):
        self.sock = socket.create_connection((host, port), timeout=timeout,
                                             source_address=(source, 0) if source else None)
        self.sock.settimeout(None)
        self.timeout = timeout
        self.received = queue.Queue()
        self.kept = []              # APDUs read past while waiting for another
        self.next_invoke = 1
        self.closed = threading.Event()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    # -- framing --
    def _read_exactly(self, n):
        data = b""
        while len(data) < n:
            chunk = self.sock.recv(n - len(data))
            if not chunk:
                return None
            data += chunk
        return data

    def _read(self):
        try:
            while True:
                head = self._read_exactly(2)
                if head is None:
                    break
                body = self._read_exactly(struct.unpack(">H", head)[0])
                if body is None:
                    break
                self.received.put(body)
        except OSError:
            pass
        self.closed.set()
        self.received.put(None)

    def send(self, octets):
        self.sock.sendall(struct.pack(">H", len(octets)) + octets)

    def close(self):
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.sock.close()
        self.reader.join(timeout=5)
        check_pending()

    def wait(self, predicate, timeout=None):
        """The first APDU (kept or new) that satisfies the predicate; the others stay kept."""
        for i, apdu in enumerate(self.kept):
            if predicate(apdu):
                return self.kept.pop(i)
        deadline = time.monotonic() + (timeout or self.timeout)
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise ProtocolError("no such APDU; kept: %r" % self.kept)
            try:
                octets = self.received.get(timeout=left)
            except queue.Empty:
                continue
            if octets is None:
                self.received.put(None)
                raise ProtocolError("connection closed; kept: %r" % self.kept)
            apdu = Apdu(octets)
            if predicate(apdu):
                return apdu
            self.kept.append(apdu)

    # -- association --
    def associate(self, user, password, association_type=1):
        aarq = c.AARQ.clone()
        aarq["protocolVersion"] = "'1'B"
        aarq["applicationContext"] = APPLICATION_CONTEXT
        value = aarq["callingAuthentication"]["external"]["encoding"]
        value["type"] = association_type
        value["user"] = user.encode("latin-1")
        value["password"] = password.encode("latin-1")
        self.send(encoder.encode(aarq))
        answer = self.wait(lambda a: a.kind in ("aare", "abrt"))
        if answer.kind == "abrt":
            return "aborted"
        if answer.octets[answer.octets.index(b"\x82\x03") + 4] == 0:
            return "accepted"
        # A wrong password is an authentication-failure (13); a refusal without a check (held
        # off, or past the server's budget of failed checks) says no reason (1).
        diagnostic = answer.octets[answer.octets.index(b"\x83\x05") + 6]
        return "refused" if diagnostic == 13 else "held"

    def release(self):
        self.send(bytes.fromhex("6203800100"))
        return self.wait(lambda a: a.kind == "rlre")

    # -- operations --
    def invoke(self, opcode, argument_value):
        invoke_id = self.next_invoke
        self.next_invoke += 1
        inv = c.Invoke.clone()
        inv["invokeId"] = invoke_id
        inv["opcode"] = opcode
        inv["argument"] = univ.Any(encoder.encode(argument_value))
        octets = encoder.encode(inv)
        check_der(octets)
        self.send(octets)
        return invoke_id

    def invoke_raw(self, opcode, argument_octets):
        """An invoke whose argument is given as BER octets."""
        check_der(argument_octets)
        return self.invoke(opcode, univ.Any(argument_octets))

    def answer_of(self, invoke_id, timeout=None):
        return self.wait(lambda a: a.kind in ("result", "error", "reject")
                         and a.invoke_id == invoke_id, timeout)

    def expect_result(self, invoke_id, schema=None):
        answer = self.answer_of(invoke_id)
        if answer.kind != "result":
            raise ProtocolError("invoke %d answered %s %r" % (invoke_id, answer.kind,
                                                             answer.value))
        return answer.argument(schema) if schema is not None else answer

    def monitor_start(self, device):
        arg = MonitorStartArgument.clone()
        arg["monitorObject"]["device"]["dialingNumber"] = device
        arg["monitorType"] = 1
        invoke_id = self.invoke(OP_MONITOR_START, arg)
        return self.expect_result(invoke_id, MonitorStartResult)["crossRefIdentifier"]

    def make_call(self, calling, called):
        arg = MakeCallArgument.clone()
        arg["callingDevice"]["dialingNumber"] = calling
        arg["calledDirectoryNumber"]["deviceIdentifier"]["dialingNumber"] = called
        return self.invoke(OP_MAKE_CALL, arg)

    def clear_connection(self, call_id, device):
        arg = ClearConnectionArgument.clone()
        arg["call"] = call_id.to_bytes(4, "big")
        arg["device"]["staticID"]["dialingNumber"] = device
        return self.invoke(OP_CLEAR_CONNECTION, arg)

    def snapshot_device(self, device):
        arg = SnapshotDeviceArgument.clone()
        arg["dialingNumber"] = device
        return self.invoke(OP_SNAPSHOT_DEVICE, arg)

    def monitor_stop(self, xref):
        arg = MonitorStopArgument.clone(value=octets_of(xref))
        return self.invoke(OP_MONITOR_STOP, arg)

    def wait_event(self, predicate=lambda e: True, timeout=None):
        """The next event report whose argument (plain EventReportArgument) satisfies the
        predicate; the invoke's own fields are under "_invoke"."""
        def matches(apdu):
            if apdu.kind != "invoke" or apdu.value.get("opcode") != OP_EVENT_REPORT:
                return False
            apdu.event = apdu.argument(c.EventReportArgument)
            return predicate(apdu.event)
        return self.wait(matches, timeout).event


def call_event(report):
    """(alternative name, its fields) of a call event report, or (None, None)."""
    info = report["eventSpecificInfo"]
    if "callEvent" not in info:
        return None, None
    ((name, fields),) = info["callEvent"].items()
    return name, fields
