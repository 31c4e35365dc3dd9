"""Command line of the exchange simulator.

    python3 -m pabxsim --link serial|tcp-hdlc|tcp [--port N] [--poll-ms MS] [--echo] [--quiet]

It prints one JSON object per line on stdout: first {"ev": "ready", "pty": path} (serial) or
{"ev": "ready", "port": n} (TCP), then every event of the link. It reads one JSON command per
line on stdin and ends at the end of its input or at {"cmd": "quit"}:

    {"cmd": "send", "code": 3, "data": "0100ff00"}     a message (data: its words, as bytes)
    {"cmd": "knob", "drop_tx": [2], "corrupt_tx": [], "drop_rx": [], "withhold_acks": 1,
                    "polling": true, "answer": true, "echo": false}
        (frame numbers count from the command on: [1] is the next information frame)
    {"cmd": "sabme"}   {"cmd": "baud_hint"}   {"cmd": "out_of_sequence", "count": 1}
    {"cmd": "raw", "data": "c0..."}   {"cmd": "disconnect"}   {"cmd": "stats"}
"""

import argparse
import json
import sys
import threading

from . import hdlc, stuffed, transport


class Simulator:
    def __init__(self, link, port=0, poll_ms=100, echo=False, out=sys.stdout, quiet=False):
        self.out = out
        self.quiet = quiet
        self.out_lock = threading.Lock()
        self.stop = threading.Event()
        self.link_kind = link
        if link == "serial":
            self.transport = transport.PtyTransport()
        else:
            self.transport = transport.TcpTransport(port)
        if link == "tcp":
            self.link = stuffed.StuffedExchange(self.transport.write, self.emit)
            self.link.echo = echo
        else:
            self.link = hdlc.HdlcExchange(self.transport.write, self.emit, poll_s=poll_ms / 1000.0)
            self.link.knobs.echo = echo
        self.thread = threading.Thread(target=self._serve, daemon=True)

    def emit(self, ev):
        if self.quiet and ev.get("ev") not in ("ready", "error", "stats", "done"):
            return
        with self.out_lock:
            self.out.write(json.dumps(ev) + "\n")
            self.out.flush()

    def start(self):
        self.link.start()
        self.thread.start()
        ev = {"ev": "ready", "link": self.link_kind}
        ev.update(self.transport.describe())
        self.emit(ev)

    def _serve(self):
        if isinstance(self.transport, transport.PtyTransport):
            self.transport.serve(self.link.feed, self._line, self.stop)
        else:
            self.transport.serve(self.link.feed, self._connected, self._disconnected, self.stop)

    def _line(self, line):
        self.emit({"ev": "line", "baud": line[0], "stop_bits": line[1]})

    def _connected(self, addr):
        if isinstance(self.link, hdlc.HdlcExchange):
            with self.link.lock:
                self.link._reset_state()
                self.link.queue = []
                self.link.deframer = hdlc.Deframer()
        else:
            self.link.decoder = stuffed.Decoder()
        self.emit({"ev": "connected", "peer": "%s:%d" % addr})

    def _disconnected(self):
        self.emit({"ev": "disconnected"})

    def command(self, cmd):
        name = cmd.get("cmd")
        link = self.link
        if name == "send":
            link.send_message(int(cmd.get("code", 0)), bytes.fromhex(cmd.get("data", "")))
        elif name == "raw":
            link.send_raw(bytes.fromhex(cmd.get("data", "")))
        elif name == "knob":
            if isinstance(link, stuffed.StuffedExchange):
                link.echo = bool(cmd.get("echo", link.echo))
            else:
                with link.lock:
                    k = link.knobs
                    # Frame numbers count from now: 1 is the next frame.
                    bases = {"drop_tx": link.sent_i, "corrupt_tx": link.sent_i,
                             "drop_rx": link.recv_i}
                    for key, base in bases.items():
                        if key in cmd:
                            setattr(k, key, set(base + int(n) for n in cmd[key]))
                    for key in ("withhold_acks",):
                        if key in cmd:
                            setattr(k, key, int(cmd[key]))
                    for key in ("polling", "answer", "echo"):
                        if key in cmd:
                            setattr(k, key, bool(cmd[key]))
        elif name == "sabme":
            link.send_sabme()
        elif name == "baud_hint":
            link.send_baud_hint()
        elif name == "out_of_sequence":
            for _ in range(int(cmd.get("count", 1))):
                link.send_out_of_sequence()
        elif name == "disconnect" and isinstance(self.transport, transport.TcpTransport):
            self.transport.disconnect()
        elif name == "stats":
            stats = dict(getattr(link, "stats", {}))
            if isinstance(self.transport, transport.PtyTransport):
                stats["line"] = list(self.transport.line_settings())
            self.emit({"ev": "stats", "stats": stats})
        elif name == "quit":
            return False
        else:
            self.emit({"ev": "error", "text": "unknown command %r" % (name,)})
        self.emit({"ev": "done", "cmd": name})
        return True

    def close(self):
        self.stop.set()
        self.link.close()
        self.thread.join(timeout=2)
        self.transport.close()


def main(argv=None):
    parser = argparse.ArgumentParser(prog="pabxsim", description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--link", choices=("serial", "tcp-hdlc", "tcp"), required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--poll-ms", type=int, default=100)
    parser.add_argument("--echo", action="store_true", help="send every message back")
    parser.add_argument("--quiet", action="store_true",
                        help="report only ready, stats, done and errors (for long runs whose "
                             "reader does not read the events)")
    args = parser.parse_args(argv)
    sim = Simulator(args.link, args.port, args.poll_ms, args.echo, quiet=args.quiet)
    sim.start()
    try:
        for line in sys.stdin:
            line = line.strip()
            if not line:
                continue
            try:
                cmd = json.loads(line)
            except ValueError:
                sim.emit({"ev": "error", "text": "bad command line"})
                continue
            if not sim.command(cmd):
                break
    finally:
        sim.close()
    return 0
