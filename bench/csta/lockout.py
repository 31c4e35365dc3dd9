"""Lock-out run: can legitimate clients still get into a console while one address tries to hold
every connection it can without ever logging in?

    python3 bench/csta/lockout.py [--bin build/release/bin] [--held 300] [--pause 0.1]
                                  [--clients 16] [--rounds 5] [--addresses 40] [--seconds 30]
                                  [--loads 20] [--drip-addresses 80] [--guessers 300]
                                  [--churned 100000] [--churners 4]
                                  [--guess-only | --web-only | --churn-only]

A whole console (OrvoConsole from --bin, its own settings: each server's login front keeps 8
connections without a login per address, 1,024 in all) linked to the exchange simulator. Each
round, --clients CSTA clients associate and as many programmer tools log in, all at once, from
127.0.0.1; every one keeps its connection until the whole round is in, then all leave. The rounds
run first with no attacker (the baseline), then while the attacker, 127.0.0.2, holds --held
connections spread over the CSTA port and the six tool ports, never sends a byte, and opens each
one again --pause seconds after the console closes it (tests/peers/lockout.py).

Then the many-address attack: --addresses loopback addresses (127.0.0.10 on) each hold 8
connections to the CSTA port and 8 to the programmer's, opened again as soon as closed, while a
client of 127.0.0.1 associates and a tool logs in once a second for --seconds (the baseline: as
many tries without the attack). Then the web console of a manager (OrvoMultiSite from --bin, a
stand-in console): --loads loads of its login page from 127.0.0.1, first alone, then while
127.0.0.2 keeps 32 kept-alive connections asking for "/" every 3 s and the --addresses others each
hold 8 idle connections, opened again when closed; then while --drip-addresses addresses
(127.0.0.10 on) each keep 8 connections sending `POST /login.html` with `Content-Length: 100` and
its body one byte a second, opened again when closed (the share of the loads answered within
3 s is printed).

Then the churn: --churners processes at 127.0.0.40 on connect to the CSTA and programmer ports and
close at once (a reset), --churned connections in all, while a client of 127.0.0.1 associates and a
tool logs in once a second: the console's threads and resident memory are sampled throughout
(before, the most, after), so that accepting and closing is seen to cost no thread and no memory
that stays.

Then, on the console, --guessers addresses (127.0.1.1 on) each send an AARQ with a wrong
password, close once answered and open again at once, while a client of 127.0.0.1 associates every
0.3 s for --seconds, every other time sending its AARQ 0.4 s after its connect: every association
must be answered, and accepted (the client associated before, so the budget of failed checks does
not hold it).

Then the guessing cases: 40 wrong AARQs from 127.0.0.2, each with a new user name, then as many
from 127.0.0.1 (which associated before): how many were checked, and whether three fresh addresses
with the right password then get in; then 50 addresses (127.0.0.60 on) guess wrong passwords with
new user names without pause while the console is restarted, and a client of 127.0.0.1 (which
associated before the restart) and one of a fresh address each try once a second for --seconds.

Printed per phase: associations, logins and page loads accepted at the first try, of all tried,
and the time from the connect to the accepted association, login or page (p50, p99, max); for an
attack, how many connections the attackers opened and how many the server closed. Standard
library only besides the simulator; bounded in time; stops what it started.
"""

import argparse
import multiprocessing
import os
import socket
import struct
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "peers"))
sys.path.insert(0, HERE)

import consoleproc  # noqa: E402
import managerproc  # noqa: E402
import csta_load  # noqa: E402  (its light CSTA client: the pyasn1 one of the tests is slow)
import lockout  # noqa: E402
from toolpeer import ToolPeer, login_words  # noqa: E402

ATTACKER = "127.0.0.2"


def percentile(values, p):
    ordered = sorted(values)
    if not ordered:
        return float("nan")
    return ordered[min(len(ordered) - 1, int(round(p / 100.0 * (len(ordered) - 1))))]


