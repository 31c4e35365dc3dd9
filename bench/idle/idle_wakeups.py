"""Idle cost of the programs, measured from /proc: wake-ups a second (the sum of the voluntary
and involuntary context switches of every thread of a process) and CPU time as a share of one
core, over a quiet period after start-up; the threads that wake most are listed by name.

    ORVO_BIN=build/release/bin PYTHONPATH=tests/peers python3 bench/idle/idle_wakeups.py \
        [--sites 20] [--seconds 10] [--settle 5]

Two cases: one console alone (no exchange, no manager), and a manager with N sites whose
consoles it starts (no exchange). The serial link's port COM1 is pointed at /dev/null (through
ORVO_SERIAL_LINKS), which cannot be set up as a serial line, so no console opens a real serial
device and each finds its port missing, as a machine without the exchange's cable."""

import argparse
import os
import shutil
import sys
import tempfile
import time

import consoleproc
import loopback
import managerproc

BIN = os.environ.get("ORVO_BIN", "build/release/bin")
consoleproc.BIN = BIN
TICKS = os.sysconf("SC_CLK_TCK")


def threads_of(pid):
    """{tid: (name, switches)} of a process."""
    out = {}
    try:
        tids = os.listdir("/proc/%d/task" % pid)
    except OSError:
        return out
    for tid in tids:
        base = "/proc/%d/task/%s/" % (pid, tid)
        try:
            with open(base + "comm") as f:
                name = f.read().strip()
            switches = 0
            with open(base + "status") as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        switches += int(line.split()[1])
            out[int(tid)] = (name, switches)
        except OSError:
            continue
    return out


def cpu_ticks(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])  # utime, stime
    except OSError:
        return 0


def measure(pids, seconds):
    """Wake-ups a second, CPU share of one core (percent), thread count and the busiest threads
    (name, wake-ups a second) over `seconds`, summed over `pids`."""
    before = {pid: threads_of(pid) for pid in pids}
    cpu0 = sum(cpu_ticks(pid) for pid in pids)
    start = time.monotonic()
    time.sleep(seconds)
    elapsed = time.monotonic() - start
    cpu1 = sum(cpu_ticks(pid) for pid in pids)
    after = {pid: threads_of(pid) for pid in pids}
    total = 0
    by_name = {}
    count = 0
    for pid in pids:
        for tid, (name, switches) in after[pid].items():
            count += 1
            earlier = before[pid].get(tid, (name, 0))[1] if tid in before[pid] else 0
            delta = switches - earlier
            total += delta
            by_name[name] = by_name.get(name, 0) + delta
    busiest = sorted(by_name.items(), key=lambda kv: -kv[1])[:6]
    return (total / elapsed, 100.0 * (cpu1 - cpu0) / TICKS / elapsed, count,
            [(n, v / elapsed) for n, v in busiest if v > 0])


def report(title, result):
    rate, cpu, threads, busiest = result
    print("%-34s %8.1f wake-ups/s %6.2f%% of a core %5d threads" % (title, rate, cpu, threads))
    for name, r in busiest:
        print("    %-20s %8.1f/s" % (name, r))
    sys.stdout.flush()


def wait_port(port, timeout=30):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            loopback.connect(("127.0.0.1", port), 0.5).close()
            return True
        except OSError:
            time.sleep(0.1)
    return False


def console_alone(args, env):
    site = tempfile.mkdtemp(prefix="orvo-idle-console-")
    console = None
    try:
        try:
            console = consoleproc.start(site, args.site_id, name="Idle",
                                        rpc_port=consoleproc.FREE, env=env)
        except AssertionError as e:
            print("console did not come up: %s" % e)
            return
        if not wait_port(console.rpc_port):
            print("console did not come up")
            return
        time.sleep(args.settle)
        report("console alone", measure([console.proc.pid], args.seconds))
    finally:
        if console is not None:
            console.stop(30)
            console.close()
        shutil.rmtree(site, ignore_errors=True)


def pids_running(program):
    """Processes whose program is the file `program`."""
    pids = []
    target = os.path.realpath(program)
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if os.readlink("/proc/%s/exe" % entry) == target:
                pids.append(int(entry))
        except OSError:
            continue
    return pids


def manager_with_sites(args, env):
    directory = managerproc.ManagerDir(console="real")
    base_id = args.site_id
    sites = [(base_id + i, "Idle%d" % i, consoleproc.free_port(), 0) for i in range(args.sites)]
    # Every server of every site on a free port, not on the sites' default plan.
    for sid, name, _, _ in sites:
        consoleproc.prepare_site(directory.path("Orvo", "I_%d_%s" % (sid, name)))
    directory.write_config(auto_start=True, sites=sites)
    manager = managerproc.Manager(directory, env=env)
    try:
        ports = [port for _, _, port, _ in sites]
        if not all(wait_port(p, 60) for p in ports):
            print("not every console came up")
            return
        time.sleep(args.settle)
        consoles = pids_running(directory.path("OrvoConsole"))
        report("manager (%d sites)" % args.sites, measure([manager.proc.pid], args.seconds))
        report("its %d consoles together" % len(consoles), measure(consoles, args.seconds))
        report("manager and consoles", measure([manager.proc.pid] + consoles, args.seconds))
    finally:
        manager.stop()
        for pid in pids_running(directory.path("OrvoConsole")):
            try:
                os.kill(pid, 15)
            except OSError:
                pass
        directory.cleanup()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sites", type=int, default=20)
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--settle", type=float, default=5.0)
    parser.add_argument("--site-id", type=int, default=700,
                        help="first site id")
    args = parser.parse_args()
    links = tempfile.mkdtemp(prefix="orvo-idle-links-")
    os.symlink("/dev/null", os.path.join(links, "COM1"))
    env = dict(os.environ, ORVO_SERIAL_LINKS=links)
    try:
        console_alone(args, env)
        if args.sites > 0:
            manager_with_sites(args, env)
    finally:
        shutil.rmtree(links, ignore_errors=True)


if __name__ == "__main__":
    main()
