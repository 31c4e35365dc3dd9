"""Runs OrvoConsole as a process for tests: the site file gives every listening server of the
console a free port, the console's log lines are collected as they come, and a start whose port
was taken by someone else before the console bound it is made again on other ports.

    console = consoleproc.start(site, 5)            # waits until every server listens
    tool = ToolPeer(console.ports[consoleproc.PROG])
    code = console.stop()

A console always runs the six tool servers and the CSTA server (the application loader merges
them into any list), each on the port of its parameter block 4000 in the site file, else on the
site's default plan (7000 + id, 51000 + id ... 56000 + id), which two tests running side by side
would share. So every start here writes a port of its own for each of them into the site's
Orvo.ini (the rest of the file is kept), and one for the SNMP agent when the site runs one.

Ports are picked at random below the kernel's ephemeral range and checked free: no connection of
this machine and no bind to port 0 takes one of those by itself, so another test can only take
it by the same luck, and then the bind fails, the console says so, and it is started again.
"""

import fcntl
import os
import random
import re
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

BIN = os.environ.get("ORVO_BIN", "build/asan/bin")
TIMEOUT = 60
# Starts of one console before a port that keeps being taken is reported as a failure.
ATTEMPTS = 3

# The tool servers (application id: the name in their log lines) and the CSTA server.
PROG, BILHET, MONITORE1, MANAGER, TRACER, TESTER = 10100, 10116, 10106, 10113, 10114, 10119
CSTA = 10102
TOOL_SERVERS = {PROG: "ProgTcpServer", BILHET: "BilhetTcpServer",
                MONITORE1: "MonitorE1TcpServer", MANAGER: "OrvoManagerTcpServer",
                TRACER: "PabxRemoteTracerTcpServer", TESTER: "SystemTesterTcpServer"}
TCP_SERVERS = tuple(TOOL_SERVERS) + (CSTA,)
# The parameter block that holds a server's port.
PORT_KEY = "Key4000"

# The lines of a bind that failed: a tool server's or the SNMP agent's (the port is not named),
# the CSTA server's, the XML-RPC server's first try.
BIND_FAILED = ("servidor TCP bind()", "servidor UDP bind()")
CSTA_BIND_FAILED = re.compile(r"CstaServer n.{1,3}o abriu a porta (\d+)")
RPC_IN_USE = re.compile(r"XmlRpcApp: porta (\d+) em uso")
RPC_LISTENING = re.compile(r"XmlRpcApp: servidor na porta (\d+)")

# Ports below this are left alone (the console's own CSTA plan lies at 7000 + id).
PICK_FLOOR = 10000
# Below this much room under the ephemeral range, ports are taken from the kernel instead.
PICK_ROOM = 2000
_picked = set()
_picked_lock = threading.Lock()
_random = random.SystemRandom()


def _ephemeral_low():
    try:
        with open("/proc/sys/net/ipv4/ip_local_port_range") as f:
            return int(f.read().split()[0])
    except (OSError, ValueError, IndexError):
        return 32768


def _bindable(port, kind):
    s = socket.socket(socket.AF_INET, kind)
    try:
        s.bind(("", port))
        return True
    except OSError:
        return False
    finally:
        s.close()


# Every test process on the machine claims the ports it picks by locking a file named after the
# port in one shared directory; the lock lasts as long as the process, so two tests running side by
# side never pick the same port, however long one of them waits before binding it.
CLAIM_DIR = os.path.join(tempfile.gettempdir(), "orvo-test-ports")
_claims = []


def _claim(port):
    try:
        os.makedirs(CLAIM_DIR, exist_ok=True)
        fd = os.open(os.path.join(CLAIM_DIR, str(port)), os.O_RDWR | os.O_CREAT, 0o666)
    except OSError:
        return True  # no shared directory: the check that the port is free has to do
    try:
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except OSError:
        os.close(fd)
        return False
    _claims.append(fd)
    return True


def free_port(kind=socket.SOCK_STREAM):
    """A port nothing holds now, claimed by this process against every other test's pick."""
    low = _ephemeral_low()
    if low - PICK_FLOOR >= PICK_ROOM:
        for _ in range(1000):
            port = _random.randrange(PICK_FLOOR, low)
            with _picked_lock:
                if port in _picked:
                    continue
                _picked.add(port)
                if not _claim(port):
                    continue
            if _bindable(port, kind):
                return port
    with socket.socket(socket.AF_INET, kind) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def free_udp_port():
    return free_port(socket.SOCK_DGRAM)


