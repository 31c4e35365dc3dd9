#!/usr/bin/python3
"""Runs a console linked to the exchange simulator, so the link can be seen coming up without an
exchange. Used by `scripts/run.sh --demo`.

    demo.py --console BIN --site DIR [--link tcp-hdlc|serial|tcp] [--level 0|1|2]
            [--exit-when-up] [--port-rpc N] [--free-ports] [--poll-ms N]

The simulator (tests/peers/pabxsim) runs inside this process and plays the exchange's bridge and
applications (with a CTI application and the extensions 201, 202 and 203 for CSTA clients),
and sends its clock every minute. The site's settings file is written so that the
console's bridge over the chosen link points at the simulator (the other links are switched
off). The console's log lines go to stderr; Ctrl-C stops the console, then the simulator.
With --exit-when-up the console is stopped as soon as its bridge reports the link up (exit 0),
or after 60 s without it (exit 1). The console serves its XML-RPC methods on 127.0.0.1 and
--port-rpc (50090 by default; 0 takes any free port).

The demo site has ports of its own, so that it runs beside the manager's sites (whose site 1,
"Default0", has the console port 50001, the CSTA port 7001 and the tool ports 51001-56001): the
CSTA server listens on 7090 and the tool servers on 51090-56090. With --free-ports they listen instead on free ports
written into the site's settings (as tests need). The simulator polls the console's bridge every
--poll-ms milliseconds (100 by default); the console takes the link as up after ten polls.
"""

import argparse
import os
import signal
import subprocess
import sys
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "peers"))

import consoleproc  # noqa: E402
from pabxsim import cti  # noqa: E402
from pabxsim.cli import Simulator  # noqa: E402

SERVERS = {"serial": 10200, "tcp": 10201, "tcp-hdlc": 10202}
# The driver loader's default list without the serial and TCP+HDLC bridges, with the plain TCP
# bridge (type 402), which the default list leaves out.
TCP_LIST = [300, 10004, 405, 10204, 10112, 10117, 402, 10201]
LINK_WORDS = {"tcp": 26, "tcp-hdlc": 60}
UP_LINE = "PonteServerStatus TRAP_RUNNING"
# The demo site's own ports: the site plan's bases with 90 in place of a site id.
DEMO_PORTS = {consoleproc.CSTA: 7090, consoleproc.PROG: 51090, consoleproc.BILHET: 52090,
              consoleproc.MONITORE1: 53090, consoleproc.MANAGER: 54090,
              consoleproc.TRACER: 55090, consoleproc.TESTER: 56090}
UP_TIMEOUT_S = 60


def ini_words(words):
    return "%04X" % len(words) + "".join("%04X" % w for w in words)


def link_block(port, host, words):
    block = [port] + [0] * (words - 1)
    for i, c in enumerate(host.encode("latin-1")[:2 * (words - 1) - 1]):
        block[1 + i // 2] |= c << (8 * (i % 2))
    return block


def write_settings(site, link, port):
    lines = []
    if link == "tcp":
        lines += ["[Application10002]", "Key4000=" + ini_words(TCP_LIST)]
    for kind, server in SERVERS.items():
        lines.append("[Application%d]" % server)
        lines.append("Key4005=" + ini_words([1 if kind == link else 0]))
        if kind == link and kind in LINK_WORDS:
            lines.append("Key4003=" + ini_words(link_block(port, "127.0.0.1", LINK_WORDS[kind])))
    with open(os.path.join(site, "Orvo.ini"), "w", newline="") as f:
        f.write("\r\n".join(lines) + "\r\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--console", required=True)
    parser.add_argument("--site", required=True)
    parser.add_argument("--link", choices=sorted(SERVERS), default="tcp-hdlc")
    parser.add_argument("--level", type=int, choices=(0, 1, 2), default=1)
    parser.add_argument("--exit-when-up", action="store_true")
    parser.add_argument("--port-rpc", type=int, default=50090)
    parser.add_argument("--free-ports", action="store_true")
    parser.add_argument("--poll-ms", type=int, default=100)
    args = parser.parse_args()

    os.makedirs(args.site, exist_ok=True)
    sim = Simulator(args.link, poll_ms=args.poll_ms, out=None, bridge=True, level=args.level,
                    clock_every=60.0)
    sim.start()
    # The exchange's CTI application with three extensions, so that CSTA clients can associate
    # with the console (port 7090) and make calls between 201, 202 and 203.
    cti.ExchangeCti(sim.apps, [cti.Device(n, str(n)) for n in (201, 202, 203)])
    env = dict(os.environ)
    where = sim.describe()
    if args.link == "serial":
        links = os.path.join(args.site, "links")
        os.makedirs(links, exist_ok=True)
        com1 = os.path.join(links, "COM1")
        if os.path.lexists(com1):
            os.unlink(com1)
        os.symlink(where["pty"], com1)
        env["ORVO_SERIAL_LINKS"] = links
        write_settings(args.site, args.link, 0)
        print("demo: exchange simulator on %s (COM1), level %d" % (where["pty"], args.level),
              file=sys.stderr)
    else:
        write_settings(args.site, args.link, where["port"])
        print("demo: exchange simulator on 127.0.0.1:%d (%s), level %d"
              % (where["port"], args.link, args.level), file=sys.stderr)

    if args.free_ports:
        ports = consoleproc.prepare_site(args.site)
    else:
        ports = DEMO_PORTS
        consoleproc.write_ports(args.site, ports)
    print("demo: CSTA server on port %d" % ports[consoleproc.CSTA], file=sys.stderr)

    console = subprocess.Popen(
        [args.console, '-name="Demo"', '-dir="%s"' % args.site, "-id=1", "-serverRpcPort=0",
         "-portRpc=%d" % args.port_rpc],
        stderr=subprocess.PIPE, text=True, errors="replace", env=env)
    up = threading.Event()

    def relay():
        for line in console.stderr:
            sys.stderr.write(line)
            if UP_LINE in line:
                if not up.is_set():
                    print("demo: the console's bridge reports the exchange link up",
                          file=sys.stderr)
                up.set()

    reader = threading.Thread(target=relay, daemon=True)
    reader.start()
    code = 0
    try:
        if args.exit_when_up:
            code = 0 if up.wait(UP_TIMEOUT_S) else 1
            console.send_signal(signal.SIGTERM)
        console.wait()
    except KeyboardInterrupt:
        console.send_signal(signal.SIGINT)
        console.wait()
    finally:
        reader.join(timeout=5)
        sim.close()
    return code


if __name__ == "__main__":
    sys.exit(main())
