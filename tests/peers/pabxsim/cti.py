"""The exchange's CTI application (object 135) as the console's CSTA server relies on it: the
list of the exchange's devices, the generic answer to call-control requests, snapshots, and the
call events of a simple call model. Standard library only.

Messages (kind 20, MSG_CTI): a code and 16-bit words, low byte first; the last two words are a
u32 context (low word first), which every answer carries back unchanged.

    2  FRM_CTI_DEVICES_EXISTENTES      -> 3 entries of 16 words {u16 number, u16 kind, u8 flag,
                                          u8 0, char name[26]}
    4  FRM_CTI_SNAPSHOT_DEVICE         -> 5 entries of 16 words {u32 call, u16 state, name[26]}
    6  FRM_CTI_SNAPSHOT_CALL           -> 7 u32 call, entries of 16 words {u16 state, name[30]}
    8  FRM_CTI_ESCAPE                  -> 8 [0, escape_value]
    19 FRM_CTI_MAKE_CALL               -> 11 FRM_CTI_RSP {u32 status, u8 value, 3 x 0, u16 the
                                          calling device}, then the call's first events
    15 FRM_CTI_CONFERENCE_CALL         -> FRM_CTI_RSP naming the controlling device, then
                                          CONFERENCED (1) on it: both calls joined in the held one
    17 FRM_CTI_CONSULTATION_CALL       -> FRM_CTI_RSP naming the device, then a new call from it
                                          to the consulted device (SERVICE_INITIATED, ...)
    18 FRM_CTI_HOLD_CALL               -> FRM_CTI_RSP naming the device, then HELD (7) on it
    21 FRM_CTI_PARK_CALL               -> FRM_CTI_RSP naming the device, then QUEUED (10) on it
    29 FRM_CTI_TRANSFER_CALL           -> FRM_CTI_RSP naming the transferring device, then
                                          TRANSFERRED (13) on it: the two other parties joined
    30 FRM_CTI_SINGLE_STEP_TRANSFER    -> FRM_CTI_RSP naming the device, then DELIVERED (3) and
                                          TRANSFERRED (13) on it: the call goes to the new device
    12-31 other call-control requests  -> 11 FRM_CTI_RSP {status 0, device 0} (or as scripted)
    32 FRM_CTI_MONITOR_START, IOCTRL_MONITOR_DEVICE (kind 6, 0xAA01): recorded
    1  FRM_CTI_EVENT (to the CSTA server 10102): u32 call, u16 device, u16 type, u16 length in
                                          bytes, then the event's data

Scripting (Python): ExchangeCti(sim.apps, devices) answers on its own; `requests` holds every
request seen (wait_request waits for one); `event(...)` sends one event; `answer_call(call)`
and `clear_call(call)` move a call made with MAKE_CALL on; `refuse_next` makes the next
call-control request be answered with {status, value}.
"""

import threading
import time

from .bridge import Message, bytes_of, words_of

MSG_IOCTRL = 6
MSG_CTI = 20
APP_PABX_CTI = 135
APP_CSTA_SERVER = 10102
IOCTRL_MONITOR_DEVICE = 0xAA01

FRM_CTI_EVENT = 1
FRM_CTI_DEVICES_EXISTENTES = 2
FRM_CTI_DEVICES_EXISTENTES_RSP = 3
FRM_CTI_SNAPSHOT_DEVICE = 4
FRM_CTI_SNAPSHOT_DEVICE_RSP = 5
FRM_CTI_SNAPSHOT_CALL = 6
FRM_CTI_SNAPSHOT_CALL_RSP = 7
FRM_CTI_ESCAPE = 8
FRM_CTI_RSP = 11
FRM_CTI_CONFERENCE_CALL = 15
FRM_CTI_CONSULTATION_CALL = 17
FRM_CTI_HOLD_CALL = 18
FRM_CTI_MAKE_CALL = 19
FRM_CTI_PARK_CALL = 21
FRM_CTI_TRANSFER_CALL = 29
FRM_CTI_SINGLE_STEP_TRANSFER = 30
FRM_CTI_MONITOR_START = 32
CALL_CONTROL = range(12, 32)