class Round:
    """Every client of one round, at once; each keeps its connection until all are in."""

    def __init__(self, site, clients):
        self.site = site
        self.clients = clients
        self.results = []  # (kind, ok, seconds)
        self.lock = threading.Lock()
        self.all_in = threading.Barrier(2 * clients + 1)

    def _csta(self, i):
        start = time.monotonic()
        client, ok = None, False
        try:
            client = csta_load.Client(self.site.csta_port)
            client.associate(b"bench%d" % i)
            ok = True
        except (OSError, RuntimeError, ConnectionError, ValueError, IndexError):
            pass
        self._done("csta", ok, time.monotonic() - start, client.sock if client else None)

    def _tool(self, _):
        start = time.monotonic()
        tool, ok = None, False
        try:
            tool = ToolPeer(self.site.tool_port, timeout=lockout.PROBE_TIMEOUT_S)
            tool.send(login_words(lockout.PROG_LOGIN))
            answer = tool.read_until(6, 0x8003, timeout=lockout.PROBE_TIMEOUT_S)
            ok = answer is not None and len(answer) > 2 and answer[2] == 1
        except (OSError, AssertionError):
            pass
        self._done("tool", ok, time.monotonic() - start, tool)

    def _done(self, kind, ok, seconds, peer):
        with self.lock:
            self.results.append((kind, ok, seconds))
        try:
            self.all_in.wait(timeout=2 * lockout.PROBE_TIMEOUT_S)
        except threading.BrokenBarrierError:
            pass
        if peer is not None:
            peer.close()

    def run(self):
        threads = [threading.Thread(target=self._csta, args=(i,)) for i in range(self.clients)]
        threads += [threading.Thread(target=self._tool, args=(i,)) for i in range(self.clients)]
        for t in threads:
            t.start()
        try:
            self.all_in.wait(timeout=2 * lockout.PROBE_TIMEOUT_S)
        except threading.BrokenBarrierError:
            pass
        for t in threads:
            t.join()
        return self.results


def phase(site, clients, rounds):
    results = []
    for _ in range(rounds):
        results += Round(site, clients).run()
        # The programmer's 16 places are given back as the tools leave.
        time.sleep(1.0)
    return results


def report(name, results, extra=""):
    for kind, label in (("csta", "CSTA associations"), ("tool", "programmer logins")):
        mine = [r for r in results if r[0] == kind]
        if not mine:
            continue
        accepted = [s for _, ok, s in mine if ok]
        print("%-9s %-18s accepted %3d/%-3d  time to accept p50 %6.1f ms  p99 %7.1f ms  "
              "max %7.1f ms%s" % (name, label, len(accepted), len(mine),
                                  1000 * percentile(accepted, 50), 1000 * percentile(accepted, 99),
                                  1000 * max(accepted, default=float("nan")), extra))


def probes(site, seconds):
    """A client associates and a tool logs in once a second, for `seconds`."""
    results = []
    for _ in range(seconds):
        start = time.monotonic()
        ok, took = lockout.associate(site.csta_port)
        results.append(("csta", ok, took))
        ok, took = lockout.tool_login(site.tool_port)
        results.append(("tool", ok, took))
        time.sleep(max(0.0, 1.0 - (time.monotonic() - start)))
    return results


def process_status(pid):
    """(threads, resident KiB) of the process, from the kernel's status of it."""
    threads = rss = 0
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("Threads:"):
                threads = int(line.split()[1])
            elif line.startswith("VmRSS:"):
                rss = int(line.split()[1])
    return threads, rss


def churn(address, ports, made, total, stop):
    """One churning process: connects and closes at once (a reset) until `total` are made."""
    linger = struct.pack("ii", 1, 0)
    n = 0
    while not stop.is_set() and made.value < total:
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        try:
            s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, linger)
            s.bind((address, 0))
            s.connect(("127.0.0.1", ports[n % len(ports)]))
            with made.get_lock():
                made.value += 1
        except OSError:
            pass
        finally:
            s.close()
        n += 1