def ini_words(words):
    """A parameter block as the site file keeps it: the word count, then each word, in hex."""
    return "%04X" % len(words) + "".join("%04X" % (w & 0xFFFF) for w in words)


def read_ports(site, servers):
    """{application id: port} of the servers whose port the site file gives."""
    ports, current = {}, None
    try:
        with open(os.path.join(site, "Orvo.ini"), encoding="latin-1") as f:
            for line in f.read().splitlines():
                m = re.match(r"\[Application(\d+)\]", line.strip())
                if m:
                    current = int(m.group(1))
                elif current in servers and line.startswith(PORT_KEY + "="):
                    value = line.split("=", 1)[1].strip()
                    if len(value) == 8 and value.startswith("0001"):
                        ports[current] = int(value[4:], 16)
    except (OSError, ValueError):
        pass
    return ports


def write_ports(site, ports):
    """Sets the port block of each server ({application id: port}) in the site's Orvo.ini; every
    other line of the file stays as it is."""
    path = os.path.join(site, "Orvo.ini")
    try:
        with open(path, encoding="latin-1", newline="") as f:
            text = f.read()
    except FileNotFoundError:
        text = ""
    newline = "\n" if text and "\r\n" not in text else "\r\n"
    lines = text.splitlines()
    left = dict(ports)
    out, current = [], None

    def close_section():
        if current in left:
            out.append("%s=%s" % (PORT_KEY, ini_words([left.pop(current)])))

    for line in lines:
        m = re.match(r"\[Application(\d+)\]", line.strip())
        if m:
            close_section()
            current = int(m.group(1))
        elif current in left and line.startswith(PORT_KEY + "="):
            line = "%s=%s" % (PORT_KEY, ini_words([left.pop(current)]))
        out.append(line)
    close_section()
    for app, port in left.items():
        out += ["[Application%d]" % app, "%s=%s" % (PORT_KEY, ini_words([port]))]
    with open(path, "w", encoding="latin-1", newline="") as f:
        f.write(newline.join(out) + newline)


def prepare_site(site, snmp=None, keep=False):
    """Creates the site directory if need be and gives each server of its console a free port
    (the SNMP agent too when `snmp` names its application id); with `keep`, a port the site
    file already gives and that is free now is kept. Answers {application id: port}."""
    os.makedirs(site, exist_ok=True)
    tcp = list(TCP_SERVERS)
    kept = read_ports(site, set(tcp) | ({snmp} if snmp else set())) if keep else {}
    ports = {}
    for app in tcp:
        port = kept.get(app)
        ports[app] = port if port and _bindable(port, socket.SOCK_STREAM) else free_port()
    if snmp:
        port = kept.get(snmp)
        ports[snmp] = port if port and _bindable(port, socket.SOCK_DGRAM) else free_udp_port()
    write_ports(site, ports)
    return ports


def _socket_inodes(pid):
    inodes = set()
    try:
        for fd in os.listdir("/proc/%d/fd" % pid):
            try:
                link = os.readlink("/proc/%d/fd/%s" % (pid, fd))
            except OSError:
                continue
            if link.startswith("socket:["):
                inodes.add(link[8:-1])
    except OSError:
        pass
    return inodes


def owns_port(pid, port, udp=False):
    """Whether process `pid` holds a socket bound to `port` (TCP: listening on it)."""
    inodes = _socket_inodes(pid)
    for table in ("udp", "udp6") if udp else ("tcp", "tcp6"):
        try:
            with open("/proc/%d/net/%s" % (pid, table)) as f:
                rows = f.read().splitlines()[1:]
        except OSError:
            continue
        for row in rows:
            fields = row.split()
            if len(fields) < 10:
                continue
            local, state, inode = fields[1], fields[3], fields[9]
            if int(local.rsplit(":", 1)[1], 16) != port or inode not in inodes:
                continue
            if udp or state == "0A":
                return True
    return False