EVT_CONFERENCED = 1
EVT_CONNECTION_CLEARED = 2
EVT_DELIVERED = 3
EVT_ESTABLISHED = 5
EVT_HELD = 7
EVT_QUEUED = 10
EVT_TRANSFERRED = 13
EVT_ORIGINATED = 9
EVT_SERVICE_INITIATED = 12
EVT_PRIVATE_0 = 14

CAUSE_NORMAL = 22
STATE_ALERTING = 2
STATE_CONNECTED = 3
STATE_HELD = 7
STATE_QUEUED = 5
NO_CALL = 0xFFFF
ENTRY_WORDS = 16


def u16(v):
    return (v & 0xFFFF).to_bytes(2, "little")


def u32(v):
    return (v & 0xFFFFFFFF).to_bytes(4, "little")


def text(s):
    return s.encode("latin-1") + b"\x00"


def field(raw, start, size):
    """A NUL-terminated text of a fixed-size field."""
    return raw[start:start + size].split(b"\x00", 1)[0].decode("latin-1")


class Device:
    def __init__(self, number, name, kind=4, flag=1):
        self.number = number
        self.name = name
        self.kind = kind
        self.flag = flag


class Call:
    def __init__(self, call_id, calling, called, correlator):
        self.call_id = call_id
        self.calling = calling      # Device
        self.called = called        # Device or None (an outside number)
        self.called_text = called.name if called else ""
        self.correlator = correlator
        self.state = "delivered"


