"""Load driver of the CSTA server: a whole console (OrvoConsole) linked to the exchange simulator
(tests/peers/pabxsim with its CTI application), every client over loopback.

    python3 bench/csta/csta_load.py [--bin build/release/bin] [--seconds 20] [--stalled 0,1,5]
                                    [--rounds 3] [--call-rate N]

Each round runs every number of stalled clients once, in turn (0, 1, 5, 0, 1, 5, ...), so that
a change in the machine's load touches every case alike; each run has a fresh console and
simulator:
  - 50 healthy clients associate and each monitors three devices; they live in a reader process
    of their own (this script with --readers), which reads everything they are sent on one
    selector thread and notes when each event report arrives;
  - the stalled clients associate with a 4 KiB receive buffer, start 256 monitors spread over the
    called devices and never read again;
  - six driver loops, each with its own pair of devices and its own connection read on its own
    thread, make a call (MakeCall), have the exchange answer it, and clear it
    (ClearConnection), as fast as the answers come, or with --call-rate N at N calls a second
    each (at full speed the simulator and the drivers, Python threads of one process, fall behind
    first: then the gaps are theirs; a paced run keeps them within what they can play, so that
    a gap is the server's).
Reported per run: event reports delivered per second to the healthy clients, invoke-to-result
latency p50/p99 of MakeCall and ClearConnection, the longest gap between two event reports at any
healthy client, how many stalled clients the server cut off, and the load average. Then per
number of stalled clients the median over the rounds, and its p99 and gap against the runs
without stalled clients.

The driver checks itself: each of its two processes has a probe thread that sleeps 5 ms at a
time and notes how late it wakes ("lag"); a longest gap near the reader's lag was the driver's
own, not the server's.

Standard library only (the BER is written and read by hand); the run is bounded in time and
stops what it started.
"""

import argparse
import json
import os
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
CALLERS = [301 + i for i in range(LOOPS)]
CALLED = [401 + i for i in range(LOOPS)]
DEVICES = [cti.Device(n, str(n)) for n in CALLERS + CALLED]
READY_TIMEOUT_S = 120
FIRST_CLIENT_ID = 10300            # the console's ids of per-client objects start here
OP_MAKE_CALL, OP_CLEAR_CONNECTION, OP_MONITOR_START, OP_EVENT_REPORT = 10, 5, 71, 21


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


def make_call(calling, called):
    return tlv(0x30, device(calling), tlv(0x62, device(called)))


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


class Readers:
    """One selector thread reads every healthy client and notes the arrival of each event
    report."""

    def __init__(self):
        self.selector = selectors.DefaultSelector()
        self.stop = False
        self.thread = threading.Thread(target=self.run, daemon=True)

    def add(self, client):
        client.sock.setblocking(False)
        self.selector.register(client.sock, selectors.EVENT_READ, client)

    def run(self):
        while not self.stop:
            for key, _ in self.selector.select(0.2):
                client = key.data
                try:
                    chunk = client.sock.recv(262144)
                except BlockingIOError:
                    continue
                except OSError:
                    chunk = b""
                if not chunk:
                    self.selector.unregister(client.sock)
                    client.closed = True
                    continue
                now = time.monotonic()
                client.buffer += chunk
                while True:
                    apdu = client.cut()
                    if apdu is None:
                        break
                    if apdu[0] == 0xA1:
                        client.events.append(now)


def readers_main(port):
    """The reader process: the healthy clients. Prints {"ready": ...} once every client monitors
    its devices; then reads a line "START END" (monotonic seconds) and prints what it saw in that
    window, and ends."""
    probe = LagProbe()
    readers = Readers()
    healthy = []
    for k in range(HEALTHY):
        client = Client(port)
        client.associate(b"h%d" % k)
        for m in range(MONITORS_PER_CLIENT):
            client.invoke(OP_MONITOR_START, monitor_start(str(CALLERS[(k + 2 * m) % LOOPS])))
            if not client.read_blocking().startswith(b"\xA2"):
                raise RuntimeError("monitor refused")
        healthy.append(client)
    for client in healthy:
        readers.add(client)
    readers.thread.start()
    print(json.dumps({"ready": HEALTHY}), flush=True)
    start, end = (float(x) for x in sys.stdin.readline().split())
    time.sleep(max(0.0, end - time.monotonic()) + 0.5)
    readers.stop = True
    readers.thread.join(5)
    probe.stop = True
    reports = 0
    longest_gap = 0.0
    closed = 0
    windows = [[t for t in client.events if start <= t <= end] for client in healthy]
    # The first report of the run (the first call's events) opens the window of every client.
    first = min((times[0] for times in windows if times), default=end)
    for client, times in zip(healthy, windows):
        reports += len(times)
        # From the first report of the run to this client's first, between its reports, and from
        # its last to the end: a client that gets nothing for a while shows it wherever it falls.
        edges = [first] + times + [end]
        for a, b in zip(edges, edges[1:]):
            longest_gap = max(longest_gap, b - a)
        closed += client.closed
        client.sock.close()
    print(json.dumps({"reports": reports, "longest_gap_s": longest_gap, "closed": closed,
                      "lag_s": probe.worst(start, end)}), flush=True)


