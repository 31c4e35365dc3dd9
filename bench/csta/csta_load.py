"""Load driver of the CSTA server: a whole console (OrvoConsole) linked to the exchange simulator
(tests/peers/pabxsim with its CTI application), every client over loopback.

    python3 bench/csta/csta_load.py [--bin build/release/bin] [--seconds 20] [--stalled 0,1,5]
                                    [--rounds 3] [--call-rate N] [--reader-processes N]
                                    [--shared-callers N] [--late-every N] [--late-ms A-B]
    python3 bench/csta/csta_load.py --device-clients 2,3,4,6 [--make-calls 240] [--gap-ms 80]
                                    [--late-every N] [--late-ms A-B]

Each round runs every number of stalled clients once, in turn (0, 1, 5, 0, 1, 5, ...), so that
a change in the machine's load touches every case alike; each run has a fresh console and
simulator. Every part of the load is a process of its own, so that none waits on another's
interpreter:
  - the exchange: the simulator and its CTI application, with a control port on which the
    drivers have a call answered and cleared; it notes when it sends each event and for which
    device;
  - 50 healthy clients associate and each monitors three devices; they are spread over a few
    reader processes, each reading its clients on one selector thread and noting when each
    event report arrives;
  - the stalled clients associate with a 4 KiB receive buffer, start 256 monitors spread over the
    called devices and never read again (they live in this process, which does nothing else
    while the clock runs);
  - six driver loops, each a process with its own pair of devices and its own connection, make a
    call (MakeCall), have the exchange answer it, and clear it (ClearConnection), as fast as the
    answers come, or with --call-rate N at N calls a second each. With --shared-callers N the
    loops share N calling devices (loop k calls from the (k mod N)-th), so that MakeCalls of
    several clients from one device wait for each other in the server; each MakeCall carries a
    correlator of its own, and the exchange tells which request made the call a result names.
    With --late-every N the exchange reports every N-th MakeCall's call late, all its events
    --late-ms later (a random time in the range; by default 1.1 to 1.9 times the operation
    time-out, ORVO_CSTA_OPERATION_TIMEOUT_MS, so within the server's window of twice the
    time-out), and one late call in seven never.
With --device-clients, one run per count instead: that many clients (a process each) make
--make-calls MakeCalls each from one calling device to one number, the next 0 to --gap-ms ms
after the last answer, each result checked at the exchange, against an exchange that reports
every --late-every-th call late as above.
Reported per run: event reports delivered per second to the healthy clients, invoke-to-result
latency p50/p99 of MakeCall and ClearConnection, the calls made, how many MakeCall results named
another request's call ("wrong", counted with --shared-callers; it must be 0), the calls reported
late ("late"; each late request itself fails), the failed MakeCalls that timed out and those
refused at once while a late call of their device and number was owed (with the longest
refusal's latency), the console's resident memory at the start and the end of the clock, the longest gap
between two event reports at any healthy client, how many stalled clients the server cut off,
and the load average. Then per
number of stalled clients the median over the rounds (and the worst gap of all rounds), and its
p99 and gap against the runs without stalled clients.

The driver checks itself:
  - every process has a probe thread that sleeps 5 ms at a time and notes how late it wakes
    ("lag"): a longest gap near a process's lag was that process's own;
  - "held" is the longest gap net of the exchange's own pauses: the longest time a healthy
    client went without a report while the exchange had already sent an event of a device the
    client monitors. A gap in which the exchange sent nothing for the client is not the server's.

Standard library only (the BER is written and read by hand); the run is bounded in time and
stops what it started.
"""

import argparse
import bisect
import contextlib
import gc
import json
import os
import random
import selectors
import shutil
import socket
import struct
import subprocess
import statistics
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "peers"))
sys.path.insert(0, os.path.join(ROOT, "scripts"))

import demo  # noqa: E402
from pabxsim import cti  # noqa: E402
from pabxsim.cli import Simulator  # noqa: E402

PASSWORD = b"6092"
HEALTHY = 50
MONITORS_PER_CLIENT = 3
LOOPS = 6
STALLED_MONITORS = 256
STALLED_RCVBUF = 4096
# A driver loop's pause after a MakeCall refused while a late call of its device and number is
# owed, as a client told "busy" waits before it tries again.
REFUSED_PAUSE_S = 0.05
CALLERS = [301 + i for i in range(LOOPS)]
CALLED = [401 + i for i in range(LOOPS)]
DEVICES = [cti.Device(n, str(n)) for n in CALLERS + CALLED]
READY_TIMEOUT_S = 120
FIRST_CLIENT_ID = 10300            # the console's ids of per-client objects start here
OP_MAKE_CALL, OP_CLEAR_CONNECTION, OP_MONITOR_START = 10, 5, 71
START_DELAY_S = 0.3                # from the start line to the start of the clock
SETTLE_S = 0.5                     # reports still on their way when the clock stops


def monitored(k):
    """The devices healthy client k monitors."""
    return [CALLERS[(k + 2 * m) % LOOPS] for m in range(MONITORS_PER_CLIENT)]


# ---- BER by hand
def tlv(tag, *contents):
    body = b"".join(contents)
    n = len(body)
    if n < 0x80:
        return bytes([tag, n]) + body
    if n < 0x100:
        return bytes([tag, 0x81, n]) + body
    return bytes([tag, 0x82, n >> 8, n & 0xFF]) + body