class ExchangeCti:
    def __init__(self, apps, devices, first_call=0x120, event_gap_s=0.02):
        self.apps = apps
        self.devices = list(devices)
        self.cond = threading.Condition()
        self.requests = []          # Message, in the order they came
        self.calls = {}
        self.next_call = first_call
        self.event_gap_s = event_gap_s
        self.refusal = None         # (status, value) for the next call-control request
        self.events_sent = []
        apps.on(self._mine, self._handle)

    # -- scripting --
    def by_name(self, name):
        for d in self.devices:
            if d.name == name:
                return d
        return None

    def wait_request(self, predicate, timeout=30.0, start=0):
        """The first request from index `start` on that satisfies the predicate, or None."""
        deadline = time.monotonic() + timeout
        with self.cond:
            i = start
            while True:
                while i < len(self.requests):
                    if predicate(self.requests[i]):
                        return self.requests[i]
                    i += 1
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self.cond.wait(left)

    def refuse_next(self, status, value):
        with self.cond:
            self.refusal = (status, value)

    def event(self, call_id, device, event_type, data=b"", dest=APP_CSTA_SERVER):
        """One FRM_CTI_EVENT to the CSTA server."""
        raw = u32(call_id) + u16(device) + u16(event_type) + u16(len(data)) + bytes(data)
        self.events_sent.append((call_id, device, event_type))
        return self.apps.send(Message(MSG_CTI, APP_PABX_CTI, dest, FRM_CTI_EVENT,
                                      words_of(raw) + [0, 0]))

    def answer_call(self, call_id):
        """The called device answers: established on both devices."""
        call = self.calls[call_id]
        call.state = "established"
        for d in self._parties(call):
            self.event(call_id, d.number, EVT_ESTABLISHED, self._established(call, d))

    def clear_call(self, call_id, by=None):
        """The call ends: connection cleared for every party, released by `by` (a Device)."""
        call = self.calls.pop(call_id)
        releasing = by or call.calling
        for d in self._parties(call):
            data = (u32(CAUSE_NORMAL) + u32(0) + u16(releasing.number) + text(releasing.name)
                    + text(call.correlator))
            self.event(call_id, d.number, EVT_CONNECTION_CLEARED, data)

    # -- the console's messages --
    @staticmethod
    def _mine(msg):
        return msg.destination == APP_PABX_CTI and (
            msg.kind == MSG_CTI or (msg.kind == MSG_IOCTRL and msg.code == IOCTRL_MONITOR_DEVICE))

    def _handle(self, msg):
        with self.cond:
            self.requests.append(msg)
            self.cond.notify_all()
        if msg.kind == MSG_IOCTRL or len(msg.data) < 2:
            return []
        context = msg.data[-2:]
        payload = bytes_of(msg.data[:-2])
        code = msg.code

        def reply(answer_code, raw):
            return Message(MSG_CTI, APP_PABX_CTI, msg.origin, answer_code,
                           words_of(raw) + context)

        if code == FRM_CTI_DEVICES_EXISTENTES:
            raw = b"".join(u16(d.number) + u16(d.kind) + bytes([d.flag, 0])
                           + d.name.encode("latin-1")[:25].ljust(26, b"\x00")
                           for d in self.devices)
            return [reply(FRM_CTI_DEVICES_EXISTENTES_RSP, raw)]
        if code == FRM_CTI_SNAPSHOT_DEVICE:
            name = field(payload, 0, 26)
            raw = b""
            for call in self.calls.values():
                parties = self._parties(call)
                if name not in [d.name for d in parties]:
                    continue
                for d in parties:
                    raw += (u32(call.call_id) + u16(self._state_of(call, d))
                            + d.name.encode("latin-1")[:25].ljust(26, b"\x00"))
            return [reply(FRM_CTI_SNAPSHOT_DEVICE_RSP, raw)]
        if code == FRM_CTI_SNAPSHOT_CALL:
            call_id = int.from_bytes(payload[0:4], "little")
            raw = u32(call_id)
            call = self.calls.get(call_id)
            for d in self._parties(call) if call else []:
                raw += (u16(self._state_of(call, d))
                        + d.name.encode("latin-1")[:29].ljust(30, b"\x00"))
            return [reply(FRM_CTI_SNAPSHOT_CALL_RSP, raw)]
        if code == FRM_CTI_ESCAPE:
            return [reply(FRM_CTI_ESCAPE, bytes([0, payload[1] if len(payload) > 1 else 0]))]
        if code in CALL_CONTROL:
            with self.cond:
                refusal, self.refusal = self.refusal, None
            if refusal:
                return [reply(FRM_CTI_RSP, u32(refusal[0]) + bytes([refusal[1], 0, 0, 0])
                              + u16(0))]
            if code == FRM_CTI_MAKE_CALL:
                return self._make_call(payload, reply)
            play = self.PLAYS.get(code)
            if play is not None:
                device, steps = play(self, payload)
                if device is not None:
                    # The answer is on the link before the events that complete the service.
                    self.apps.send(reply(FRM_CTI_RSP, u32(0) + bytes(4) + u16(device.number)))
                    self._later(steps)
                    return []
            return [reply(FRM_CTI_RSP, u32(0) + bytes(4) + u16(0))]
        return []

    def _later(self, steps):
        """Sends the events (call, device number, type, data) after the answer, in order."""
        def run():
            for call_id, device, event_type, data in steps:
                time.sleep(self.event_gap_s)
                self.event(call_id, device, event_type, data)
        threading.Thread(target=run, daemon=True).start()

    # -- the services that complete on an event: (the device the answer names, the events) --
    @staticmethod
    def _connection(payload, at=0, device_at=4):
        """(call, device text) of a connection in a request's layout."""
        return int.from_bytes(payload[at:at + 4], "little"), field(payload, device_at, 25)

    def _pair(self, payload):
        """(first call, first device, second call, second device) of a connection pair."""
        second = int.from_bytes(payload[0:4], "little")
        first = int.from_bytes(payload[4:8], "little")
        return first, field(payload, 33, 25), second, field(payload, 8, 25)

    def _hold(self, payload):
        call_id, name = self._connection(payload)
        d = self.by_name(name)
        if d is None:
            return None, []
        data = u32(CAUSE_NORMAL) + u32(STATE_HELD) + u16(d.number) + text(d.name) + text("")
        return d, [(call_id, d.number, EVT_HELD, data)]

    def _consultation(self, payload):
        call_id, name = self._connection(payload, device_at=5)
        d, consulted = self.by_name(name), self.by_name(field(payload, 30, 25))
        if d is None:
            return None, []
        call = Call(self.next_call, d, consulted, field(payload, 55, 128) if payload[4] else "")
        call.called_text = field(payload, 30, 25)
        self.next_call += 1
        self.calls[call.call_id] = call
        steps = [(call.call_id, d.number, EVT_SERVICE_INITIATED, u16(0) + text(""))]
        steps += [(call.call_id, p.number, EVT_DELIVERED, self._delivered(call))
                  for p in self._parties(call)]
        return d, steps

    def _conference(self, payload):
        held, held_name, active, active_name = self._pair(payload)
        d = self.by_name(held_name or active_name)
        if d is None:
            return None, []
        parties = []
        for call_id in (held, active):
            call = self.calls.get(call_id)
            for p in self._parties(call) if call else []:
                if p not in parties:
                    parties.append(p)
        others = [p for p in parties if p is not d] + [None, None]
        a, b = others[0], others[1]
        data = (u32(0) + u32(active) + u32(NO_CALL)
                + u16(d.number) + text(d.name)
                + u16(a.number if a else 0xFFFF) + text(a.name if a else "")
                + u16(b.number if b else 0xFFFF) + text(b.name if b else "")
                + text("") + u16(len(parties))
                + b"".join(u16(p.number) + text(p.name) for p in parties))
        self.calls.pop(active, None)
        return d, [(held, d.number, EVT_CONFERENCED, data)]

    def _transfer(self, payload):
        held, held_name, active, active_name = self._pair(payload)
        d = self.by_name(held_name or active_name)
        if d is None:
            return None, []
        held_call, active_call = self.calls.get(held), self.calls.get(active)

        def other(call):
            if call is None:
                return None
            return next((p for p in self._parties(call) if p is not d), None)
        transferred, to = other(held_call), other(active_call)
        merged = self.next_call
        self.next_call += 1
        data = (u32(CAUSE_NORMAL) + u32(STATE_CONNECTED) + u32(held) + u32(active) + u32(merged)
                + u16(transferred.number if transferred else 0xFFFF)
                + u16(to.number if to else 0xFFFF) + u16(0)
                + text(d.name) + text(transferred.name if transferred else "")
                + text(to.name if to else "") + text(""))
        self.calls.pop(held, None)
        self.calls.pop(active, None)
        if transferred and to:
            call = Call(merged, transferred, to, "")
            call.state = "established"
            self.calls[merged] = call
        return d, [(merged, d.number, EVT_TRANSFERRED, data)]

    def _single_step_transfer(self, payload):
        call_id, name = self._connection(payload, device_at=5)
        d, to = self.by_name(name), self.by_name(field(payload, 30, 25))
        if d is None:
            return None, []
        call = self.calls.get(call_id)
        remaining = next((p for p in self._parties(call) if p is not d), None) if call else None
        merged = self.next_call
        self.next_call += 1
        delivered = (u32(CAUSE_NORMAL) + u32(STATE_ALERTING) + u16(d.number)
                     + u16(to.number if to else 0xFFFF)
                     + b"".join(text(t) for t in (d.name, field(payload, 30, 25), d.name, "",
                                                  d.name, field(payload, 30, 25), "", "")))
        data = (u32(CAUSE_NORMAL) + u32(STATE_CONNECTED) + u32(call_id) + u32(call_id)
                + u32(merged) + u16(remaining.number if remaining else 0xFFFF)
                + u16(to.number if to else 0xFFFF) + u16(0)
                + text(d.name) + text(remaining.name if remaining else "")
                + text(field(payload, 30, 25)) + text(""))
        self.calls.pop(call_id, None)
        if remaining and to:
            self.calls[merged] = Call(merged, remaining, to, "")
        return d, [(call_id, d.number, EVT_DELIVERED, delivered),
                   (merged, d.number, EVT_TRANSFERRED, data)]

    def _park(self, payload):
        call_id, name = self._connection(payload, device_at=5)
        d = self.by_name(name)
        if d is None:
            return None, []
        data = (u32(CAUSE_NORMAL) + u32(STATE_QUEUED) + u32(1) + u16(0) + u16(0)
                + b"".join(text(t) for t in ("", d.name, d.name, "", "",
                                             field(payload, 30, 128) if payload[4] else "")))
        return d, [(call_id, d.number, EVT_QUEUED, data)]

    PLAYS = {FRM_CTI_HOLD_CALL: _hold, FRM_CTI_CONSULTATION_CALL: _consultation,
             FRM_CTI_CONFERENCE_CALL: _conference, FRM_CTI_TRANSFER_CALL: _transfer,
             FRM_CTI_SINGLE_STEP_TRANSFER: _single_step_transfer, FRM_CTI_PARK_CALL: _park}

    def _make_call(self, payload, reply):
        correlator = field(payload, 51, 128) if payload[0] else ""
        calling = self.by_name(field(payload, 1, 25))
        called_text = field(payload, 26, 25)
        if calling is None:
            return [reply(FRM_CTI_RSP, u32(1) + bytes([12, 0, 0, 0]) + u16(0))]
        call = Call(self.next_call, calling, self.by_name(called_text), correlator)
        call.called_text = called_text
        self.next_call += 1
        self.calls[call.call_id] = call
        # The answer goes first, sent before the events' thread starts (without a gap between
        # events that thread could otherwise win the race); the events follow it as the exchange
        # reports the new call.
        self.apps.send(reply(FRM_CTI_RSP, u32(0) + bytes(4) + u16(calling.number)))
        threading.Thread(target=self._first_events, args=(call,), daemon=True).start()
        return []

    def _first_events(self, call):
        time.sleep(self.event_gap_s)
        c = call.calling
        steps = [
            (c.number, EVT_SERVICE_INITIATED, u16(0) + text("")),
            (c.number, EVT_ORIGINATED, u16(0) + u16(0xFFFF) + text(c.name) + text(c.name)
             + text("") + text(call.called_text) + text(call.correlator)),
            (c.number, EVT_PRIVATE_0, u16(0) + text("") + text("ORVO")),
        ]
        for d in self._parties(call):
            steps.append((d.number, EVT_DELIVERED, self._delivered(call)))
        for device, event_type, data in steps:
            self.event(call.call_id, device, event_type, data)
            time.sleep(self.event_gap_s)

    # -- payloads --
    def _parties(self, call):
        return [call.calling] + ([call.called] if call.called else [])

    @staticmethod
    def _state_of(call, device):
        return STATE_CONNECTED if call.state == "established" or device is call.calling \
            else STATE_ALERTING

    def _delivered(self, call):
        called = call.called
        return (u32(CAUSE_NORMAL) + u32(STATE_ALERTING) + u16(call.calling.number)
                + u16(called.number if called else 0xFFFF)
                + text(call.calling.name)           # t1: the calling number
                + text(call.called_text)            # t2: the alerting device
                + text(call.calling.name)           # t3: the originating connection's device
                + text("")                          # t4
                + text(call.calling.name)           # t5: calling
                + text(call.called_text)            # t6: called
                + text(call.correlator)             # t7
                + text(""))                         # t8: no redirection

    def _established(self, call, device):
        return (u32(CAUSE_NORMAL) + u16(0) + u16(0) + u16(call.called.number if call.called
                                                          else 0xFFFF)
                + text(call.calling.name)           # t1
                + text(call.called_text)            # t2: the answering device
                + text(call.called_text)            # t3
                + text(call.calling.name)           # t4: the originating connection's device
                + text(call.calling.name)           # t5: calling
                + text(call.called_text)            # t6: called
                + text("")                          # t7: no redirection
                + text(call.correlator))            # t8
