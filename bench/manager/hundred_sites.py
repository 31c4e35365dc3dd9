#!/usr/bin/env python3
"""Load driver: a manager with many sites on the default port plan, started automatically.

Measures how long it takes until every site's console answers GetOrvoStatus on its port, then
the idle load of the whole (the manager and every console): CPU time as a percentage of one core,
threads, and wake-ups per second (context switches of every thread, from /proc).

The CPU time is the sum of every thread's run time in nanoseconds (/proc/PID/task/TID/schedstat);
a process's own figure in /proc/PID/stat is cut to whole clock ticks (10 ms), and over a hundred
processes those cuts weigh more than what an idle console spends in 30 s. Where schedstat is
missing, the ticks are used. The default window, 60 s, holds whole periods of what an idle site
does on its own (its status report every 20 s, the tries of a serial port without its cable
every 15 s), so the figure does not depend on where the window falls.

    python3 bench/manager/hundred_sites.py [--bin build/release/bin] [--first 301] [--count 100]
        [--settle 10] [--idle 60] [--host-network]

By default it runs in a network namespace of its own (unshare -n, as root), where nothing else
holds the sites' ports and the port plan is reserved as scripts/run.sh reserves it (50000-56999,
so that no outgoing connection, the probes' and the consoles' reports among them, takes a site's
port as its own); --host-network runs on this machine's network instead, as it is (check
net.ipv4.ip_local_reserved_ports first). Not a test: it reports figures.

The consoles' serial port COM1 is pointed at /dev/null (through ORVO_SERIAL_LINKS, unless it is
set already), as in bench/idle: no console opens this machine's serial device, and each finds
its port missing, as a machine without the exchange's cable. A hundred consoles each opening the
one real /dev/ttyS0 measured that device, not the idle consoles.
"""

import argparse
import glob
import http.client
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import xmlrpc.client

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tests", "peers"))

import loopback  # noqa: E402

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
PORT_BASE = 50000
START_GOAL_SECONDS = 30
PROBE_TIMEOUT = 1.0
RESERVED = "/proc/sys/net/ipv4/ip_local_reserved_ports"
PLAN_PORTS = "50000-56999"


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def config(rpc_port, web_port, sites):
    parts = ['<?xml version="1.0"?>\n<OrvoMultiSiteMaldren>',
             "<XmlRpcPort>%d</XmlRpcPort><HttpServerPort>%d</HttpServerPort>" % (rpc_port,
                                                                                 web_port),
             "<AutoStartOrvo>TRUE</AutoStartOrvo>",
             "<Grupos><Grupo><Id>0</Id><Name>Principal</Name></Grupo></Grupos><OrvoInstances>"]
    for sid in sites:
        parts.append("<Orvo><Identity>%d</Identity><Name>Site%d</Name><XmlRpcPort>%d"
                     "</XmlRpcPort><GrupoId>0</GrupoId></Orvo>" % (sid, sid, PORT_BASE + sid))
    parts.append("</OrvoInstances></OrvoMultiSiteMaldren>\n")
    return "".join(parts)


def site_state(port):
    """The state a console answers on its port, 0 when none answers. A probe of a port where no
    console listens yet can meet itself (the ports lie in the ephemeral range): the transport
    refuses that connection, and any answer that is no XML-RPC counts as none."""
    try:
        proxy = xmlrpc.client.ServerProxy("http://127.0.0.1:%d/RPC2" % port,
                                          transport=loopback.Transport(PROBE_TIMEOUT))
        return proxy.GetOrvoStatus()[0]
    except (OSError, http.client.HTTPException, xmlrpc.client.Error, IndexError, TypeError):
        return 0


def processes_of(program):
    pids = []
    for exe in glob.glob("/proc/[0-9]*/exe"):
        try:
            if os.readlink(exe) == program:
                pids.append(int(exe.split("/")[2]))
        except OSError:
            pass
    return pids


def sample(pids):
    """(CPU seconds, threads, context switches) summed over the processes and their threads."""
    seconds = 0.0
    threads = switches = 0
    for pid in pids:
        try:
            tasks = glob.glob("/proc/%d/task/*" % pid)
            threads += len(tasks)
            exact = 0
            for task in tasks:
                with open(task + "/status") as f:
                    for line in f:
                        if line.startswith(("voluntary_ctxt_switches",
                                            "nonvoluntary_ctxt_switches")):
                            switches += int(line.split()[1])
                try:
                    with open(task + "/schedstat") as f:
                        exact += int(f.read().split()[0])
                except (OSError, IndexError, ValueError):
                    exact = None
                    break
            if exact is not None:
                seconds += exact / 1e9
            else:
                with open("/proc/%d/stat" % pid) as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                seconds += (int(fields[11]) + int(fields[12])) / CLOCK_TICKS
        except (OSError, IndexError, ValueError):
            pass
    return seconds, threads, switches