def integer(v):
    return tlv(0x02, v.to_bytes((v.bit_length() + 8) // 8 or 1, "big", signed=True))


def aarq(user):
    auth = tlv(0xAC, tlv(0xA2, tlv(0xA0, tlv(0x30, integer(1), tlv(0x04, user), tlv(0x04,
                                                                                   PASSWORD)))))
    return tlv(0x60, tlv(0x80, b"\x07\x80"), tlv(0xA1, tlv(0x06, bytes.fromhex("2B0C00815A8148"))),
               auth)


def invoke(invoke_id, opcode, argument):
    return tlv(0xA1, integer(invoke_id), integer(opcode), argument)


def device(text):
    return tlv(0x80, text.encode())


def monitor_start(text):
    return tlv(0x30, device(text), tlv(0x0A, b"\x01"))


def make_call(calling, called, correlator):
    return tlv(0x30, device(calling), tlv(0x62, device(called)), tlv(0x82, correlator.encode()))


def connection(call_id, text):
    return tlv(0x6B, tlv(0x82, call_id.to_bytes(4, "big")), device(text))


def read_length(b, at):
    """(length, offset of the contents) of the element whose length octets start at `at`."""
    first = b[at]
    if first < 0x80:
        return first, at + 1
    n = first & 0x7F
    return int.from_bytes(b[at + 1:at + 1 + n], "big"), at + 1 + n


def answer_header(apdu):
    """(kind octet, invoke id) of a ROSE APDU."""
    _, at = read_length(apdu, 1)
    length, at = read_length(apdu, at + 1)
    return apdu[0], int.from_bytes(apdu[at:at + length], "big", signed=True)


def result_call(apdu):
    """The call id of a MakeCall result's ConnectionID (its [2] octets)."""
    at = apdu.find(b"\x6B")
    at = apdu.find(b"\x82\x04", at)
    return int.from_bytes(apdu[at + 2:at + 6], "big")


def error_of(apdu):
    """(category, value) of a ReturnError's universal failure, or None."""
    if apdu[0] != 0xA3 or len(apdu) < 3 or apdu[-2] != 1:
        return None
    return apdu[-3] & 0x1F, apdu[-1]


# A MakeCall refused at once while a call of its device and number is owed, and one timed out.
REFUSED = (3, 3)
TIMED_OUT = (3, 1)


# The console's operation time-out, as the environment gives it to the console.
TIMEOUT_S = int(os.environ.get("ORVO_CSTA_OPERATION_TIMEOUT_MS", "8000")) / 1000.0


def make_call_stats():
    return {"make": [], "clear": [], "failures": 0, "wrong": 0, "wrong_past_window": 0,
            "refusals": 0,
            "refusal_max_ms": 0.0, "timeouts": 0, "timeouts_unsent": 0, "timeout_min_ms": 0.0,
            "other": 0}


def judge_make_call(stats, answer, took, correlator, exchange, check_correlator):
    """Counts one MakeCall's answer: a result (checked at the exchange to name the call made
    for that very request, with `check_correlator`), a refusal (with its latency), a time-out
    (with its latency, and whether the request ever reached the exchange) or another failure.
    The call id of a result, else None."""
    if answer is not None and answer.startswith(b"\xA2"):
        stats["make"].append(took)
        call_id = result_call(answer)
        if check_correlator:
            owner = exchange("correlator", call_id)
            if owner != correlator:
                stats["wrong"] += 1
                # Which request the call was made for, and how late the exchange sent it: past
                # the server's window (the time-out, then twice the time-out) is the one order in
                # which the server may hand a call to another request.
                late = exchange("late", owner)
                after = late.rsplit(" s after its request", 1)[0].rsplit(" ", 1)[-1]
                if after.replace(".", "", 1).isdigit() and float(after) > 3 * TIMEOUT_S:
                    stats["wrong_past_window"] += 1
                print("MakeCall %s named call %d, made for %s (%s)" % (
                    correlator, call_id, owner, late), file=sys.stderr)
        return call_id
    stats["failures"] += 1
    failure = error_of(answer) if answer is not None else None
    if failure == REFUSED:
        stats["refusals"] += 1
        stats["refusal_max_ms"] = max(stats["refusal_max_ms"], 1000 * took)
    elif failure == TIMED_OUT:
        stats["timeouts"] += 1
        if exchange("seen", correlator) == "no":
            stats["timeouts_unsent"] += 1
        stats["timeout_min_ms"] = (1000 * took if stats["timeouts"] == 1
                                   else min(stats["timeout_min_ms"], 1000 * took))
    else:
        stats["other"] += 1
        print("MakeCall %s: %s" % (correlator, answer.hex() if answer else "no answer"),
              file=sys.stderr)
    return None


# ---- clients
class Client:
    """One connection; frames are cut by the reader that owns it."""

    def __init__(self, port, rcvbuf=None):
        self.sock = socket.socket()
        if rcvbuf:
            self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, rcvbuf)
        self.sock.connect(("127.0.0.1", port))
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.buffer = b""
        self.next_invoke = 1
        self.send_lock = threading.Lock()
        self.events = []          # arrival times of event reports
        self.closed = False

    def send(self, apdu):
        with self.send_lock:
            self.sock.sendall(struct.pack(">H", len(apdu)) + apdu)

    def invoke(self, opcode, argument):
        with self.send_lock:
            invoke_id = self.next_invoke
            self.next_invoke += 1
        self.send(invoke(invoke_id, opcode, argument))
        return invoke_id

    def read_blocking(self, timeout=30):
        """The next APDU, read on the caller's thread (before the selector owns the socket)."""
        self.sock.settimeout(timeout)
        while True:
            apdu = self.cut()
            if apdu is not None:
                return apdu
            chunk = self.sock.recv(65536)
            if not chunk:
                raise ConnectionError("closed")
            self.buffer += chunk

    def cut(self):
        if len(self.buffer) < 2:
            return None
        n = struct.unpack(">H", self.buffer[:2])[0]
        if len(self.buffer) < 2 + n:
            return None
        apdu, self.buffer = self.buffer[2:2 + n], self.buffer[2 + n:]
        return apdu

    def associate(self, user):
        self.send(aarq(user))
        answer = self.read_blocking()
        if not answer.startswith(b"\x61") or answer[answer.index(b"\x82\x03") + 4] != 0:
            raise RuntimeError("association refused: %s" % answer.hex())


class LagProbe:
    """A thread that sleeps SLICE_S at a time and notes how late it wakes: what this process
    itself adds to every time it measures (the machine's load, the interpreter's lock)."""

    SLICE_S = 0.005

    def __init__(self):
        self.samples = []         # (wake time, lateness)
        self.stop = False
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while not self.stop:
            before = time.monotonic()
            time.sleep(self.SLICE_S)
            now = time.monotonic()
            self.samples.append((now, now - before - self.SLICE_S))

    def worst(self, start, end):
        return max((lag for t, lag in self.samples if start <= t <= end), default=0.0)


def read_window():
    """The clock's start and end (monotonic seconds), as the orchestrator's line gives them."""
    start, end = (float(x) for x in sys.stdin.readline().split())
    return start, end


def percentile(values, p):
    if not values:
        return float("nan")
    values = sorted(values)
    return values[min(len(values) - 1, int(round(p / 100.0 * (len(values) - 1))))]


# ---- the exchange's process
class TimedCti(cti.ExchangeCti):
    """The simulator's CTI application, noting when each event went on the link and for which
    device; with `late_every` above 0 it reports every late_every-th MakeCall's call late: all
    its events `late_ms` later (a random time in that range), or, one late call in NEVER_EVERY,
    never."""

    NEVER_EVERY = 7

    def __init__(self, *args, late_every=0, late_ms=(0, 0), seed=0, **kwargs):
        super().__init__(*args, **kwargs)
        self.sent_at = []           # (monotonic time, device number)
        self.late_every = late_every
        self.late_ms = late_ms
        self.random = random.Random(seed)
        self.make_calls = 0
        self.lates = 0              # calls reported late (or never)
        self.planned = {}           # correlator -> (when the request was taken, how late)
        self.taken = {}             # correlator -> when the request was taken
        self.first_sent = {}        # call id -> when its first event went on the link
        if late_every > 0:
            self.plan_calls(self.late_plan)

    def late_plan(self, correlator):
        self.make_calls += 1
        self.taken[correlator] = time.monotonic()
        if self.make_calls % self.late_every != 0:
            return None
        self.lates += 1
        plan = ("never" if self.lates % self.NEVER_EVERY == 0
                else self.random.uniform(*self.late_ms) / 1000.0)
        self.planned[correlator] = (time.monotonic(), plan)
        return plan

    def event(self, call_id, device, event_type, data=b"", dest=cti.APP_CSTA_SERVER):
        sent = super().event(call_id, device, event_type, data, dest)
        now = time.monotonic()
        self.sent_at.append((now, device))
        self.first_sent.setdefault(call_id, now)
        return sent


def exchange_main(late_every=0, late_ms=(0, 0), seed=0):
    """The exchange's process. Prints {"link": port, "control": port}; then serves one line
    command per line on each control connection until its standard input ends:
        answer CALL            the called device answers
        clear CALL DEVICE      the call ends, released by DEVICE
        correlator CALL        the correlator of the request that made the call ("-" when the
                               exchange has no such call)
        monitors               how many monitor requests the exchange has taken
        known                  how many per-client ids the exchange knows
        lates                  how many calls were reported late (or never)
        seen CORRELATOR        whether a MakeCall with that correlator reached the exchange
        late CORRELATOR        how late the exchange meant to report the call of that request,
                               and how late its first event went
        window START END       the clock's window
        events PATH            writes [[time, device], ...] of the window to PATH; answers the
                               process's worst lag in the window
    Each is answered by one line ("ok", or the number)."""
    gc.disable()
    probe = LagProbe()
    sim = Simulator("tcp-hdlc", out=None, bridge=True, level=1, record=False)
    sim.start()
    world = TimedCti(sim.apps, DEVICES, event_gap_s=0.0, late_every=late_every, late_ms=late_ms,
                     seed=seed)
    window = [0.0, 0.0]
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)

    def command(words):
        if words[0] == "answer":
            world.answer_call(int(words[1]))
        elif words[0] == "clear":
            world.clear_call(int(words[1]), by=world.by_name(words[2]))
        elif words[0] == "correlator":
            call = world.calls.get(int(words[1]))
            return call.correlator if call is not None and call.correlator else "-"
        elif words[0] == "monitors":
            with world.cond:
                return str(sum(1 for m in world.requests if m.kind == cti.MSG_IOCTRL
                               and m.code == cti.IOCTRL_MONITOR_DEVICE))
        elif words[0] == "known":
            with sim.bridge.lock:
                return str(sum(1 for i in sim.bridge.registered if i >= FIRST_CLIENT_ID))
        elif words[0] == "lates":
            return str(world.lates)
        elif words[0] == "late":
            # How late the exchange meant to report the call, and how late it did (its sender
            # may lag behind on a busy machine).
            corr = words[1]
            planned = world.planned.get(corr)
            call = next((i for i, c in list(world.calls.items()) if c.correlator == corr), None)
            first = world.first_sent.get(call)
            taken = world.taken.get(corr)
            return "reported %s, its first event %s" % (
                "at once" if planned is None else "never" if planned[1] == "never"
                else "%.3f s late" % planned[1],
                "%.3f s after its request" % (first - taken) if first and taken else "not sent")
        elif words[0] == "seen":
            with world.cond:
                return "yes" if any(
                    m.code == cti.FRM_CTI_MAKE_CALL and len(m.data) > 2
                    and cti.field(cti.bytes_of(m.data[:-2]), 51, 128) == words[1]
                    for m in world.requests) else "no"
        elif words[0] == "window":
            window[:] = [float(words[1]), float(words[2])]
        elif words[0] == "events":
            with open(words[1], "w") as f:
                json.dump([[t, d] for t, d in list(world.sent_at)
                           if window[0] <= t <= window[1] + SETTLE_S], f)
            return "%f" % probe.worst(*window)
        return "ok"

    def serve(conn):
        with conn, conn.makefile("rw") as stream:
            for line in stream:
                try:
                    answer = command(line.split())
                except (KeyError, IndexError, ValueError) as e:
                    answer = "error %r" % (e,)
                stream.write(answer + "\n")
                stream.flush()

    def accept():
        while True:
            conn, _ = listener.accept()
            conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            threading.Thread(target=serve, args=(conn,), daemon=True).start()

    threading.Thread(target=accept, daemon=True).start()
    print(json.dumps({"link": sim.describe()["port"], "control": listener.getsockname()[1]}),
          flush=True)
    sys.stdin.read()
    sim.close()


