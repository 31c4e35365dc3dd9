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
                                          CONFERENCED (1) at every party: both calls joined in
                                          the held one
    17 FRM_CTI_CONSULTATION_CALL       -> FRM_CTI_RSP naming the device, then a new call from it
                                          to the consulted device (SERVICE_INITIATED, ...)
    18 FRM_CTI_HOLD_CALL               -> FRM_CTI_RSP naming the device, then HELD (7) on it
    21 FRM_CTI_PARK_CALL               -> FRM_CTI_RSP naming the device, then QUEUED (10) on it
    29 FRM_CTI_TRANSFER_CALL           -> FRM_CTI_RSP naming the transferring device, then
                                          TRANSFERRED (13) at every party: the held call's party
                                          joins the consultation call
    30 FRM_CTI_SINGLE_STEP_TRANSFER    -> FRM_CTI_RSP naming the device, then DELIVERED (3) on it
                                          and TRANSFERRED (13) at every party: the other party
                                          and the new device in a new call
    13 ANSWER_CALL                     -> ESTABLISHED (5) at every party
    14 CLEAR_CONNECTION                -> CONNECTION_CLEARED (2) at every party; the call ends
                                          when one party is left
    27 RETRIEVE_CALL                   -> RETRIEVED (11) on the device
    12 ALTERNATE_CALL                  -> HELD on the active call, RETRIEVED on the held one
    26 RECONNECT_CALL                  -> CONNECTION_CLEARED on the active call, RETRIEVED on the
                                          held one
    22 DEFLECT_CALL                    -> DIVERTED (4) at the alerting device, DELIVERED at the
                                          new destination and the caller
    24 DIRECTED_PICKUP, 25 GROUP_PICKUP -> DIVERTED at the alerting device, ESTABLISHED at the
                                          caller and the device that picked the call up
    Each of these is answered FRM_CTI_RSP naming the device before its events; other
    call-control requests (12-31) get FRM_CTI_RSP {status 0, device 0} (or as scripted)
    32 FRM_CTI_MONITOR_START, IOCTRL_MONITOR_DEVICE (kind 6, 0xAA01): recorded
    1  FRM_CTI_EVENT (to the CSTA server 10102): u32 call, u16 device, u16 type, u16 length in
                                          bytes, then the event's data