def run(args):
    base = tempfile.mkdtemp(prefix="orvo-hundred-")
    manager_proc = None
    console = os.path.join(base, "OrvoConsole")
    try:
        for name in ("OrvoMultiSite", "OrvoConsole"):
            shutil.copy2(os.path.join(args.bin, name), os.path.join(base, name))
        shutil.copytree(os.path.join(args.bin, "PagesXsl"), os.path.join(base, "PagesXsl"))
        sites = list(range(args.first, args.first + args.count))
        with open(os.path.join(base, "OrvoMultiSiteConfig.xml"), "w") as f:
            f.write(config(free_port(), free_port(), sites))
        if args.in_namespace:
            # The namespace's own setting: the machine's stays as it is.
            with open(RESERVED, "w") as f:
                f.write(PLAN_PORTS)
        try:
            with open(RESERVED) as f:
                reserved = f.read().strip()
        except OSError:
            reserved = "?"
        print("sites %d-%d, console ports %d-%d, reserved ports: %r" % (
            sites[0], sites[-1], PORT_BASE + sites[0], PORT_BASE + sites[-1], reserved))

        env = dict(os.environ)
        if "ORVO_SERIAL_LINKS" not in env:
            links = os.path.join(base, "links")
            os.mkdir(links)
            os.symlink("/dev/null", os.path.join(links, "COM1"))
            env["ORVO_SERIAL_LINKS"] = links
        log = open(os.path.join(base, "manager.log"), "wb")
        started = time.monotonic()
        manager_proc = subprocess.Popen([os.path.join(base, "OrvoMultiSite")], cwd="/",
                                        stdout=log, stderr=subprocess.STDOUT,
                                        stdin=subprocess.DEVNULL, env=env)
        pending = {sid: PORT_BASE + sid for sid in sites}
        running_at = {}
        deadline = started + args.start_limit
        while pending and time.monotonic() < deadline:
            for sid, port in list(pending.items()):
                if site_state(port) > 0:
                    running_at[sid] = time.monotonic() - started
                    del pending[sid]
            time.sleep(0.2)
        all_at = max(running_at.values()) if not pending else None
        print("sites running: %d of %d" % (len(running_at), len(sites)))
        if running_at:
            times = sorted(running_at.values())
            print("first running after %.1f s, half after %.1f s, last after %.1f s" % (
                times[0], times[len(times) // 2], times[-1]))
        if all_at is not None:
            print("every site running after %.1f s (goal: within %d s): %s" % (
                all_at, START_GOAL_SECONDS, "met" if all_at <= START_GOAL_SECONDS else "missed"))
        else:
            print("not running after %d s: %s" % (args.start_limit, sorted(pending)))

        time.sleep(args.settle)
        pids = [manager_proc.pid] + processes_of(console)
        t0 = time.monotonic()
        # The manager and its consoles apart: (CPU seconds, threads, context switches) each.
        before = (sample(pids[:1]), sample(pids[1:]))
        time.sleep(args.idle)
        after = (sample(pids[:1]), sample(pids[1:]))
        seconds = time.monotonic() - t0
        manager = [a - b for a, b in zip(after[0], before[0])]
        whole = [a0 + a1 - b0 - b1 for a0, a1, b0, b1 in zip(after[0], after[1], *before)]
        threads = after[0][1] + after[1][1]
        print("idle over %.0f s, manager + %d consoles: CPU %.2f %% of one core, %d threads, "
              "%.0f wake-ups/s" % (seconds, len(pids) - 1, 100.0 * whole[0] / seconds, threads,
                                   whole[2] / seconds))
        print("  manager alone: CPU %.2f %% of one core, %d threads, %.0f wake-ups/s" % (
            100.0 * manager[0] / seconds, after[0][1], manager[2] / seconds))
        log.close()
        with open(os.path.join(base, "manager.log"), "rb") as f:
            text = f.read().decode("utf-8", "replace")
        # A console whose port is taken at start says so once ("porta N em uso ... nova
        # tentativa") and tries again; one that gives up says "porta N indisponível".
        retried = [line for line in text.splitlines()
                   if "XmlRpcApp: porta" in line and "em uso" in line]
        gave_up = [line for line in text.splitlines()
                   if "XmlRpcApp: porta" in line and "indispon\u00edvel" in line]
        print("lines in the output: %d; consoles that retried a taken port: %d; "
              "that gave it up: %d" % (text.count("\n"), len(retried), len(gave_up)))
        for line in (retried + gave_up)[:10]:
            print("    " + line.strip())
    finally:
        if manager_proc is not None and manager_proc.poll() is None:
            manager_proc.send_signal(signal.SIGTERM)
            try:
                manager_proc.wait(60)
            except subprocess.TimeoutExpired:
                manager_proc.kill()
        for pid in processes_of(console):
            try:
                os.kill(pid, signal.SIGTERM)
            except OSError:
                pass
        end = time.monotonic() + 60
        while processes_of(console) and time.monotonic() < end:
            time.sleep(0.2)
        for pid in processes_of(console):
            os.kill(pid, signal.SIGKILL)
        shutil.rmtree(base, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--bin", default="build/release/bin")
    parser.add_argument("--first", type=int, default=301)
    parser.add_argument("--count", type=int, default=100)
    parser.add_argument("--start-limit", type=int, default=120,
                        help="seconds to wait for every site before giving up")
    parser.add_argument("--settle", type=int, default=10)
    parser.add_argument("--idle", type=int, default=60)
    parser.add_argument("--host-network", action="store_true")
    parser.add_argument("--in-namespace", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    args.bin = os.path.abspath(args.bin)
    if not args.host_network and not args.in_namespace:
        command = ["unshare", "-n", "sh", "-c", 'ip link set lo up && exec "$0" "$@"',
                   sys.executable, os.path.abspath(__file__), "--in-namespace"] + sys.argv[1:]
        sys.exit(subprocess.call(command))
    run(args)


if __name__ == "__main__":
    main()