def churn_phase(site, total, churners):
    """`churners` processes connect and close at once, `total` connections in all, while a client
    associates and a tool logs in once a second: the console's threads and memory meanwhile."""
    pid = site.console.proc.pid
    # Every thread the console makes at a first client (a retiring thread...) is there already.
    lockout.associate(site.csta_port)
    lockout.tool_login(site.tool_port)
    time.sleep(1.0)
    threads0, rss0 = process_status(pid)
    made = multiprocessing.Value("l", 0)
    stop = multiprocessing.Event()
    ports = [site.csta_port, site.tool_port]
    workers = [multiprocessing.Process(target=churn, args=("127.0.0.40", ports, made, total, stop))
               for _ in range(churners)]
    results = []
    most_threads, most_rss = threads0, rss0
    start = time.monotonic()
    for w in workers:
        w.start()
    try:
        next_try = time.monotonic()
        while made.value < total and all(w.is_alive() for w in workers):
            threads, rss = process_status(pid)
            most_threads, most_rss = max(most_threads, threads), max(most_rss, rss)
            if time.monotonic() >= next_try:
                next_try += 1.0
                ok, took = lockout.associate(site.csta_port)
                results.append(("csta", ok, took))
                ok, took = lockout.tool_login(site.tool_port)
                results.append(("tool", ok, took))
            time.sleep(0.1)
    finally:
        seconds = time.monotonic() - start
        stop.set()
        for w in workers:
            w.join()
    time.sleep(1.0)
    threads1, rss1 = process_status(pid)
    report("churned", results,
           "  (%d connections in %.1f s, %.0f a second)" % (made.value, seconds,
                                                            made.value / seconds))
    print("churned   console threads %d before, %d at most, %d after; resident memory %.1f MB "
          "before, %.1f MB at most, %.1f MB after"
          % (threads0, most_threads, threads1, rss0 / 1024.0, most_rss / 1024.0, rss1 / 1024.0))


def rotating_phase(site):
    """40 wrong AARQs with a new user name each, from a new address and from a known one."""
    for source, label in (("127.0.0.2", "new address"), ("127.0.0.1", "known address")):
        answers = []
        for i in range(40):
            lockout.associate(site.csta_port, user="guess%d" % i, password="0000", source=source,
                              answer=answers)
        print("rotating  40 AARQs, a new user each, %-13s: checked %2d, held %2d, other %d"
              % (label, answers.count("refused"), answers.count("held"),
                 len(answers) - answers.count("refused") - answers.count("held")))
    fresh = [lockout.associate(site.csta_port, source="127.0.0.%d" % (50 + i))[0]
             for i in range(3)]
    print("rotating  then 3 fresh addresses with the right password: accepted %d/3" % sum(fresh))


def restart_phase(site, seconds):
    """A restart of the console while 50 addresses guess; a known client and a fresh one try."""
    stop = threading.Event()
    tries = [0]

    def guess(source):
        n = 0
        while not stop.is_set():
            lockout.associate(site.csta_port, user="g%d" % n, password="0000", source=source)
            n += 1
            tries[0] += 1

    attackers = [threading.Thread(target=guess, args=("127.0.0.%d" % (60 + i),))
                 for i in range(50)]
    for t in attackers:
        t.start()
    try:
        site.console.stop(timeout=30)
        site.console = consoleproc.start(site.site, 7, name="LockOut", keep_ports=True)
        site.csta_port = site.console.ports[consoleproc.CSTA]
        site.tool_port = site.console.ports[consoleproc.PROG]
        site.wait_ready()
        results = []
        for _ in range(seconds):
            start = time.monotonic()
            for kind, source in (("known", "127.0.0.1"), ("fresh", "127.0.0.201")):
                got = []
                began = time.monotonic()
                lockout.associate(site.csta_port, source=source, answer=got)
                results.append((kind, got == ["accepted"], time.monotonic() - began))
            time.sleep(max(0.0, 1.0 - (time.monotonic() - start)))
    finally:
        stop.set()
        for t in attackers:
            t.join()
    for kind, label in (("known", "known before restart"), ("fresh", "fresh address")):
        mine = [r for r in results if r[0] == kind]
        accepted = [s for _, ok, s in mine if ok]
        print("restarted %-20s accepted %3d/%-3d  time to accept p50 %6.1f ms  max %7.1f ms"
              % (label, len(accepted), len(mine), 1000 * percentile(accepted, 50),
                 1000 * max(accepted, default=float("nan"))))
    print("restarted (50 guessing addresses: %d AARQs in all)" % tries[0])