def percentile(values, p):
    if not values:
        return float("nan")
    values = sorted(values)
    return values[min(len(values) - 1, int(round(p / 100.0 * (len(values) - 1))))]


# ---- one run
def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Console:
    def __init__(self, binary, work):
        self.site = os.path.join(work, "site")
        os.makedirs(self.site)
        self.sim = Simulator("tcp-hdlc", out=None, bridge=True, level=1, record=False)
        self.sim.start()
        self.cti = cti.ExchangeCti(self.sim.apps, DEVICES, event_gap_s=0.0)
        self.port = free_port()
        demo.write_settings(self.site, "tcp-hdlc", self.sim.describe()["port"])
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

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.sim.close()
        self.log.close()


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


def driver_loop(loop, client, world, until, stats, rate):
    caller, called = str(CALLERS[loop]), str(CALLED[loop])
    # Paced loops start spread over one period, so that their calls interleave.
    next_call = time.monotonic() + (loop / LOOPS / rate if rate > 0 else 0.0)
    while time.monotonic() < until:
        if rate > 0:
            time.sleep(max(0.0, next_call - time.monotonic()))
            next_call += 1.0 / rate
            if time.monotonic() >= until:
                break
        answer, took = call_and_wait(client, OP_MAKE_CALL, make_call(caller, called))
        if answer is None or not answer.startswith(b"\xA2"):
            stats["failures"] += 1
            print("MakeCall from %s: %s" % (caller, answer.hex() if answer else "no answer"),
                  file=sys.stderr)
            continue
        stats["make"].append(took)
        call_id = result_call(answer)
        world.cti.answer_call(call_id)
        answer, took = call_and_wait(client, OP_CLEAR_CONNECTION, connection(call_id, called))
        if answer is None or not answer.startswith(b"\xA2"):
            stats["failures"] += 1
        else:
            stats["clear"].append(took)
        world.cti.clear_call(call_id, by=world.cti.by_name(called))


