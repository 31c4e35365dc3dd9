"""A peer that never logs in and tries to keep everyone else out, and the legitimate clients that
must still get in: the console's lock-out test and benchmark share them (standard library only,
besides the exchange simulator).

    site = ExchangeSite(work, settings={10001: {0x4001: [4], 0x4002: [16]}})
    with Holder("127.0.0.2", [site.csta_port, site.tool_port], 40) as attacker:
        attacker.wait_held()
        ok, seconds = associate(site.csta_port)
        ok, seconds = tool_login(site.tool_port, PROG_LOGIN)
    site.stop()

Holder opens `count` connections from its own loopback address, spread over the ports, never
sends a byte on them, and opens each one again when the console closes it (after `pause`
seconds), as a peer holding the console's places would. The probes connect from another address
(127.0.0.1) and answer whether they got in at the first try, and how long it took from the
connect to the accepted association or login.
"""

import os
import selectors
import socket
import struct
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(ROOT, "scripts"))

import consoleproc  # noqa: E402
import demo  # noqa: E402  (the settings of a console linked to the simulator)
from csta_client import CstaClient  # noqa: E402
from pabxsim import cti  # noqa: E402
from pabxsim.cli import Simulator  # noqa: E402
from toolpeer import ToolPeer, frame_bytes, login_words  # noqa: E402

PASSWORD = "6092"
READY_TIMEOUT_S = 90
PROBE_TIMEOUT_S = 20
APP_LOADER = 10001
# The programmer's account the probes log in with (flag, user, password).
PROG_USER, PROG_PASSWORD = "probe", "4711"
PROG_LOGIN = "%s,%s" % (PROG_USER, PROG_PASSWORD)


def account_words(flag, user, password):
    """One account record of a tool server: u16 flag, char user[20], char password[10]."""
    raw = user.encode().ljust(20, b"\0") + password.encode().ljust(10, b"\0")
    return [flag] + list(struct.unpack("<15H", raw))


class ExchangeSite:
    """The simulator, its CTI application and a console linked to it; `settings` adds blocks to
    the site file ({application id: {block: [words]}}); the simulator polls the console every
    `poll_ms` (the console takes the link as up after ten polls)."""

    def __init__(self, work, settings=None, devices=("201", "202", "203"), poll_ms=100):
        self.site = os.path.join(work, "site")
        os.makedirs(self.site)
        self.sim = Simulator("tcp-hdlc", poll_ms=poll_ms, out=None, bridge=True, level=1,
                             record=False)
        self.sim.start()
        self.cti = cti.ExchangeCti(self.sim.apps, [cti.Device(int(d), d) for d in devices])
        demo.write_settings(self.site, "tcp-hdlc", self.sim.describe()["port"])
        blocks = {consoleproc.PROG: {0x4001: account_words(0, PROG_USER, PROG_PASSWORD)}}
        for app, app_blocks in (settings or {}).items():
            blocks.setdefault(app, {}).update(app_blocks)
        with open(os.path.join(self.site, "Orvo.ini"), "a", newline="") as f:
            for app, app_blocks in blocks.items():
                f.write("[Application%d]\r\n" % app)
                for key, words in app_blocks.items():
                    f.write("Key%04X=%s\r\n" % (key, consoleproc.ini_words(words)))
        try:
            self.console = consoleproc.start(self.site, 7, name="LockOut")
        except BaseException:
            self.sim.close()
            raise
        self.csta_port = self.console.ports[consoleproc.CSTA]
        self.tool_port = self.console.ports[consoleproc.PROG]

    def wait_ready(self):
        """Until the CSTA server accepts an association (the exchange's CTI is up)."""
        deadline = time.monotonic() + READY_TIMEOUT_S
        while time.monotonic() < deadline:
            if associate(self.csta_port)[0]:
                return
            time.sleep(0.2)
        raise AssertionError("the CSTA server never accepted an association")

    def stop(self):
        try:
            self.console.stop(timeout=30)
        finally:
            self.sim.close()


def associate(port, user="probe", host="127.0.0.1", password=PASSWORD, source=None,
              answer=None, delay=0.0):
    """(associated at the first try, seconds from the connect to the accepted association);
    the AARE's verdict is appended to the list `answer` when one is given. With `delay` the AARQ
    is sent that many seconds after the connect (a client busy elsewhere meanwhile)."""
    start = time.monotonic()
    client = None
    try:
        client = CstaClient(port, host=host, timeout=PROBE_TIMEOUT_S, source=source)
        if delay:
            time.sleep(delay)
        verdict = client.associate(user, password)
        if answer is not None:
            answer.append(verdict)
        ok = verdict == "accepted"
    except (OSError, AssertionError):
        ok = False
    finally:
        if client is not None:
            client.close()
    return ok, time.monotonic() - start