LATE_AARQ_S = 0.4


def guess_phase(site, addresses, seconds):
    """A client of 127.0.0.1 associates every 0.3 s while `addresses` send wrong passwords, every
    other time sending its AARQ LATE_AARQ_S after its connect."""
    guessers = ["127.0.%d.%d" % (1 + i // 250, 1 + i % 250) for i in range(addresses)]
    results, late = [], []
    with lockout.WrongPasswords(guessers, site.csta_port) as flood:
        time.sleep(2.0)
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            start = time.monotonic()
            ok, took = lockout.associate(site.csta_port)
            results.append(("csta", ok, took))
            ok, took = lockout.associate(site.csta_port, delay=LATE_AARQ_S)
            late.append(("csta", ok, took - LATE_AARQ_S))
            time.sleep(max(0.0, 0.3 - (time.monotonic() - start)))
    extra = ("  (%d addresses sending wrong passwords: %d answered, %d closed before the answer)"
             % (addresses, flood.answered, flood.cut))
    report("guessed", results, extra)
    report("late %.1fs" % LATE_AARQ_S, late, extra + ", the AARQ sent late; time from the AARQ")


def drip_phase(port, loads, addresses):
    """The login page while `addresses` x 8 connections drip a login form's body."""
    drippers = ["127.0.0.%d" % (10 + i) for i in range(addresses)]
    with lockout.Dripper(drippers, port, 8) as drip:
        if not drip.wait_opened(closed=8 * addresses // 2):
            raise RuntimeError("the web console never closed the dripping connections")
        start = time.monotonic()
        dripped = []
        for _ in range(loads):
            dripped.append(("web", *lockout.load_page(port)))
            time.sleep(1.0)
        seconds = time.monotonic() - start
        opened, closed = drip.counts()
    within = sum(1 for _, ok, s in dripped if ok and s <= 3.0)
    report_web("dripped", dripped,
               "  (%d of %d within 3 s; %d addresses x 8 dripping: %d opened, %d closed by the "
               "server in %.0f s)" % (within, len(dripped), addresses, opened, closed, seconds))


def web_phase(bin_dir, loads, addresses, drip_addresses):
    managerproc.BIN = bin_dir
    directory = managerproc.ManagerDir()
    manager = None
    try:
        directory.write_config()
        manager = managerproc.Manager(directory)
        port = directory.web_port
        # A release manager writes no debug lines: it is up when its login page loads.
        if not managerproc.wait_until(lambda: lockout.load_page(port)[0], timeout=60, step=0.2):
            raise RuntimeError("the manager's web console never answered")
        base = [("web", *lockout.load_page(port)) for _ in range(loads)]
        report_web("baseline", base)
        idle = ["127.0.0.%d" % (10 + i) for i in range(addresses)]
        with lockout.BusyKeepAlive("127.0.0.2", port, 32) as busy, \
                lockout.Holder(idle, [port], 8 * len(idle), pause=0.1) as holder:
            holder.wait_held(closed=1)
            time.sleep(3.0)  # every busy connection has asked once
            attacked = []
            for _ in range(loads):
                attacked.append(("web", *lockout.load_page(port)))
                time.sleep(1.0)
            opened, closed = holder.counts()
        report_web("attacked", attacked,
                   "  (32 kept-alive connections of 127.0.0.2: %d pages, %d closed; %d addresses "
                   "x 8 idle: %d opened, %d closed by the server)"
                   % (busy.asked, busy.closed, addresses, opened, closed))
        drip_phase(port, loads, drip_addresses)
    finally:
        if manager is not None:
            manager.kill()
        directory.cleanup()


def report_web(name, results, extra=""):
    accepted = [s for _, ok, s in results if ok]
    print("%-9s %-18s accepted %3d/%-3d  time to accept p50 %6.1f ms  p99 %7.1f ms  "
          "max %7.1f ms%s" % (name, "web login pages", len(accepted), len(results),
                              1000 * percentile(accepted, 50), 1000 * percentile(accepted, 99),
                              1000 * max(accepted, default=float("nan")), extra))


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bin", default=os.path.join(ROOT, "build", "release", "bin"))
    parser.add_argument("--held", type=int, default=300)
    parser.add_argument("--pause", type=float, default=0.1)
    parser.add_argument("--clients", type=int, default=16)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--addresses", type=int, default=40)
    parser.add_argument("--seconds", type=int, default=30)
    parser.add_argument("--loads", type=int, default=20)
    parser.add_argument("--drip-addresses", type=int, default=80)
    parser.add_argument("--guessers", type=int, default=300)
    parser.add_argument("--churned", type=int, default=100000)
    parser.add_argument("--churners", type=int, default=4)
    parser.add_argument("--web-only", action="store_true", help="only the web console's run")
    parser.add_argument("--churn-only", action="store_true", help="only the churn")
    parser.add_argument("--guess-only", action="store_true",
                        help="only the guessing cases (rotating user names, a restart, "
                             "wrong passwords from many addresses)")
    args = parser.parse_args()
    consoleproc.BIN = args.bin

    if args.guess_only:
        with tempfile.TemporaryDirectory() as work:
            site = lockout.ExchangeSite(work)
            try:
                site.wait_ready()
                rotating_phase(site)
                guess_phase(site, args.guessers, args.seconds)
                restart_phase(site, args.seconds)
            finally:
                site.stop()
        return

    if args.web_only:
        web_phase(args.bin, args.loads, args.addresses, args.drip_addresses)
        return
    if args.churn_only:
        with tempfile.TemporaryDirectory() as work:
            site = lockout.ExchangeSite(work)
            try:
                site.wait_ready()
                churn_phase(site, args.churned, args.churners)
            finally:
                site.stop()
        return
    with tempfile.TemporaryDirectory() as work:
        site = lockout.ExchangeSite(work)
        try:
            site.wait_ready()
            report("baseline", phase(site, args.clients, args.rounds))
            ports = [site.csta_port] + [site.console.ports[app]
                                        for app in consoleproc.TOOL_SERVERS]
            with lockout.Holder(ATTACKER, ports, args.held, pause=args.pause) as attacker:
                if not attacker.wait_held():
                    raise RuntimeError("the attacker never held its connections")
                start = time.monotonic()
                results = phase(site, args.clients, args.rounds)
                seconds = time.monotonic() - start
                opened, closed = attacker.counts()
            report("attacked", results,
                   "  (attacker: %d connections held, %d opened, %d closed by the console "
                   "in %.0f s)" % (args.held, opened, closed, seconds))
            if not site.console.running():
                raise RuntimeError("the console ended")

            print("-- many addresses: %d x (8 CSTA + 8 programmer), a try a second for %d s"
                  % (args.addresses, args.seconds))
            report("baseline", probes(site, args.seconds))
            many = ["127.0.0.%d" % (10 + i) for i in range(args.addresses)]
            with lockout.Holder(many, [site.csta_port, site.tool_port], 16 * len(many),
                                pause=args.pause) as attacker:
                if not attacker.wait_held():
                    raise RuntimeError("the attackers never held their connections")
                results = probes(site, args.seconds)
                opened, closed = attacker.counts()
            report("attacked", results,
                   "  (attackers: %d connections held, %d opened, %d closed by the console)"
                   % (16 * len(many), opened, closed))
            if not site.console.running():
                raise RuntimeError("the console ended")

            print("-- churn: %d processes connecting and closing at once, %d connections"
                  % (args.churners, args.churned))
            churn_phase(site, args.churned, args.churners)
            if not site.console.running():
                raise RuntimeError("the console ended")

            print("-- guessing: rotating user names; a restart during a 50-address attack")
            rotating_phase(site)
            restart_phase(site, args.seconds)
            print("-- wrong passwords: %d addresses, a known client associating every 0.3 s for "
                  "%d s" % (args.guessers, args.seconds))
            guess_phase(site, args.guessers, args.seconds)
            if not site.console.running():
                raise RuntimeError("the console ended")
        finally:
            site.stop()

    print("-- web console: 32 busy kept-alive connections of one address, %d addresses x 8 idle"
          % args.addresses)
    web_phase(args.bin, args.loads, args.addresses, args.drip_addresses)


if __name__ == "__main__":
    main()