def run(binary, seconds, stalled_count, keep_log=None, rate=0.0):
    with tempfile.TemporaryDirectory() as work:
        world = Console(binary, work)
        readers = None
        try:
            world.wait_ready()
            readers = subprocess.Popen(
                [sys.executable, os.path.abspath(__file__), "--readers", str(world.port)],
                stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
            if "ready" not in json.loads(readers.stdout.readline() or "{}"):
                raise RuntimeError("the reader process did not start")
            stalled = []
            for k in range(stalled_count):
                client = Client(world.port, rcvbuf=STALLED_RCVBUF)
                client.associate(b"s%d" % k)
                for m in range(STALLED_MONITORS):
                    client.invoke(OP_MONITOR_START, monitor_start(str(CALLERS[m % LOOPS])))
                stalled.append(client)      # never read again
            # The exchange has taken every monitor request before the clock starts.
            expected = 1 + HEALTHY * MONITORS_PER_CLIENT + STALLED_MONITORS * stalled_count
            deadline = time.monotonic() + READY_TIMEOUT_S
            while time.monotonic() < deadline:
                with world.cti.cond:
                    seen = sum(1 for m in world.cti.requests
                               if m.kind == cti.MSG_IOCTRL and m.code == cti.IOCTRL_MONITOR_DEVICE)
                if seen >= expected:
                    break
                time.sleep(0.2)
            drivers = []
            for loop in range(LOOPS):
                client = Client(world.port)
                client.associate(b"d%d" % loop)
                drivers.append(client)
            # A client's id reaches the exchange's list of console ids a few hops after its
            # connection; the exchange drops answers to an id it does not know yet. The clock
            # starts once every client is known.
            clients = HEALTHY + stalled_count + LOOPS
            deadline = time.monotonic() + READY_TIMEOUT_S
            while time.monotonic() < deadline:
                with world.sim.bridge.lock:
                    known = sum(1 for i in world.sim.bridge.registered if i >= FIRST_CLIENT_ID)
                if known >= clients:
                    break
                time.sleep(0.05)

            probe = LagProbe()
            stats = {"make": [], "clear": [], "failures": 0}
            load_before = os.getloadavg()[0]
            cpu_before = world.cpu_seconds()
            start = time.monotonic()
            until = start + seconds
            readers.stdin.write("%f %f\n" % (start, until))
            readers.stdin.flush()
            threads = [threading.Thread(target=driver_loop,
                                        args=(i, drivers[i], world, until, stats, rate))
                       for i in range(LOOPS)]
            for t in threads:
                t.start()
            for t in threads:
                t.join(seconds + 120)
            probe.stop = True
            console_cpu = (world.cpu_seconds() - cpu_before) / seconds
            seen = json.loads(readers.stdout.readline() or "{}")
            readers.wait(30)
            readers = None
            if "reports" not in seen:
                raise RuntimeError("the reader process gave no figures")

            cut_off = 0
            for client in stalled:
                client.sock.setblocking(True)
                client.sock.settimeout(0.1)
                try:
                    while True:
                        chunk = client.sock.recv(1 << 20)
                        if not chunk:
                            cut_off += 1
                            break
                except (socket.timeout, OSError) as e:
                    if not isinstance(e, socket.timeout):
                        cut_off += 1
            for client in drivers + stalled:
                client.sock.close()
            if keep_log:
                world.log.flush()
                shutil.copy(os.path.join(work, "console.log"), keep_log)
            return {
                "stalled": stalled_count,
                "reports_per_s": seen["reports"] / seconds,
                "make_p50_ms": 1000 * percentile(stats["make"], 50),
                "make_p99_ms": 1000 * percentile(stats["make"], 99),
                "clear_p50_ms": 1000 * percentile(stats["clear"], 50),
                "clear_p99_ms": 1000 * percentile(stats["clear"], 99),
                "calls": len(stats["make"]),
                "failures": stats["failures"],
                "longest_gap_ms": 1000 * seen["longest_gap_s"],
                "healthy_closed": seen["closed"],
                "stalled_cut_off": cut_off,
                "reader_lag_ms": 1000 * seen["lag_s"],
                "driver_lag_ms": 1000 * probe.worst(start, until),
                "console_cpu": 100 * console_cpu,
                "load": (load_before + os.getloadavg()[0]) / 2,
            }
        finally:
            if readers is not None:
                readers.kill()
                readers.wait()
            world.stop()


COLUMNS = [
    ("stalled", "%7d", "stalled"), ("reports/s", "%9.0f", "reports_per_s"),
    ("make p50", "%8.1f", "make_p50_ms"), ("make p99", "%8.1f", "make_p99_ms"),
    ("clear p50", "%9.1f", "clear_p50_ms"), ("clear p99", "%9.1f", "clear_p99_ms"),
    ("calls", "%5d", "calls"), ("failed", "%6d", "failures"),
    ("longest gap", "%11.1f", "longest_gap_ms"), ("cut off", "%7d", "stalled_cut_off"),
    ("healthy lost", "%12d", "healthy_closed"), ("reader lag", "%10.1f", "reader_lag_ms"),
    ("driver lag", "%10.1f", "driver_lag_ms"), ("console cpu%", "%12.1f", "console_cpu"),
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
    parser.add_argument("--readers", type=int, help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.readers:
        readers_main(args.readers)
        return
    counts = [int(x) for x in args.stalled.split(",")]
    print("times in ms; lag: how late the driver's own processes woke (readers, drivers); "
          "calls: %s" % ("%g a second per loop" % args.call_rate if args.call_rate > 0
                         else "as fast as answers come"))
    print("  ".join(name.rjust(len(f % 0)) for name, f, _ in COLUMNS), flush=True)
    results = {n: [] for n in counts}
    for _ in range(args.rounds):
        for n in counts:
            keep = None
            if args.logs:
                os.makedirs(args.logs, exist_ok=True)
                keep = os.path.join(args.logs, "console-%d-%d.log" % (n, len(results[n])))
            r = run(args.bin, args.seconds, n, keep, args.call_rate)
            results[n].append(r)
            print(row(r), flush=True)
    print("median of %d rounds:" % args.rounds)
    medians = {}
    for n in counts:
        medians[n] = {key: statistics.median(r[key] for r in results[n]) for _, _, key in COLUMNS}
        print(row(medians[n]), flush=True)
    if 0 in medians:
        base = medians[0]
        for n in counts:
            if n == 0:
                continue
            m = medians[n]
            print("%d stalled: make p99 %.2fx, clear p99 %.2fx, reports/s %.2fx, longest gap %.0f ms"
                  " (without stalled clients %.0f ms)" % (
                      n, m["make_p99_ms"] / base["make_p99_ms"],
                      m["clear_p99_ms"] / base["clear_p99_ms"],
                      m["reports_per_s"] / base["reports_per_s"], m["longest_gap_ms"],
                      base["longest_gap_ms"]), flush=True)


if __name__ == "__main__":
    main()