# A console here starts its self-test's threads at once instead of 10 ms apart, begins its
# start-up sequence as soon as it is built instead of after the 1 s settle pause, tears its layers
# down without the 200 ms pause after each, makes a TCP link's client 0.1 s after the last one
# went (and at the start) instead of 1 s, and its CSTA server asks for the state of a link that
# came up after 0.1 s instead of 2 s. Its start-up sequence waits for each application as long as
# a test waits for the console, instead of leaving out one that is late by more than its 0.5 to 2 s
# (on a busy machine, the parameter store's synced writes alone can take that long). A test's `env`
# may set any of them back.
QUICK_START = {"ORVO_SELFTEST_GAP_MS": "0", "ORVO_STARTUP_SETTLE_MS": "0",
               "ORVO_TEARDOWN_PAUSE_MS": "0", "ORVO_LINK_RECREATE_MS": "100",
               "ORVO_CSTA_POLL_MS": "100",
               "ORVO_STARTUP_WAIT_MS": str(TIMEOUT * 1000)}


class Console:
    """A running console whose stderr lines are collected as they come (read as ISO-8859-1)."""

    def __init__(self, *args, env=None, program=None):
        self.lines = []
        self.cond = threading.Condition()
        self.ended = False
        self.started = time.monotonic()
        environment = {**os.environ, **QUICK_START, **(env or {})}
        self.proc = subprocess.Popen([program or os.path.join(BIN, "OrvoConsole"), *args],
                                     stderr=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                     stdin=subprocess.DEVNULL, env=environment)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for raw in self.proc.stderr:
            with self.cond:
                self.lines.append(raw.decode("utf-8", errors="replace").rstrip("\n"))
                self.cond.notify_all()
        with self.cond:
            self.ended = True
            self.cond.notify_all()

    def wait_until(self, holds, timeout=TIMEOUT):
        """Waits until `holds(lines)` is true of the lines read so far; false after `timeout`,
        or once the console has ended and said all it had to say."""
        deadline = time.monotonic() + timeout
        with self.cond:
            while not holds(self.lines):
                left = deadline - time.monotonic()
                if left <= 0 or self.ended:
                    return False
                self.cond.wait(left)
        return True

    def wait_line(self, piece, timeout=TIMEOUT, start=0):
        """Waits for a line holding `piece` among the lines from index `start` on."""
        return self.wait_until(lambda lines: any(piece in line for line in lines[start:]),
                               timeout)

    def saw(self, piece):
        with self.cond:
            return any(piece in line for line in self.lines)

    def running(self):
        return self.proc.poll() is None

    def finish(self, timeout=TIMEOUT):
        """Waits for the console's own end; its exit code."""
        code = self.proc.wait(timeout)
        self.reader.join(timeout)
        if not self.reader.is_alive():
            self.proc.stderr.close()
        return code

    def stop(self, timeout=TIMEOUT):
        """SIGTERM, then the exit code (killed if it does not end in time)."""
        if self.running():
            self.proc.send_signal(signal.SIGTERM)
        try:
            return self.finish(timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            return self.proc.returncode

    def kill(self):
        if self.running():
            self.proc.kill()
            self.proc.wait(TIMEOUT)
        self.reader.join(TIMEOUT)

    def close(self):
        """Kills the console if it still runs and lets go of its output pipe."""
        self.kill()
        self.proc.stderr.close()


class SiteConsole(Console):
    """A console of a site whose servers listen on the ports this module gave them: `ports` is
    {application id: port}, `rpc_port` the XML-RPC port (known once it listens when the console
    chose it)."""

    def __init__(self, site, site_id, ports, rpc_port, args, env=None, snmp=None):
        self.site = site
        self.site_id = site_id
        self.ports = ports
        self.rpc_port = rpc_port
        self.snmp = snmp
        super().__init__(*args, env=env)

    @property
    def snmp_port(self):
        return self.ports.get(self.snmp)

    def proxy(self):
        # Imported here: it costs a tenth of a second, which the mail peers, that only pick
        # ports, would pay at every start.
        import xmlrpc.client

        return xmlrpc.client.ServerProxy("http://127.0.0.1:%d/RPC2" % self.rpc_port)

    def _missing(self, rpc):
        """The first server not yet listening on its port, or None."""
        lines = self.lines
        for app, name in TOOL_SERVERS.items():
            line = "%s escutando na porta %d" % (name, self.ports[app])
            if not any(line in l for l in lines):
                return line
        if not owns_port(self.proc.pid, self.ports[CSTA]):
            return "CSTA server on port %d" % self.ports[CSTA]
        if self.snmp and not owns_port(self.proc.pid, self.snmp_port, udp=True):
            return "SNMP agent on port %d" % self.snmp_port
        if rpc:
            seen = [int(m.group(1)) for m in map(RPC_LISTENING.search, lines) if m]
            if self.rpc_port == 0 and seen:
                self.rpc_port = seen[0]
            if self.rpc_port not in seen:
                return "XmlRpcApp: servidor na porta %s" % (self.rpc_port or "?")
        return None

    def _taken(self, rpc):
        """Whether a bind of one of this console's ports failed."""
        for line in self.lines:
            if any(piece in line for piece in BIND_FAILED) or CSTA_BIND_FAILED.search(line):
                return True
            if rpc and RPC_IN_USE.search(line):
                return True
        return False

    def wait_listening(self, rpc=True, timeout=TIMEOUT):
        """None once every server listens on its port (the XML-RPC server too with `rpc`), else
        what was not seen; a bind that failed ends the wait at once."""
        deadline = time.monotonic() + timeout
        with self.cond:
            while True:
                missing = self._missing(rpc)
                if missing is None or self._taken(rpc) or self.ended:
                    return missing
                left = deadline - time.monotonic()
                if left <= 0:
                    return missing
                # The CSTA server and the SNMP agent say nothing when they listen: their
                # sockets are looked for now and then.
                self.cond.wait(min(left, 0.1))


# `rpc_port` of start(): a free port picked here for each attempt.
FREE = "free"


class SharedWorld:
    """A unittest.TestCase's part: one world (a console and the peers it is linked to) shared by
    the class's tests, made by `make_world(work)` in a temporary directory and ready once
    `wait_world(world)` returns. The world's console must end with exit code 0; its last lines are
    shown when it does not, or when the world never gets ready."""

    @classmethod
    def make_world(cls, work):
        raise NotImplementedError

    @classmethod
    def wait_world(cls, world):
        pass

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory()
        cls.world = cls.make_world(cls.work.name)
        try:
            cls.wait_world(cls.world)
        except BaseException:
            cls.world.stop()
            cls.dump_log()
            cls.work.cleanup()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.world.stop()
        code = cls.world.console.proc.returncode
        if code != 0:
            cls.dump_log()
        cls.work.cleanup()
        assert code == 0, "the console ended with %r" % code

    @classmethod
    def dump_log(cls):
        sys.stderr.write("\n".join(cls.world.console.lines)[-6000:] + "\n")


def start(site, site_id, name=None, rpc_port=0, manager_port=0, env=None, snmp=None,
          wait=True, keep_ports=False, attempts=ATTEMPTS):
    """Starts the console of `site` (created if need be) with site id `site_id`, each of its
    servers on a free port written into the site file.

    rpc_port: 0, the console takes a free port and tells it; FREE, a free port picked here; a
    number, the test's own (its bind is the test's business: it is not waited for). The console
    reports to a manager on `manager_port` (0: to none). `snmp` is the application id of the
    site's SNMP agent, if it runs one. With `wait`, the start returns once every server
    listens, and is made again on other ports when one was taken (up to `attempts` starts);
    with `keep_ports`, the first start keeps the free ports the site file already gives."""
    own_rpc = rpc_port in (0, FREE)
    for attempt in range(attempts):
        ports = prepare_site(site, snmp, keep=keep_ports and attempt == 0)
        rpc = free_port() if rpc_port == FREE else rpc_port
        args = (['-name="%s"' % name] if name is not None else []) + [
            '-dir="%s"' % site, "-portRpc=%d" % rpc, "-id=%d" % site_id,
            "-serverRpcPort=%d" % manager_port]
        console = SiteConsole(site, site_id, ports, rpc, args, env=env, snmp=snmp)
        if not wait:
            return console
        missing = console.wait_listening(rpc=own_rpc)
        if missing is None:
            return console
        taken = console._taken(own_rpc)
        console.stop()
        console.proc.stderr.close()
        if not taken or attempt == attempts - 1:
            raise AssertionError("%s not seen: %s" % (missing, "\n".join(console.lines[-40:])))
    raise AssertionError("no start attempted")