Scripting (Python): ExchangeCti(sim.apps, devices) answers on its own; `requests` holds every
request seen (wait_request waits for one); `event(...)` sends one event; `answer_call(call)`
and `clear_call(call)` move a call made with MAKE_CALL on; `refuse_next` makes the next
call-control request be answered with {status, value}; `plan_calls(plan)` decides per MAKE_CALL
(by its correlator) whether the exchange reports its call at once, late by some seconds, never,
or holds its events until `release_held(call)` sends them now or with a later MAKE_CALL (before
that request's answer, after it, among its call's events, or after them). `made` lists the calls
of MAKE_CALL in the order their requests were taken.
"""

import heapq
import itertools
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
FRM_CTI_ALTERNATE_CALL = 12
FRM_CTI_ANSWER_CALL = 13
FRM_CTI_CLEAR_CONNECTION = 14
FRM_CTI_CONFERENCE_CALL = 15
FRM_CTI_CONSULTATION_CALL = 17
FRM_CTI_HOLD_CALL = 18
FRM_CTI_MAKE_CALL = 19
FRM_CTI_PARK_CALL = 21
FRM_CTI_DEFLECT_CALL = 22
FRM_CTI_DIRECTED_PICKUP = 24
FRM_CTI_GROUP_PICKUP = 25
FRM_CTI_RECONNECT_CALL = 26
FRM_CTI_RETRIEVE_CALL = 27
FRM_CTI_TRANSFER_CALL = 29
FRM_CTI_SINGLE_STEP_TRANSFER = 30
FRM_CTI_MONITOR_START = 32
CALL_CONTROL = range(12, 32)

EVT_CONFERENCED = 1
EVT_CONNECTION_CLEARED = 2
EVT_DELIVERED = 3
EVT_DIVERTED = 4
EVT_ESTABLISHED = 5
EVT_HELD = 7
EVT_QUEUED = 10
EVT_RETRIEVED = 11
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
        self.others = []            # Devices a conference added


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
        self.plan = None            # correlator -> how the call is reported (plan_calls)
        self.held = {}              # call id -> its events, held
        self.release_with = {}      # correlator -> (events held, when, delay) to go with it
        self.made = []              # call ids of MAKE_CALL, in the order they were taken
        self.due = []               # heap of (time, order, event step) for the sender
        self.order = itertools.count()
        self.sender = None
        apps.on(self._mine, self._handle)

    # -- scripting --
    def by_name(self, name):
        for d in self.devices:
            if d.name == name:
                return d
        return None

    def wait_request(self, predicate, timeout=30.0, start=0):
        """The first request from index `start` on that satisfies the predicate, or None."""
        return self._wait_in(self.requests, predicate, timeout, start)

    def wait_event_sent(self, predicate, timeout=30.0, start=0):
        """The first event (call, device, type) sent from index `start` of `events_sent` on that
        satisfies the predicate, or None. It is on the link, ahead of what is sent after it."""
        return self._wait_in(self.events_sent, predicate, timeout, start)

    def _wait_in(self, items, predicate, timeout, start):
        deadline = time.monotonic() + timeout
        with self.cond:
            i = start
            while True:
                while i < len(items):
                    if predicate(items[i]):
                        return items[i]
                    i += 1
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self.cond.wait(left)

    def plan_calls(self, plan):
        """`plan(correlator)` says how the exchange reports the call of each MAKE_CALL from now
        on: None, at once; a number, that many seconds late (every event of the call); "never";
        "hold": its events wait for release_held. None as the plan: every call at once."""
        with self.cond:
            self.plan = plan

    def release_held(self, call_id, when="now", delay_s=0.0, correlator=None):
        """Sends the events of a call held by the plan: "now"; "never" (dropped: the exchange
        never reports the call); or with the MAKE_CALL whose correlator is `correlator`:
        "before" its answer (while that request is in flight), "after" its answer (before its own
        call's events), "among" its own call's events (one of each in turn), or "after_own":
        `delay_s` after its own call's last event."""
        with self.cond:
            steps = self.held.pop(call_id, [])
            if when not in ("now", "never"):
                self.release_with[correlator] = (steps, when, delay_s)
                return
        if when == "now":
            self._schedule(steps)

    def refuse_next(self, status, value):
        with self.cond:
            self.refusal = (status, value)

    def event(self, call_id, device, event_type, data=b"", dest=APP_CSTA_SERVER):
        """One FRM_CTI_EVENT to the CSTA server."""
        raw = u32(call_id) + u16(device) + u16(event_type) + u16(len(data)) + bytes(data)
        with self.cond:
            self.events_sent.append((call_id, device, event_type))
            self.cond.notify_all()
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
        call = self.calls.pop(call_id, None)
        if call is None:
            return              # cleared already (by a ClearConnection, say)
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
        """Sends the events (call, device number, type, data) after the answer, in order, one
        gap apart."""
        self._schedule(steps)

    def _schedule(self, steps, after_s=0.0):
        """Puts the steps on the one thread that sends every later event: the n-th step of a
        request goes n gaps after it (and `after_s` more), and steps due together go in the
        order they were put, so the calls' first events come in the order the requests were
        taken."""
        now = time.monotonic() + after_s
        with self.cond:
            for n, step in enumerate(steps, 1):
                heapq.heappush(self.due, (now + n * self.event_gap_s, next(self.order), step))
            if self.sender is None:
                self.sender = threading.Thread(target=self._send_due, daemon=True)
                self.sender.start()
            self.cond.notify_all()

    def _send_due(self):
        while True:
            with self.cond:
                while not self.due or self.due[0][0] > time.monotonic():
                    self.cond.wait(self.due[0][0] - time.monotonic() if self.due else None)
                _, _, step = heapq.heappop(self.due)
            self.event(*step)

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

    def _other(self, call, device):
        """The first party of `call` other than `device`, or None."""
        if call is None:
            return None
        return next((p for p in self._parties(call) if p is not device), None)

    def _conference(self, payload):
        """The held call's party and the active call's join the held call. The record: u32 0,
        the held call, the active call; the conferencing device, the held call's other party,
        the active call's other party (each number and name); the correlator; every party."""
        held, held_name, active, active_name = self._pair(payload)
        d = self.by_name(held_name or active_name)
        if d is None:
            return None, []
        held_call, active_call = self.calls.get(held), self.calls.get(active)
        a, b = self._other(held_call, d), self._other(active_call, d)
        parties = [d] + [p for p in (a, b) if p is not None]
        data = (u32(0) + u32(held) + u32(active)
                + u16(d.number) + text(d.name)
                + u16(a.number if a else 0xFFFF) + text(a.name if a else "")
                + u16(b.number if b else 0xFFFF) + text(b.name if b else "")
                + text("") + u16(len(parties))
                + b"".join(u16(p.number) + text(p.name) for p in parties))
        self.calls.pop(active, None)
        if held_call is not None:
            held_call.calling, held_call.called, held_call.others = d, a, [b] if b else []
            held_call.state = "established"
        return d, [(held, p.number, EVT_CONFERENCED, data) for p in parties]

    def _transferred(self, cause_state, call_a, call_b, call_c, device_x, device_y, names):
        return (cause_state + u32(call_a) + u32(call_b) + u32(call_c)
                + u16(device_x.number if device_x else 0xFFFF)
                + u16(device_y.number if device_y else 0xFFFF) + u16(0)
                + b"".join(text(n) for n in names))

    def _transfer(self, payload):
        """The held call's party joins the active (consultation) call, which goes on; the held
        call ends. The record: cause, state, the held call, the active call, the call that goes
        on; the transferring device's number and the transferred-to device's; the names of the
        transferring device, the transferred-to device and the held call's party; correlator."""
        held, held_name, active, active_name = self._pair(payload)
        d = self.by_name(held_name or active_name)
        if d is None:
            return None, []
        held_call, active_call = self.calls.get(held), self.calls.get(active)
        moved, to = self._other(held_call, d), self._other(active_call, d)
        data = self._transferred(u32(CAUSE_NORMAL) + u32(STATE_CONNECTED), held, active, active,
                                 d, to, (d.name, to.name if to else "",
                                         moved.name if moved else "", ""))
        self.calls.pop(held, None)
        if moved and to and active_call is not None:
            active_call.calling, active_call.called, active_call.others = moved, to, []
            active_call.called_text = to.name
            active_call.state = "established"
        else:
            self.calls.pop(active, None)
        return d, [(active, p.number, EVT_TRANSFERRED, data)
                   for p in (d, moved, to) if p is not None]

    def _single_step_transfer(self, payload):
        """The other party of the call goes to the new device in a new call, the call ends.
        DELIVERED at the new device, then TRANSFERRED: cause, state, the call (twice), the new
        call; the transferring device's number and the new device's; the names of the
        transferring device, the new device and the remaining party; correlator."""
        call_id, name = self._connection(payload, device_at=5)
        to_text = field(payload, 30, 25)
        d, to = self.by_name(name), self.by_name(to_text)
        if d is None:
            return None, []
        remaining = self._other(self.calls.get(call_id), d)
        merged = self.next_call
        self.next_call += 1
        delivered = (u32(CAUSE_NORMAL) + u32(STATE_ALERTING) + u16(d.number)
                     + u16(to.number if to else 0xFFFF)
                     + b"".join(text(t) for t in (d.name, to_text, d.name, "",
                                                  d.name, to_text, "", "")))
        data = self._transferred(u32(CAUSE_NORMAL) + u32(STATE_CONNECTED), call_id, call_id,
                                 merged, d, to, (d.name, to_text,
                                                 remaining.name if remaining else "", ""))
        self.calls.pop(call_id, None)
        if remaining and to:
            self.calls[merged] = Call(merged, remaining, to, "")
        return d, [(call_id, d.number, EVT_DELIVERED, delivered)] + [
            (merged, p.number, EVT_TRANSFERRED, data) for p in (d, remaining, to) if p]

    def _park(self, payload):
        call_id, name = self._connection(payload, device_at=5)
        d = self.by_name(name)
        if d is None:
            return None, []
        data = (u32(CAUSE_NORMAL) + u32(STATE_QUEUED) + u32(1) + u16(0) + u16(0)
                + b"".join(text(t) for t in ("", d.name, d.name, "", "",
                                             field(payload, 30, 128) if payload[4] else "")))
        return d, [(call_id, d.number, EVT_QUEUED, data)]

    # -- the answer-completed services: the answer, then the events that show what was done
    def _answer(self, payload):
        """The device answers: ESTABLISHED at every party."""
        call_id, name = self._connection(payload)
        d, call = self.by_name(name), self.calls.get(call_id)
        if d is None or call is None:
            return None, []
        call.state = "established"
        return d, [(call_id, p.number, EVT_ESTABLISHED, self._established(call, p))
                   for p in self._parties(call)]

    def _retrieved(self, call_id, d, correlator=""):
        data = u32(CAUSE_NORMAL) + u32(STATE_CONNECTED) + u16(d.number) + text(d.name) + text(
            correlator)
        return (call_id, d.number, EVT_RETRIEVED, data)

    def _held(self, call_id, d):
        data = u32(CAUSE_NORMAL) + u32(STATE_HELD) + u16(d.number) + text(d.name) + text("")
        return (call_id, d.number, EVT_HELD, data)

    def _cleared(self, call_id, d):
        """The device leaves the call: CONNECTION_CLEARED at every party, released by it; a call
        left with one party ends."""
        call = self.calls.get(call_id)
        if call is None:
            return []
        parties = self._parties(call)
        data = (u32(CAUSE_NORMAL) + u32(0) + u16(d.number) + text(d.name)
                + text(call.correlator))
        steps = [(call_id, p.number, EVT_CONNECTION_CLEARED, data) for p in parties]
        left = [p for p in parties if p is not d]
        if len(left) < 2:
            self.calls.pop(call_id, None)
        else:
            call.calling, call.called, call.others = left[0], left[1], left[2:]
        return steps

    def _hold(self, payload):
        call_id, name = self._connection(payload)
        d = self.by_name(name)
        if d is None:
            return None, []
        return d, [self._held(call_id, d)]

    def _retrieve(self, payload):
        call_id, name = self._connection(payload)
        d = self.by_name(name)
        if d is None:
            return None, []
        return d, [self._retrieved(call_id, d)]

    def _clear_connection(self, payload):
        call_id, name = self._connection(payload)
        d = self.by_name(name)
        if d is None or call_id not in self.calls:
            return None, []
        return d, self._cleared(call_id, d)

    def _alternate(self, payload):
        """The active call goes on hold and the held call comes back."""
        held, held_name, active, active_name = self._pair(payload)
        d = self.by_name(held_name or active_name)
        if d is None:
            return None, []
        return d, [self._held(active, d), self._retrieved(held, d)]

    def _reconnect(self, payload):
        """The device leaves the active call and takes the held call back."""
        held, held_name, active, active_name = self._pair(payload)
        d = self.by_name(held_name or active_name)
        if d is None:
            return None, []
        return d, self._cleared(active, d) + [self._retrieved(held, d)]

    def _diverted(self, call, from_device, to_device):
        data = (u32(CAUSE_NORMAL) + u32(STATE_ALERTING) + u16(to_device.number)
                + u16(from_device.number) + text(to_device.name) + text(from_device.name)
                + text(call.correlator))
        return (call.call_id, from_device.number, EVT_DIVERTED, data)

    def _deflect(self, payload):
        """The alerting device sends the call on: DIVERTED at it, DELIVERED at the new one."""
        call_id, name = self._connection(payload, device_at=5)
        d, to = self.by_name(name), self.by_name(field(payload, 30, 25))
        call = self.calls.get(call_id)
        if d is None or to is None or call is None:
            return None, []
        steps = [self._diverted(call, d, to)]
        call.called, call.called_text, call.state = to, to.name, "delivered"
        steps += [(call_id, p.number, EVT_DELIVERED, self._delivered(call))
                  for p in self._parties(call)]
        return d, steps

    def _picked_up(self, call, alerting, by):
        """`by` takes the call that alerts at `alerting`: DIVERTED there, ESTABLISHED at the
        parties."""
        steps = [self._diverted(call, alerting, by)]
        call.called, call.called_text, call.state = by, by.name, "established"
        return steps + [(call.call_id, p.number, EVT_ESTABLISHED, self._established(call, p))
                        for p in self._parties(call)]

    def _directed_pickup(self, payload):
        call_id, name = self._connection(payload, device_at=5)
        alerting, by = self.by_name(name), self.by_name(field(payload, 30, 25))
        call = self.calls.get(call_id)
        if alerting is None or by is None or call is None:
            return None, []
        return by, self._picked_up(call, alerting, by)

    def _group_pickup(self, payload):
        """The first call alerting at another device is taken."""
        by = self.by_name(field(payload, 1, 25))
        call = next((c for c in self.calls.values()
                     if c.state == "delivered" and c.called and by not in self._parties(c)),
                    None)
        if by is None or call is None:
            return None, []
        return by, self._picked_up(call, call.called, by)

    PLAYS = {FRM_CTI_HOLD_CALL: _hold, FRM_CTI_CONSULTATION_CALL: _consultation,
             FRM_CTI_CONFERENCE_CALL: _conference, FRM_CTI_TRANSFER_CALL: _transfer,
             FRM_CTI_SINGLE_STEP_TRANSFER: _single_step_transfer, FRM_CTI_PARK_CALL: _park,
             FRM_CTI_ANSWER_CALL: _answer, FRM_CTI_RETRIEVE_CALL: _retrieve,
             FRM_CTI_CLEAR_CONNECTION: _clear_connection, FRM_CTI_ALTERNATE_CALL: _alternate,
             FRM_CTI_RECONNECT_CALL: _reconnect, FRM_CTI_DEFLECT_CALL: _deflect,
             FRM_CTI_DIRECTED_PICKUP: _directed_pickup, FRM_CTI_GROUP_PICKUP: _group_pickup}

    def _make_call(self, payload, reply):
        correlator = field(payload, 51, 128) if payload[0] else ""
        with self.cond:
            late, when, delay_s = self.release_with.pop(correlator, ([], None, 0.0))
        if when == "before":
            for step in late:
                self.event(*step)       # before this request's answer
            late = []
        calling = self.by_name(field(payload, 1, 25))
        called_text = field(payload, 26, 25)
        if calling is None:
            return [reply(FRM_CTI_RSP, u32(1) + bytes([12, 0, 0, 0]) + u16(0))]
        call = Call(self.next_call, calling, self.by_name(called_text), correlator)
        call.called_text = called_text
        self.next_call += 1
        self.calls[call.call_id] = call
        self.made.append(call.call_id)
        # The answer goes first; the events follow it as the exchange reports the new call.
        self.apps.send(reply(FRM_CTI_RSP, u32(0) + bytes(4) + u16(calling.number)))
        c = calling
        steps = [
            (call.call_id, c.number, EVT_SERVICE_INITIATED, u16(0) + text("")),
            (call.call_id, c.number, EVT_ORIGINATED, u16(0) + u16(0xFFFF) + text(c.name)
             + text(c.name) + text("") + text(call.called_text) + text(call.correlator)),
            (call.call_id, c.number, EVT_PRIVATE_0, u16(0) + text("") + text("ORVO")),
        ]
        steps += [(call.call_id, d.number, EVT_DELIVERED, self._delivered(call))
                  for d in self._parties(call)]
        with self.cond:
            plan = self.plan(correlator) if self.plan else None
            if plan == "hold":
                self.held[call.call_id] = steps
        if plan in ("hold", "never"):
            steps = []                  # held, or never reported
        elif plan is not None:
            self._schedule(steps, plan)  # reported `plan` seconds late
            steps = []
        if when == "after":
            for step in late:
                self.event(*step)       # after this request's answer, before its call's events
            late = []
        if when == "after_own":
            self._schedule(steps)
            self._schedule(late, max(0, len(steps) - 1) * self.event_gap_s + delay_s)
            return []
        mixed = [step for pair in itertools.zip_longest(late, steps) for step in pair if step]
        self._schedule(mixed)
        return []

    # -- payloads --
    def _parties(self, call):
        return [call.calling] + ([call.called] if call.called else []) + call.others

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