class Control:
    """A connection to the exchange's control port."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port))
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.stream = self.sock.makefile("rw")

    def __call__(self, *words):
        self.stream.write(" ".join(str(w) for w in words) + "\n")
        self.stream.flush()
        answer = self.stream.readline().strip()
        if answer.startswith("error") or not answer:
            raise RuntimeError("exchange: %s %s" % (" ".join(map(str, words)), answer or "gone"))
        return answer


# ---- the healthy clients' processes
class Readers:
    """One selector thread reads every client of the process and notes the arrival of each event
    report."""

    def __init__(self):
        self.selector = selectors.DefaultSelector()
        self.stop = False
        self.thread = threading.Thread(target=self.run, daemon=True)

    def add(self, client):
        client.sock.setblocking(False)
        self.selector.register(client.sock, selectors.EVENT_READ, client)

    def run(self):
        # One buffer for every read: a fresh buffer of the read's size per read costs the
        # process more in the kernel than the reading itself.
        buffer = bytearray(1 << 16)
        view = memoryview(buffer)
        while not self.stop:
            for key, _ in self.selector.select(0.2):
                client = key.data
                try:
                    n = client.sock.recv_into(buffer)
                except BlockingIOError:
                    continue
                except OSError:
                    n = 0
                if not n:
                    self.selector.unregister(client.sock)
                    client.closed = True
                    continue
                now = time.monotonic()
                data = client.buffer + view[:n].tobytes() if client.buffer else view[:n].tobytes()
                at = reports = 0
                while len(data) - at >= 2:
                    length = (data[at] << 8) | data[at + 1]
                    if len(data) - at - 2 < length:
                        break
                    reports += data[at + 2] == 0xA1
                    at += 2 + length
                client.buffer = data[at:]
                client.events.extend([now] * reports)


def gaps(times, first, end, sent):
    """(longest gap, longest held gap) of one client: `times` its report arrivals in the window,
    `sent` the sorted times at which the exchange sent an event of a device it monitors. A gap
    runs from the first report of the run to the client's first, between its reports, and from
    its last to the end; it is held from the first event the exchange sent within it."""
    longest = held = 0.0
    edges = [first] + times + [end]
    for a, b in zip(edges, edges[1:]):
        longest = max(longest, b - a)
        i = bisect.bisect_right(sent, a)
        if i < len(sent) and sent[i] < b:
            held = max(held, b - sent[i])
    return longest, held


def readers_main(port, first_client, count):
    """A reader process: healthy clients first_client.. first_client+count-1. Prints
    {"ready": ...} once every client monitors its devices; then reads the clock's window, reads
    on until the reports still on their way are in, prints per client when its reports arrived
    in the window, and ends."""
    gc.disable()
    probe = LagProbe()
    readers = Readers()
    healthy = []
    for k in range(first_client, first_client + count):
        client = Client(port)
        client.associate(b"h%d" % k)
        for number in monitored(k):
            client.invoke(OP_MONITOR_START, monitor_start(str(number)))
            if not client.read_blocking().startswith(b"\xA2"):
                raise RuntimeError("monitor refused")
        healthy.append(client)
    for client in healthy:
        readers.add(client)
    readers.thread.start()
    print(json.dumps({"ready": count}), flush=True)
    start, end = read_window()
    time.sleep(max(0.0, end + SETTLE_S - time.monotonic()))
    readers.stop = True
    readers.thread.join(5)
    probe.stop = True
    print(json.dumps({
        "windows": [[t for t in client.events if start <= t <= end] for client in healthy],
        "closed": sum(client.closed for client in healthy),
        "lag_s": probe.worst(start, end)}), flush=True)
    for client in healthy:
        client.sock.close()


# ---- the driver loops' processes
def call_and_wait(client, opcode, argument):
    """(answer octets or None, seconds from the invoke to its answer); the driver's connection
    monitors nothing, so anything else it is sent is skipped."""
    invoke_id = client.invoke(opcode, argument)
    sent = time.monotonic()
    deadline = sent + 30
    while True:
        try:
            apdu = client.read_blocking(max(0.1, deadline - time.monotonic()))
        except (OSError, ConnectionError) as e:
            print("driver connection: %s" % e, file=sys.stderr)
            return None, 0.0
        if apdu[0] != 0xA1 and answer_header(apdu)[1] == invoke_id:
            return apdu, time.monotonic() - sent


def driver_main(port, control_port, loop, rate, callers):
    """A driver loop's process. Prints {"ready": loop} once associated; then reads the clock's
    window, runs its calls within it and prints their figures. With `callers` above 0 the loops
    share that many calling devices, and each MakeCall result's call is checked at the exchange
    to be the one made for that very request (by its correlator)."""
    gc.disable()
    client = Client(port)
    client.associate(b"d%d" % loop)
    exchange = Control(control_port)
    print(json.dumps({"ready": loop}), flush=True)
    start, until = read_window()
    probe = LagProbe()
    caller = str(CALLERS[loop % callers if callers > 0 else loop])
    called = str(CALLED[loop])
    stats = make_call_stats()
    # Paced loops start spread over one period, so that their calls interleave.
    next_call = start + (loop / LOOPS / rate if rate > 0 else 0.0)
    time.sleep(max(0.0, start - time.monotonic()))
    made = 0
    while time.monotonic() < until:
        if rate > 0:
            time.sleep(max(0.0, next_call - time.monotonic()))
            next_call += 1.0 / rate
            if time.monotonic() >= until:
                break
        made += 1
        correlator = "d%d-%d" % (loop, made)
        answer, took = call_and_wait(client, OP_MAKE_CALL, make_call(caller, called, correlator))
        call_id = judge_make_call(stats, answer, took, correlator, exchange, callers > 0)
        if answer is None:
            break
        if call_id is None:
            if error_of(answer) == REFUSED:
                time.sleep(REFUSED_PAUSE_S)
            continue
        exchange("answer", call_id)
        # The exchange ends the call on the ClearConnection.
        answer, took = call_and_wait(client, OP_CLEAR_CONNECTION, connection(call_id, called))
        if answer is None or not answer.startswith(b"\xA2"):
            stats["failures"] += 1
        else:
            stats["clear"].append(took)
    probe.stop = True
    stats["lag_s"] = probe.worst(start, until)
    print(json.dumps(stats), flush=True)
    client.sock.close()


def device_driver_main(port, control_port, k, calls, gap_ms, seed):
    """A client of a shared-device run: `calls` MakeCalls from the first calling device to the
    first called device, the next a random 0-`gap_ms` ms after the last answer (and
    REFUSED_PAUSE_S more after a refusal), each result checked at the exchange and then cleared
    there. Prints {"ready": k}, waits for the start
    line, then prints its figures."""
    gc.disable()
    client = Client(port)
    client.associate(b"k%d" % k)
    exchange = Control(control_port)
    own = random.Random(seed)
    print(json.dumps({"ready": k}), flush=True)
    sys.stdin.readline()
    stats = make_call_stats()
    caller, called = str(CALLERS[0]), str(CALLED[0])
    for n in range(calls):
        time.sleep(own.uniform(0, gap_ms / 1000.0))
        correlator = "k%d-%d" % (k, n)
        answer, took = call_and_wait(client, OP_MAKE_CALL, make_call(caller, called, correlator))
        call_id = judge_make_call(stats, answer, took, correlator, exchange, True)
        if answer is None:
            break
        if call_id is not None:
            exchange("clear", call_id, caller)
        elif error_of(answer) == REFUSED:
            time.sleep(REFUSED_PAUSE_S)
    print(json.dumps(stats), flush=True)
    client.sock.close()


@contextlib.contextmanager
def world_of(binary, late_every, late_ms, seed):
    """A temporary directory, the exchange's process and a console linked to it, ready; the
    processes the run starts go on `started`, and everything stops at the end:
    (work directory, started, the exchange's ports, its control connection, the console)."""
    with tempfile.TemporaryDirectory() as work:
        started = []
        world = None
        try:
            exchange_process = Process("--exchange", "%d,%d,%d,%d" % (
                late_every, late_ms[0], late_ms[1], seed))
            started.append(exchange_process)
            ports = exchange_process.read("control")
            exchange = Control(ports["control"])
            world = Console(binary, work, ports["link"])
            world.wait_ready()
            yield work, started, ports, exchange, world
        finally:
            for p in reversed(started):
                p.end()
            if world is not None:
                world.stop()


def shared_device_run(binary, clients, calls, gap_ms, late_every, late_ms, seed, keep_log=None):
    """`clients` clients on one calling device and number, each making `calls` MakeCalls with
    random gaps, against a fresh console and exchange that reports every late_every-th call
    late_ms late (or never, one late call in TimedCti.NEVER_EVERY)."""
    with world_of(binary, late_every, late_ms, seed) as (work, started, ports, exchange,
                                                         world):
        drivers = [Process("--device-driver", str(world.port), str(ports["control"]), str(k),
                           str(calls), str(gap_ms), str(seed * 100 + k))
                   for k in range(clients)]
        started += drivers
        for d in drivers:
            d.read("ready")
        wait_until("every client known to the exchange",
                   lambda: int(exchange("known")) >= clients)
        rss_before = world.rss_mb()
        began = time.monotonic()
        for d in drivers:
            d.write("go")
        driven = [d.read("make") for d in drivers]
        took = time.monotonic() - began
        if keep_log:
            world.log.flush()
            shutil.copy(os.path.join(work, "console.log"), keep_log)
        make = [t for d in driven for t in d["make"]]
        return {
            "clients": clients,
            "make_calls": clients * calls,
            "results": len(make),
            "wrong_calls": sum(d["wrong"] for d in driven),
            "wrong_past_window": sum(d["wrong_past_window"] for d in driven),
            "late_calls": int(exchange("lates")),
            "timeouts": sum(d["timeouts"] for d in driven),
            "timeouts_unsent": sum(d["timeouts_unsent"] for d in driven),
            "timeout_min_ms": min((d["timeout_min_ms"] for d in driven if d["timeouts"]),
                                  default=0.0),
            "refusals": sum(d["refusals"] for d in driven),
            "refusal_max_ms": max(d["refusal_max_ms"] for d in driven),
            "other": sum(d["other"] for d in driven),
            "make_p50_ms": 1000 * percentile(make, 50),
            "make_p99_ms": 1000 * percentile(make, 99),
            "rss_before_mb": rss_before,
            "rss_after_mb": world.rss_mb(),
            "seconds": took,
            "load": os.getloadavg()[0],
        }


DEVICE_COLUMNS = [
    ("clients", "%7d", "clients"), ("make calls", "%10d", "make_calls"),
    ("results", "%7d", "results"), ("wrong", "%5d", "wrong_calls"),
    ("past window", "%11d", "wrong_past_window"), ("late", "%4d", "late_calls"),
    ("timed out", "%9d", "timeouts"), ("of them unsent", "%14d", "timeouts_unsent"),
    ("shortest", "%8.0f", "timeout_min_ms"), ("refused", "%7d", "refusals"),
    ("longest", "%7.1f", "refusal_max_ms"), ("other", "%5d", "other"),
    ("make p50", "%8.1f", "make_p50_ms"), ("make p99", "%8.1f", "make_p99_ms"),
    ("rss MB", "%6.1f", "rss_before_mb"), ("-> MB", "%6.1f", "rss_after_mb"),
    ("seconds", "%7.1f", "seconds"), ("load", "%5.1f", "load"),
]


# ---- one run
class Process:
    """One of this script's processes in a role; its lines are JSON."""

    def __init__(self, *args):
        self.popen = subprocess.Popen([sys.executable, os.path.abspath(__file__)] + list(args),
                                      stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def read(self, key):
        answer = json.loads(self.popen.stdout.readline() or "{}")
        if key not in answer:
            raise RuntimeError("%s: no %s" % (" ".join(self.popen.args[2:]), key))
        return answer

    def write(self, line):
        self.popen.stdin.write(line + "\n")
        self.popen.stdin.flush()

    def end(self):
        try:
            self.popen.stdin.close()
        except OSError:
            pass
        try:
            self.popen.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.popen.kill()
            self.popen.wait()


class Console:
    def __init__(self, binary, work, link_port):
        self.site = os.path.join(work, "site")
        os.makedirs(self.site)
        self.port = free_port()
        demo.write_settings(self.site, "tcp-hdlc", link_port)
        with open(os.path.join(self.site, "Orvo.ini"), "a", newline="") as f:
            f.write("[Application10102]\r\nKey4000=%s\r\n" % demo.ini_words([self.port]))
        self.log = open(os.path.join(work, "console.log"), "w")
        self.process = subprocess.Popen(
            [os.path.join(binary, "OrvoConsole"), '-name="Carga"', '-dir="%s"' % self.site,
             "-id=9", "-serverRpcPort=0", "-portRpc=0"], stdout=self.log, stderr=self.log)

    def wait_ready(self):
        deadline = time.monotonic() + READY_TIMEOUT_S
        while time.monotonic() < deadline:
            try:
                probe = Client(self.port)
                probe.associate(b"probe")
                probe.invoke(OP_MONITOR_START, monitor_start(str(CALLED[-1])))
                ok = probe.read_blocking().startswith(b"\xA2")
                probe.sock.close()
                if ok:
                    return
            except (OSError, RuntimeError, ConnectionError):
                pass
            time.sleep(0.3)
        raise RuntimeError("the console's CSTA server never became ready")

    def cpu_seconds(self):
        """User and system time the console has used so far."""
        with open("/proc/%d/stat" % self.process.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def rss_mb(self):
        """The console's resident memory."""
        with open("/proc/%d/status" % self.process.pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) / 1024.0
        return 0.0

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.log.close()


def console_end_established(server_port, client_port):
    """Whether the kernel holds an established connection from the server's port to the
    client's."""
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table) as f:
                rows = f.read().splitlines()[1:]
        except OSError:
            continue
        for line in rows:
            fields = line.split()
            local, remote, state = fields[1], fields[2], fields[3]
            if (int(local.rsplit(":", 1)[1], 16) == server_port
                    and int(remote.rsplit(":", 1)[1], 16) == client_port and state == "01"):
                return True
    return False


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_until(what, done, timeout=READY_TIMEOUT_S):
    deadline = time.monotonic() + timeout
    while not done():
        if time.monotonic() > deadline:
            raise RuntimeError("never: %s" % what)
        time.sleep(0.1)


def run(binary, seconds, stalled_count, keep_log=None, rate=0.0, reader_processes=5,
        callers=0, late_every=0, late_ms=(0, 0), seed=0):
    with world_of(binary, late_every, late_ms, seed) as (work, started, ports, exchange,
                                                         world):
        readers = []
        per = (HEALTHY + reader_processes - 1) // reader_processes
        for first in range(0, HEALTHY, per):
            readers.append(Process("--readers", str(world.port), str(first),
                                   str(min(per, HEALTHY - first))))
            started.append(readers[-1])
        for r in readers:
            r.read("ready")
        stalled = []
        for k in range(stalled_count):
            client = Client(world.port, rcvbuf=STALLED_RCVBUF)
            client.associate(b"s%d" % k)
            for m in range(STALLED_MONITORS):
                client.invoke(OP_MONITOR_START, monitor_start(str(CALLERS[m % LOOPS])))
            stalled.append(client)      # never read again
        # The exchange has taken every monitor request before the clock starts.
        expected = 1 + HEALTHY * MONITORS_PER_CLIENT + STALLED_MONITORS * stalled_count
        wait_until("every monitor at the exchange", lambda: int(exchange("monitors"))
                   >= expected)
        drivers = [Process("--driver", str(world.port), str(ports["control"]), str(loop),
                           str(rate), str(callers)) for loop in range(LOOPS)]
        started += drivers
        for d in drivers:
            d.read("ready")
        # A client's id reaches the exchange's list of console ids a few hops after its
        # connection; the exchange drops answers to an id it does not know yet. The clock
        # starts once every client is known.
        clients = HEALTHY + stalled_count + LOOPS
        wait_until("every client known to the exchange",
                   lambda: int(exchange("known")) >= clients)

        load_before = os.getloadavg()[0]
        start = time.monotonic() + START_DELAY_S
        until = start + seconds
        exchange("window", "%f" % start, "%f" % until)
        for p in readers + drivers:
            p.write("%f %f" % (start, until))
        time.sleep(max(0.0, start - time.monotonic()))
        cpu_before = world.cpu_seconds()
        rss_before = world.rss_mb()
        driven = [d.read("make") for d in drivers]
        console_cpu = (world.cpu_seconds() - cpu_before) / seconds
        rss_after = world.rss_mb()
        seen = [r.read("windows") for r in readers]
        log = os.path.join(work, "events.json")
        exchange_lag = float(exchange("events", log))
        with open(log) as f:
            sent = json.load(f)
        sent_to = {n: sorted(t for t, d in sent if d == n and start <= t <= until)
                   for n in CALLERS}
        windows = [times for s in seen for times in s["windows"]]
        first = min((times[0] for times in windows if times), default=until)
        longest = held = 0.0
        for k, times in enumerate(windows):
            gap, gap_held = gaps(times, first, until,
                                 sorted(t for n in monitored(k) for t in sent_to[n]))
            longest, held = max(longest, gap), max(held, gap_held)
        # A stalled client was cut off when the console's end of its connection is no
        # longer established (shut down or closed; what it still held may be on its way to a
        # peer that does not read, behind the kernel's zero-window probes); the console also
        # says so in its log.
        cut_off = sum(not console_end_established(world.port, c.sock.getsockname()[1])
                      for c in stalled)
        for client in stalled:
            client.sock.close()
        world.log.flush()
        with open(os.path.join(work, "console.log"), errors="replace") as f:
            cut_logged = sum("fila de saída passou de" in line for line in f)
        if keep_log:
            shutil.copy(os.path.join(work, "console.log"), keep_log)
        make = [t for d in driven for t in d["make"]]
        clear = [t for d in driven for t in d["clear"]]
        return {
            "stalled": stalled_count,
            "reports_per_s": sum(len(times) for times in windows) / seconds,
            "make_p50_ms": 1000 * percentile(make, 50),
            "make_p99_ms": 1000 * percentile(make, 99),
            "clear_p50_ms": 1000 * percentile(clear, 50),
            "clear_p99_ms": 1000 * percentile(clear, 99),
            "calls": len(make),
            "failures": sum(d["failures"] for d in driven),
            "timeouts": sum(d["timeouts"] for d in driven),
            "refusals": sum(d["refusals"] for d in driven),
            "refusal_max_ms": max(d["refusal_max_ms"] for d in driven),
            "wrong_calls": sum(d["wrong"] for d in driven),
            "wrong_past_window": sum(d["wrong_past_window"] for d in driven),
            "late_calls": int(exchange("lates")),
            "rss_before_mb": rss_before,
            "rss_after_mb": rss_after,
            "longest_gap_ms": 1000 * longest,
            "held_gap_ms": 1000 * held,
            "healthy_closed": sum(s["closed"] for s in seen),
            "stalled_cut_off": cut_off,
            "cut_logged": cut_logged,
            "reader_lag_ms": 1000 * max(s["lag_s"] for s in seen),
            "driver_lag_ms": 1000 * max(d["lag_s"] for d in driven),
            "exchange_lag_ms": 1000 * exchange_lag,
            "console_cpu": 100 * console_cpu,
            "load": (load_before + os.getloadavg()[0]) / 2,
        }


COLUMNS = [
    ("stalled", "%7d", "stalled"), ("reports/s", "%9.0f", "reports_per_s"),
    ("make p50", "%8.1f", "make_p50_ms"), ("make p99", "%8.1f", "make_p99_ms"),
    ("clear p50", "%9.1f", "clear_p50_ms"), ("clear p99", "%9.1f", "clear_p99_ms"),
    ("calls", "%5d", "calls"), ("failed", "%6d", "failures"), ("timed out", "%9d", "timeouts"),
    ("refused", "%7d", "refusals"), ("longest", "%7.1f", "refusal_max_ms"),
    ("wrong", "%5d", "wrong_calls"), ("past window", "%11d", "wrong_past_window"),
    ("late", "%4d", "late_calls"), ("rss MB", "%6.1f", "rss_before_mb"),
    ("-> MB", "%6.1f", "rss_after_mb"),
    ("longest gap", "%11.1f", "longest_gap_ms"), ("held", "%6.1f", "held_gap_ms"),
    ("cut off", "%7d", "stalled_cut_off"), ("logged", "%6d", "cut_logged"),
    ("healthy lost", "%12d", "healthy_closed"),
    ("reader lag", "%10.1f", "reader_lag_ms"), ("driver lag", "%10.1f", "driver_lag_ms"),
    ("exchange lag", "%12.1f", "exchange_lag_ms"), ("console cpu%", "%12.1f", "console_cpu"),
    ("load", "%5.1f", "load"),
]


def row(r):
    return "  ".join(f % r[key] for _, f, key in COLUMNS)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", default=os.environ.get(
        "ORVO_BIN", os.path.join(ROOT, "build", "release", "bin")))
    parser.add_argument("--seconds", type=float, default=20.0)
    parser.add_argument("--stalled", default="0,1,5")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--logs", help="a directory to keep each run's console log in")
    parser.add_argument("--call-rate", type=float, default=0.0,
                        help="calls a second of each driver loop (0: as fast as answers come)")
    parser.add_argument("--reader-processes", type=int, default=5,
                        help="processes the healthy clients are spread over")
    parser.add_argument("--shared-callers", type=int, default=0,
                        help="calling devices the driver loops share (0: each its own); each "
                             "MakeCall result is then checked to name its own call")
    parser.add_argument("--late-every", type=int, default=0,
                        help="report every N-th MakeCall's call late, after its time-out, or "
                             "never (0: none)")
    parser.add_argument("--late-ms", help="how late, a range A-B in ms (default: 1.1 to 1.9 "
                        "times the operation time-out, ORVO_CSTA_OPERATION_TIMEOUT_MS or 8000)")
    parser.add_argument("--device-clients",
                        help="instead of the load runs: one run per count (say 2,3,4,6) of "
                             "that many clients making calls from one device to one number")
    parser.add_argument("--make-calls", type=int, default=240,
                        help="MakeCalls of each client of a --device-clients run")
    parser.add_argument("--gap-ms", type=int, default=80,
                        help="the longest pause of a --device-clients client after an answer")
    parser.add_argument("--seed", type=int, default=45)
    parser.add_argument("--exchange", help=argparse.SUPPRESS)
    parser.add_argument("--readers", nargs=3, type=int, help=argparse.SUPPRESS)
    parser.add_argument("--driver", nargs=5, help=argparse.SUPPRESS)
    parser.add_argument("--device-driver", nargs=6, type=int, help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.exchange is not None:
        late_every, low, high, seed = (int(x) for x in args.exchange.split(","))
        exchange_main(late_every, (low, high), seed)
        return
    if args.device_driver:
        device_driver_main(*args.device_driver)
        return
    timeout_ms = int(os.environ.get("ORVO_CSTA_OPERATION_TIMEOUT_MS", "8000"))
    late_ms = ((int(1.1 * timeout_ms), int(1.9 * timeout_ms)) if not args.late_ms
               else tuple(int(x) for x in args.late_ms.split("-")))
    if args.device_clients:
        print("clients on one calling device and number, %d MakeCalls each, gaps 0-%d ms; "
              "time-out %d ms; every %s MakeCall's call reported %d-%d ms late (one late call "
              "in %d never); wrong: results naming another request's call; timed out: "
              "shortest in ms, and how many never reached the exchange (waiting their turn); "
              "refused: longest in ms" % (
                  args.make_calls, args.gap_ms, timeout_ms,
                  "%d-th" % args.late_every if args.late_every else "no", late_ms[0],
                  late_ms[1], TimedCti.NEVER_EVERY))
        print("  ".join(name.rjust(len(f % 0)) for name, f, _ in DEVICE_COLUMNS), flush=True)
        for n, clients in enumerate(int(x) for x in args.device_clients.split(",")):
            keep = None
            if args.logs:
                os.makedirs(args.logs, exist_ok=True)
                keep = os.path.join(args.logs, "console-device-%d.log" % clients)
            r = shared_device_run(args.bin, clients, args.make_calls, args.gap_ms,
                                  args.late_every, late_ms, args.seed + n, keep)
            print("  ".join(f % r[key] for _, f, key in DEVICE_COLUMNS), flush=True)
        return
    if args.readers:
        readers_main(*args.readers)
        return
    if args.driver:
        port, control, loop, rate, callers = args.driver
        driver_main(int(port), int(control), int(loop), float(rate), int(callers))
        return
    counts = [int(x) for x in args.stalled.split(",")]
    print("times in ms; held: the longest gap net of the exchange's own pauses; lag: how late "
          "the driver's own processes woke; calls: %s; %s" % (
              "%g a second per loop" % args.call_rate if args.call_rate > 0
              else "as fast as answers come",
              "%d loops on %d shared calling devices, wrong: MakeCall results naming another "
              "request's call" % (LOOPS, args.shared_callers) if args.shared_callers > 0
              else "each loop on its own calling device"))
    print("  ".join(name.rjust(len(f % 0)) for name, f, _ in COLUMNS), flush=True)
    results = {n: [] for n in counts}
    for _ in range(args.rounds):
        for n in counts:
            keep = None
            if args.logs:
                os.makedirs(args.logs, exist_ok=True)
                keep = os.path.join(args.logs, "console-%d-%d.log" % (n, len(results[n])))
            r = run(args.bin, args.seconds, n, keep, args.call_rate, args.reader_processes,
                    args.shared_callers, args.late_every, late_ms, args.seed)
            results[n].append(r)
            print(row(r), flush=True)
    print("median of %d rounds:" % args.rounds)
    medians = {}
    for n in counts:
        medians[n] = {key: statistics.median(r[key] for r in results[n]) for _, _, key in COLUMNS}
        print(row(medians[n]), flush=True)
    for n in counts:
        print("%d stalled: longest gap of all rounds %.0f ms, held %.0f ms" % (
            n, max(r["longest_gap_ms"] for r in results[n]),
            max(r["held_gap_ms"] for r in results[n])), flush=True)
    if 0 in medians:
        base = medians[0]
        for n in counts:
            if n == 0:
                continue
            m = medians[n]
            print("%d stalled: make p99 %.2fx, clear p99 %.2fx, reports/s %.2fx" % (
                n, m["make_p99_ms"] / base["make_p99_ms"],
                m["clear_p99_ms"] / base["clear_p99_ms"],
                m["reports_per_s"] / base["reports_per_s"]), flush=True)


if __name__ == "__main__":
    main()