def tool_login(port, text=PROG_LOGIN, host="127.0.0.1", source=None):
    """(logged in at the first try, seconds from the connect to the accepted login)."""
    start = time.monotonic()
    tool = None
    try:
        tool = ToolPeer(port, host=host, timeout=PROBE_TIMEOUT_S, source=source)
        tool.send(login_words(text))
        answer = tool.read_until(6, 0x8003)
        ok = answer is not None and len(answer) > 2 and answer[2] == 1
    except (OSError, AssertionError):
        ok = False
    finally:
        if tool is not None:
            tool.close()
    return ok, time.monotonic() - start


class Background:
    """A peer that runs on a thread of its own while in a `with` block and counts the connections
    it opened and those the server closed."""

    def __init__(self):
        self.opened = 0  # connections made, re-opens included
        self.closed = 0  # connections the server closed
        self._lock = threading.Lock()
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self._stop.set()
        self._thread.join(timeout=30)

    def counts(self):
        with self._lock:
            return self.opened, self.closed

    def _run(self):
        raise NotImplementedError


class Holder(Background):
    """`count` connections from `address` (or spread over a list of addresses, then over the
    ports within each address) held open and opened again when closed; without `reopen`, a
    connection the console closes is kept open on this side and not opened again (a client that
    never closes)."""

    def __init__(self, address, ports, count, pause=0.05, reopen=True):
        self.addresses = [address] if isinstance(address, str) else list(address)
        self.ports = list(ports)
        self.count = count
        self.pause = pause
        self.reopen = reopen
        self._kept = []
        super().__init__()

    def wait_held(self, closed=1, timeout=30):
        """Until every connection was opened once, the console has closed at least `closed` of
        them (the cap), and they are being opened again."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            opened, seen_closed = self.counts()
            if opened > self.count and seen_closed >= closed:
                return True
            time.sleep(0.05)
        return False

    def wait_opened(self, timeout=30):
        """Until every connection was opened once."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.counts()[0] >= self.count:
                return True
            time.sleep(0.05)
        return False

    def _open(self, sel, slot):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        s.bind((self.addresses[slot % len(self.addresses)], 0))
        s.setblocking(False)
        try:
            s.connect(("127.0.0.1", self.ports[slot // len(self.addresses) % len(self.ports)]))
        except BlockingIOError:
            pass
        except OSError:
            s.close()
            return False
        sel.register(s, selectors.EVENT_READ, slot)
        with self._lock:
            self.opened += 1
        return True

    def _run(self):
        sel = selectors.DefaultSelector()
        due = {slot: 0.0 for slot in range(self.count)}  # slot -> when to open it
        try:
            while not self._stop.is_set():
                now = time.monotonic()
                for slot in [k for k, at in due.items() if at <= now]:
                    if self._open(sel, slot):
                        del due[slot]
                    else:
                        due[slot] = now + self.pause
                for key, _ in sel.select(timeout=0.02):
                    try:
                        data = key.fileobj.recv(4096)
                    except OSError:
                        data = b""
                    if data:
                        continue  # the console says something: never answered
                    sel.unregister(key.fileobj)
                    with self._lock:
                        self.closed += 1
                    if not self.reopen:
                        self._kept.append(key.fileobj)
                        continue
                    key.fileobj.close()
                    due[key.data] = time.monotonic() + self.pause
        finally:
            for key in list(sel.get_map().values()):
                key.fileobj.close()
            sel.close()
            for s in self._kept:
                s.close()


class Churner:
    """`threads` threads at `address`, each connecting to the `ports` in turn and closing at once
    (a reset: no time-wait left on either side), as fast as it can, while in a `with` block."""

    def __init__(self, address, ports, threads=2):
        self.address = address
        self.ports = list(ports)
        self.made = 0  # connections the server accepted (the connect completed)
        self._lock = threading.Lock()
        self._stop = threading.Event()
        self._threads = [threading.Thread(target=self._run, daemon=True) for _ in range(threads)]

    def __enter__(self):
        for t in self._threads:
            t.start()
        return self

    def __exit__(self, *exc):
        self._stop.set()
        for t in self._threads:
            t.join(timeout=30)

    def count(self):
        with self._lock:
            return self.made

    def wait_made(self, n, timeout=30):
        """Until `n` connections were made."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.count() >= n:
                return True
            time.sleep(0.05)
        return False

    def _run(self):
        linger = struct.pack("ii", 1, 0)
        n = 0
        while not self._stop.is_set():
            s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            try:
                s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, linger)
                s.bind((self.address, 0))
                s.connect(("127.0.0.1", self.ports[n % len(self.ports)]))
                with self._lock:
                    self.made += 1
            except OSError:
                pass
            finally:
                s.close()
            n += 1


def _tlv(tag, body):
    assert len(body) < 0x80
    return bytes([tag, len(body)]) + body


def aarq_frame(user, password):
    """A framed AARQ (2-byte length, then the APDU) of `user` and `password`, built by hand: the
    floods send thousands and the tests' encoder is slow."""
    auth = _tlv(0xAC, _tlv(0xA2, _tlv(0xA0, _tlv(0x30, bytes([0x02, 0x01, 0x01]) +
                                                  _tlv(0x04, user.encode()) +
                                                  _tlv(0x04, password.encode())))))
    apdu = _tlv(0x60, _tlv(0x80, b"\x07\x80") +
                _tlv(0xA1, _tlv(0x06, bytes.fromhex("2B0C00815A8148"))) + auth)
    return struct.pack(">H", len(apdu)) + apdu


def tool_login_frame(text):
    """A tool's login frame (kind 6, code 3) of `text` ("user,password")."""
    return frame_bytes(login_words(text))


class WrongPasswords(Background):
    """One connection from each of `addresses` to `port`, each sending `frame` (by default an
    AARQ with a wrong password), closing once it is answered (or closed) and opening again at
    once."""

    def __init__(self, addresses, port, frame=None):
        self.frame = frame or aarq_frame("guess", "0000")
        self.addresses = list(addresses)
        self.port = port
        self.answered = 0  # AARQs answered
        self.cut = 0       # connections closed before their answer
        super().__init__()

    def _open(self, sel, address):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        try:
            s.bind((address, 0))
            s.setblocking(False)
            s.connect(("127.0.0.1", self.port))
        except BlockingIOError:
            pass
        except OSError:
            s.close()
            return
        sel.register(s, selectors.EVENT_WRITE, [address, False])

    def _run(self):
        sel = selectors.DefaultSelector()
        for address in self.addresses:
            self._open(sel, address)
        try:
            while not self._stop.is_set():
                for key, _ in sel.select(timeout=0.05):
                    address, sent = key.data
                    try:
                        if not sent:
                            if key.fileobj.getsockopt(socket.SOL_SOCKET, socket.SO_ERROR):
                                raise OSError("refused")
                            key.fileobj.send(self.frame)
                            key.data[1] = True
                            sel.modify(key.fileobj, selectors.EVENT_READ, key.data)
                            continue
                        data = key.fileobj.recv(4096)
                    except OSError:
                        data = b""
                    if data:
                        self.answered += 1
                    elif sent:
                        self.cut += 1
                    sel.unregister(key.fileobj)
                    key.fileobj.close()
                    self._open(sel, address)
        finally:
            for key in list(sel.get_map().values()):
                key.fileobj.close()
            sel.close()


class Dripper(Background):
    """`per_address` connections from each of `addresses` to `port`, each sending `head` at once
    and then one byte of `payload` every `every` seconds, opened again `pause` seconds after the
    server closes it. By default the web console's: a login form announcing a 100-byte body, and
    the body; a login frame of the CSTA or a tool port as `payload` drips a login."""

    DRIP_HEAD = (b"POST /login.html HTTP/1.1\r\nHost: bench\r\n"
                 b"Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 100\r\n\r\n")

    def __init__(self, addresses, port, per_address, every=1.0, pause=0.05, head=None,
                 payload=b"a" * 99):
        self.addresses = list(addresses)
        self.port = port
        self.count = per_address * len(self.addresses)
        self.every = every
        self.pause = pause
        self.head = self.DRIP_HEAD if head is None else head
        self.payload = payload
        self.dripped = 0  # bytes of the payload sent, every connection
        super().__init__()

    def _came(self, key, data):
        """What the server sent on a connection: nothing the dripper answers."""

    def wait_opened(self, closed=0, timeout=60):
        """Until every connection was opened once and the server has closed `closed` of them."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            opened, seen_closed = self.counts()
            if opened >= self.count and seen_closed >= closed:
                return True
            time.sleep(0.05)
        return False

    def wait_dripped(self, n, timeout=60):
        """Until `n` bytes of the payload were sent, over every connection."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            with self._lock:
                if self.dripped >= n:
                    return True
            time.sleep(0.05)
        return False

    def _open(self, sel, slot):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        try:
            s.bind((self.addresses[slot % len(self.addresses)], 0))
            s.setblocking(False)
            s.connect(("127.0.0.1", self.port))
        except BlockingIOError:
            pass
        except OSError:
            s.close()
            return False
        # [slot, connected, body bytes sent]
        sel.register(s, selectors.EVENT_WRITE, [slot, False, 0])
        with self._lock:
            self.opened += 1
        return True

    def _run(self):
        sel = selectors.DefaultSelector()
        due = {slot: 0.0 for slot in range(self.count)}  # slot -> when to open it
        next_drip = time.monotonic() + (self.every or 0)

        def drop(key):
            sel.unregister(key.fileobj)
            key.fileobj.close()
            with self._lock:
                self.closed += 1
            due[key.data[0]] = time.monotonic() + self.pause

        try:
            while not self._stop.is_set():
                now = time.monotonic()
                for slot in [k for k, at in due.items() if at <= now]:
                    if self._open(sel, slot):
                        del due[slot]
                    else:
                        due[slot] = now + self.pause
                for key, events in sel.select(timeout=0.02):
                    if not key.data[1]:
                        try:
                            if key.fileobj.getsockopt(socket.SOL_SOCKET, socket.SO_ERROR):
                                raise OSError("refused")
                            if self.head:
                                key.fileobj.send(self.head)
                        except OSError:
                            drop(key)
                            continue
                        key.data[1] = True
                        sel.modify(key.fileobj, selectors.EVENT_READ, key.data)
                        continue
                    try:
                        data = key.fileobj.recv(4096)
                        if data:
                            self._came(key, data)
                    except (OSError, ValueError):
                        data = b""
                    if not data:
                        drop(key)
                if self.every and time.monotonic() >= next_drip:
                    next_drip += self.every
                    for key in list(sel.get_map().values()):
                        if not key.data[1] or key.data[2] >= len(self.payload):
                            continue
                        try:
                            at = key.data[2]
                            key.fileobj.send(self.payload[at:at + 1])
                            key.data[2] += 1
                            with self._lock:
                                self.dripped += 1
                        except OSError:
                            drop(key)
        finally:
            for key in list(sel.get_map().values()):
                key.fileobj.close()
            sel.close()


# A legitimate client beside an attack gets in within WITHIN_S (as measured on an idle machine,
# a few tens of milliseconds); BOUND_S is what a loaded machine is allowed for any one try.
WITHIN_S = 1.0
BOUND_S = 5.0


def judge(results, within=WITHIN_S, bound=BOUND_S):
    """What is wrong with a legitimate client's tries beside an attack, `results` as
    (got in, seconds, ...): more than one failure, a median time beyond `within`, or one try
    beyond `bound`; "" when nothing is."""
    failed = [r for r in results if not r[0]]
    times = sorted(r[1] for r in results if r[0])
    wrong = []
    if len(failed) > 1:
        wrong.append("%d of %d failed: %s" % (len(failed), len(results), failed))
    if times and times[len(times) // 2] > within:
        wrong.append("median %.3f s beyond %.1f s" % (times[len(times) // 2], within))
    if times and times[-1] > bound:
        wrong.append("%.3f s beyond %.1f s" % (times[-1], bound))
    if not times:
        wrong.append("none got in")
    return "; ".join(wrong)


class WebGuessers(Dripper):
    """`per_address` kept-alive connections from each of `addresses` to the web console, each
    posting a wrong administrator password, the next one as soon as the answer has come, and
    opened again `pause` seconds after the server closes it (a peer guessing the password without
    ever giving up a connection)."""

    GUESS = (b"POST /login.html HTTP/1.1\r\nHost: guess\r\n"
             b"Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 13\r\n\r\n"
             b"Password=0000")

    def __init__(self, addresses, port, per_address, pause=0.05):
        super().__init__(addresses, port, per_address, every=0, pause=pause)
        self.head = self.GUESS
        self.answered = 0  # guesses answered

    def wait_answered(self, answered, timeout=60):
        """Until every connection was opened once and `answered` guesses have been answered."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            with self._lock:
                if self.opened >= self.count and self.answered >= answered:
                    return True
            time.sleep(0.05)
        return False

    def _came(self, key, data):
        # [slot, connected, body bytes dripped, bytes of the answer read so far]
        if len(key.data) < 4:
            key.data.append(b"")
        key.data[3] += data
        head, sep, _ = key.data[3].partition(b"\r\n\r\n")
        if not sep:
            return
        length = 0
        for line in head.split(b"\r\n"):
            if line.lower().startswith(b"content-length:"):
                length = int(line.split(b":", 1)[1])
        whole = len(head) + 4 + length
        if len(key.data[3]) < whole:
            return
        key.data[3] = key.data[3][whole:]
        with self._lock:
            self.answered += 1
        key.fileobj.send(self.GUESS)


class KnownBrowser:
    """The administrator's browser at 127.0.0.1: one kept-alive connection (opened again only
    after a failure) over which it logs in with the right password."""

    def __init__(self, port, password, timeout=PROBE_TIMEOUT_S):
        self.port, self.password, self.timeout = port, password, timeout
        self.conn = None

    def login(self):
        """(the session cookie came, seconds from the request to the answer, what failed)."""
        import http.client
        import urllib.parse

        start = time.monotonic()
        try:
            if self.conn is None:
                self.conn = http.client.HTTPConnection("127.0.0.1", self.port,
                                                       timeout=self.timeout)
            self.conn.request("POST", "/login.html",
                              body=urllib.parse.urlencode({"Password": self.password}),
                              headers={"Content-Type": "application/x-www-form-urlencoded"})
            answer = self.conn.getresponse()
            answer.read()
            cookie = answer.getheader("Set-Cookie") or ""
            return cookie.startswith("Password="), time.monotonic() - start, ""
        except (OSError, http.client.HTTPException) as e:
            self.close()
            return False, time.monotonic() - start, repr(e)

    def close(self):
        if self.conn is not None:
            self.conn.close()
            self.conn = None


def load_page(port):
    """(the login page came whole, seconds from the connect to its last byte)."""
    start = time.monotonic()
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=PROBE_TIMEOUT_S) as s:
            s.sendall(b"GET / HTTP/1.1\r\nHost: bench\r\nConnection: close\r\n\r\n")
            data = b""
            while True:
                chunk = s.recv(65536)
                if not chunk:
                    break
                data += chunk
        ok = data.startswith(b"HTTP/1.1 200") and b"Password" in data
    except OSError:
        ok = False
    return ok, time.monotonic() - start


class BusyKeepAlive:
    """`count` kept-alive connections of `address` that each ask for "/" every `every` seconds,
    opened again when the server closes them."""

    def __init__(self, address, port, count, every=3.0):
        self.address, self.port, self.count, self.every = address, port, count, every
        self.stop = threading.Event()
        self.threads = [threading.Thread(target=self._run, args=(i,), daemon=True)
                        for i in range(count)]
        self.asked = 0
        self.closed = 0
        self.lock = threading.Lock()

    def __enter__(self):
        for t in self.threads:
            t.start()
        return self

    def __exit__(self, *exc):
        self.stop.set()
        for t in self.threads:
            t.join(timeout=10)

    def _run(self, i):
        time.sleep(self.every * i / self.count)
        s = None
        while not self.stop.is_set():
            try:
                if s is None:
                    s = socket.socket()
                    s.bind((self.address, 0))
                    s.settimeout(5)
                    s.connect(("127.0.0.1", self.port))
                s.sendall(b"GET / HTTP/1.1\r\nHost: bench\r\n\r\n")
                data = b""
                while b"\r\n\r\n" not in data:
                    chunk = s.recv(65536)
                    if not chunk:
                        raise OSError("closed")
                    data += chunk
                head, _, body = data.partition(b"\r\n\r\n")
                length = int(head.split(b"Content-Length: ")[1].split(b"\r\n")[0])
                while len(body) < length:
                    chunk = s.recv(65536)
                    if not chunk:
                        raise OSError("closed")
                    body += chunk
                with self.lock:
                    self.asked += 1
            except (OSError, IndexError, ValueError):
                if s is not None:
                    s.close()
                s = None
                with self.lock:
                    self.closed += 1
            self.stop.wait(self.every)
        if s is not None:
            s.close()
