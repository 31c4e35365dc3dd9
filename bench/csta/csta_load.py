"""Load driver of the CSTA server: a whole console (OrvoConsole) linked to the exchange simulator
(tests/peers/pabxsim with its CTI application), every client over loopback.

    python3 bench/csta/csta_load.py [--bin build/release/bin] [--seconds 20] [--stalled 0,1,5]

For each number of stalled clients, a fresh console and simulator, then:
  - 50 healthy clients associate and each monitors three devices; each reads everything it is
    sent, on one selector thread, and notes when each event report arrives;
  - the stalled clients associate with a 4 KiB receive buffer, start 256 monitors spread over the
    called devices and never read again;
  - six driver loops, each with its own pair of devices, make a call (MakeCall), have the
    exchange answer it, and clear it (ClearConnection), as fast as the answers come.
Reported per run: event reports delivered per second to the healthy clients, invoke-to-result
latency p50/p99 of MakeCall and ClearConnection, the longest gap between two event reports at any
healthy client during the run, and how many stalled clients the server cut off.

Standard library only (the BER is written and read by hand); the run is bounded in time and
stops what it started.
"""

import argparse
import os
import selectors
import socket
import struct
import subprocess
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


class Readers:
    """One selector thread reads every healthy client: event reports are timed, answers handed
    to whoever waits for them."""

    def __init__(self):
        self.selector = selectors.DefaultSelector()
        self.lock = threading.Lock()
        self.waiting = {}         # (client, invoke id) -> [event, answer octets, arrival]
        self.stop = False
        self.thread = threading.Thread(target=self.run, daemon=True)

    def add(self, client):
        client.sock.setblocking(False)
        self.selector.register(client.sock, selectors.EVENT_READ, client)

    def expect(self, client, invoke_id):
        slot = [threading.Event(), None, None]
        with self.lock:
            self.waiting[(client, invoke_id)] = slot
        return slot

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
                    kind, invoke_id = answer_header(apdu)
                    if kind == 0xA1:
                        client.events.append(now)
                        continue
                    with self.lock:
                        slot = self.waiting.pop((client, invoke_id), None)
                    if slot is not None:
                        slot[1], slot[2] = apdu, now
                        slot[0].set()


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

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.sim.close()
        self.log.close()


def driver_loop(loop, client, readers, world, until, stats):
    caller, called = str(CALLERS[loop]), str(CALLED[loop])
    while time.monotonic() < until:
        slot = readers.expect(client, client.next_invoke)
        sent = time.monotonic()
        client.invoke(OP_MAKE_CALL, make_call(caller, called))
        if not slot[0].wait(30) or not slot[1].startswith(b"\xA2"):
            stats["failures"] += 1
            continue
        stats["make"].append(slot[2] - sent)
        call_id = result_call(slot[1])
        world.cti.answer_call(call_id)
        slot = readers.expect(client, client.next_invoke)
        sent = time.monotonic()
        client.invoke(OP_CLEAR_CONNECTION, connection(call_id, called))
        if not slot[0].wait(30) or not slot[1].startswith(b"\xA2"):
            stats["failures"] += 1
        else:
            stats["clear"].append(slot[2] - sent)
        world.cti.clear_call(call_id, by=world.cti.by_name(called))


def run(binary, seconds, stalled_count):
    with tempfile.TemporaryDirectory() as work:
        world = Console(binary, work)
        try:
            world.wait_ready()
            readers = Readers()
            healthy = []
            for k in range(HEALTHY):
                client = Client(world.port)
                client.associate(b"h%d" % k)
                for m in range(MONITORS_PER_CLIENT):
                    client.invoke(OP_MONITOR_START,
                                  monitor_start(str(CALLERS[(k + 2 * m) % LOOPS])))
                    if not client.read_blocking().startswith(b"\xA2"):
                        raise RuntimeError("monitor refused")
                healthy.append(client)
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
            for client in healthy + drivers:
                readers.add(client)
            readers.thread.start()

            stats = {"make": [], "clear": [], "failures": 0}
            start = time.monotonic()
            until = start + seconds
            threads = [threading.Thread(target=driver_loop,
                                        args=(i, drivers[i], readers, world, until, stats))
                       for i in range(LOOPS)]
            for t in threads:
                t.start()
            for t in threads:
                t.join(seconds + 120)
            end = time.monotonic()
            time.sleep(0.5)
            readers.stop = True
            readers.thread.join(5)

            reports = 0
            longest_gap = 0.0
            for client in healthy:
                times = [t for t in client.events if start <= t <= end]
                reports += len(times)
                for a, b in zip(times, times[1:]):
                    longest_gap = max(longest_gap, b - a)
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
            for client in healthy + drivers + stalled:
                client.sock.close()
            return {
                "stalled": stalled_count,
                "reports_per_s": reports / (end - start),
                "make_p50_ms": 1000 * percentile(stats["make"], 50),
                "make_p99_ms": 1000 * percentile(stats["make"], 99),
                "clear_p50_ms": 1000 * percentile(stats["clear"], 50),
                "clear_p99_ms": 1000 * percentile(stats["clear"], 99),
                "calls": len(stats["make"]),
                "failures": stats["failures"],
                "longest_gap_ms": 1000 * longest_gap,
                "stalled_cut_off": cut_off,
            }
        finally:
            world.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", default=os.environ.get(
        "ORVO_BIN", os.path.join(ROOT, "build", "release", "bin")))
    parser.add_argument("--seconds", type=float, default=20.0)
    parser.add_argument("--stalled", default="0,1,5")
    args = parser.parse_args()
    print("%8s %12s %10s %10s %10s %10s %7s %9s %12s %9s" % (
        "stalled", "reports/s", "make p50", "make p99", "clear p50", "clear p99", "calls",
        "failures", "longest gap", "cut off"))
    for n in (int(x) for x in args.stalled.split(",")):
        r = run(args.bin, args.seconds, n)
        print("%8d %12.0f %8.1fms %8.1fms %8.1fms %8.1fms %7d %9d %10.1fms %9d" % (
            r["stalled"], r["reports_per_s"], r["make_p50_ms"], r["make_p99_ms"],
            r["clear_p50_ms"], r["clear_p99_ms"], r["calls"], r["failures"],
            r["longest_gap_ms"], r["stalled_cut_off"]), flush=True)


if __name__ == "__main__":
    main()
