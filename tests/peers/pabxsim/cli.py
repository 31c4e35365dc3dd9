"""Command line and Python API of the exchange simulator.

    python3 -m pabxsim --link serial|tcp-hdlc|tcp [--port N] [--poll-ms MS] [--echo] [--quiet]
                       [--bridge [--password TEXT] [--level 0|1|2] [--clock-every S]
                                 [--login-answer normal|one_word|empty]]

It prints one JSON object per line on stdout: first {"ev": "ready", "pty": path} (serial) or
{"ev": "ready", "port": n} (TCP), then every event. It reads one JSON command per line on stdin
and ends at the end of its input or at {"cmd": "quit"}. Every command is answered by
{"ev": "done", "cmd": name} once it has been carried out.

Link commands:
    {"cmd": "send", "code": 3, "data": "0100ff00"}     a message (data: its words, as bytes)
    {"cmd": "knob", "drop_tx": [2], "corrupt_tx": [], "drop_rx": [], "withhold_acks": 1,
                    "polling": true, "answer": true, "echo": false, "max_info": 256,
                    "keep_unacked": false}
        (frame numbers count from the command on: [1] is the next information frame;
         "answer": false makes the exchange silent, which cuts a serial link; "max_info" above
         256 makes it send frames longer than the link allows; "keep_unacked" keeps what was
         not acknowledged across a link reset or a new connection, and sends it again first)
    {"cmd": "sabme"}   {"cmd": "baud_hint"}   {"cmd": "out_of_sequence", "count": 1}
    {"cmd": "raw", "data": "c0..."}   {"cmd": "disconnect"}
    {"cmd": "stats"}   -> {"ev": "stats", "stats": {event counts..., "unacked": information
                          frames not acknowledged, "waiting": messages not all sent (HDLC)}}

Bridge commands (with --bridge; word lists are JSON arrays of numbers):
    {"cmd": "bridge", "password": "6092", "level": 1, "login_answer": "normal|one_word|empty",
                      "refuse_all": false}            change the bridge's knobs
    {"cmd": "to_console", "kind": 6, "origin": 135, "dest": 10102, "code": 5, "data": [1],
                          "force": false}             a message to the console (registered ids
                                                      only, unless forced)
    {"cmd": "raw_data", "data": [1, 2, 3], "pack": true, "repeat": 1}
                                                      an FRM_DATA of exactly these words
                                                      (repeated), compressed at level 2
    {"cmd": "reconnect"}                              FRM_RECONNECT: the login is lost
    {"cmd": "clock", "offset": 3, "dest": 10004}      the clock broadcast, `offset` s off
    {"cmd": "clock", "time": 1700000000, "offset": 3} ... off the given time instead
    {"cmd": "block", "app": 135, "bloco": 0, "data": [1]}   an exchange parameter block
    {"cmd": "app_state", "app": 135, "state": 3}      what 101 answers for that application
    {"cmd": "rule", "kind": 20, "dest": 135, "code": 12,
                    "answer": {"kind": 20, "origin": 135, "code": 32780, "data": [1]},
                    "echo_tail": 2, "times": 1}       answer matching requests (the answer
        goes to the request's origin; kind, origin and code default to the request's kind, its
        destination and its code with bit 15; echo_tail appends the request's last n words, as
        a CTI answer carries the request's context value; times: how many requests, -1 all;
        "answer": null swallows the request)
    {"cmd": "clear_rules"}
    {"cmd": "bridge_state"}                           -> {"ev": "bridge_state", ...}

Bridge events: login {ok, level}, connect {flags}, register / unregister {ids, registered},
data {kind, origin, dest, code, data} for every message of the console, logout, not_sent,
notice_sent, data_short, data_before_login, clock_sent, reconnect_sent.

Python API: Simulator(...) with start(), command(dict), close(); its `bridge`
(bridge.ExchangeBridge) and `apps` (apps.Applications) for scripting; wait_event(predicate,
timeout) over the events seen so far (when started with record=True).
"""

import argparse
import faulthandler
import json
import signal
import sys
import threading
import time

from . import apps as apps_mod
from . import bridge as bridge_mod
from . import hdlc, stuffed, transport
from .bridge import Message


class Simulator:
    def __init__(self, link, port=0, poll_ms=100, echo=False, out=sys.stdout, quiet=False,
                 bridge=False, password="6092", level=0, clock_every=0.0, record=False):
        self.out = out
        self.quiet = quiet
        self.out_lock = threading.Lock()
        self.events = [] if record else None
        self.events_cv = threading.Condition(self.out_lock)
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
        self.bridge = None
        self.apps = None
        self.rules = []
        if bridge:
            self.bridge = bridge_mod.ExchangeBridge(self.link, self.emit, password=password,
                                                    level=level)
            self.apps = apps_mod.Applications(self.bridge, self.emit)
            if isinstance(self.link, hdlc.HdlcExchange):
                self.link.on_reset = lambda: self.bridge.reset("link reset")
        self.clock_every = clock_every
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.clock_thread = None

    def emit(self, ev):
        with self.out_lock:
            if self.events is not None:
                self.events.append(ev)
                self.events_cv.notify_all()
            if self.out is None:
                return
            if self.quiet and ev.get("ev") not in ("ready", "error", "stats", "done",
                                                   "bridge_state"):
                return
            self.out.write(json.dumps(ev) + "\n")
            self.out.flush()

    def wait_event(self, predicate, timeout=20.0, start=0):
        """Waits for an event (a dict) from index `start` on that satisfies the predicate;
        answers it, or None after the time-out. Needs record=True."""
        deadline = time.monotonic() + timeout
        with self.events_cv:
            i = start
            while True:
                while i < len(self.events):
                    if predicate(self.events[i]):
                        return self.events[i]
                    i += 1
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self.events_cv.wait(left)

    def event_count(self):
        with self.out_lock:
            return len(self.events) if self.events is not None else 0

    def start(self):
        self.link.start()
        self.thread.start()
        if self.bridge is not None and self.clock_every > 0:
            self.clock_thread = threading.Thread(target=self._clock_loop, daemon=True)
            self.clock_thread.start()
        ev = {"ev": "ready", "link": self.link_kind}
        ev.update(self.transport.describe())
        self.emit(ev)

    def describe(self):
        return self.transport.describe()

    def _clock_loop(self):
        while not self.stop.wait(self.clock_every):
            if self.bridge.logged_in:
                self.apps.clock_broadcast(0)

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
                self.link.restart()
                self.link.deframer = hdlc.Deframer()
        else:
            self.link.decoder = stuffed.Decoder()
        if self.bridge is not None:
            self.bridge.reset("new connection")
        self.emit({"ev": "connected", "peer": "%s:%d" % addr})

    def _disconnected(self):
        if self.bridge is not None:
            self.bridge.reset("disconnected")
        self.emit({"ev": "disconnected"})

    # -- rules of the command line --
    def _add_rule(self, cmd):
        match = {k: int(cmd[k]) for k in ("kind", "origin", "dest", "code") if k in cmd}
        rule = {"answer": cmd.get("answer"), "echo_tail": int(cmd.get("echo_tail", 0)),
                "times": int(cmd.get("times", -1))}

        def handler(msg, rule=rule):
            if rule["times"] == 0:
                return None
            if rule["times"] > 0:
                rule["times"] -= 1
            reply = rule["answer"]
            if reply is None:
                return []
            data = [int(w) for w in reply.get("data", [])]
            if rule["echo_tail"] > 0:
                data += msg.data[-rule["echo_tail"]:]
            return [Message(int(reply.get("kind", msg.kind)),
                            int(reply.get("origin", msg.destination)),
                            int(reply.get("dest", msg.origin)),
                            int(reply.get("code", msg.code | apps_mod.ANSWER_BIT)), data)]

        self.rules.append(self.apps.on(match, handler))

    def _bridge_command(self, name, cmd):
        b = self.bridge
        if name == "bridge":
            with b.lock:
                if "password" in cmd:
                    b.password = str(cmd["password"])
                if "level" in cmd:
                    b.level = int(cmd["level"])
                if "login_answer" in cmd:
                    b.login_answer = str(cmd["login_answer"])
                if "refuse_all" in cmd:
                    b.refuse_all = bool(cmd["refuse_all"])
        elif name == "to_console":
            msg = Message(int(cmd.get("kind", 6)), int(cmd.get("origin", 0)),
                          int(cmd.get("dest", 0)), int(cmd.get("code", 0)),
                          [int(w) for w in cmd.get("data", [])])
            b.send(msg, bool(cmd.get("force", False)))
        elif name == "raw_data":
            words = [int(w) for w in cmd.get("data", [])] * int(cmd.get("repeat", 1))
            b.send_raw_data(words, bool(cmd.get("pack", True)))
        elif name == "reconnect":
            b.reconnect()
        elif name == "clock":
            at = cmd.get("time")
            self.apps.clock_broadcast(int(cmd.get("offset", 0)),
                                      dest=int(cmd.get("dest", apps_mod.APP_RELOGIO)),
                                      at=None if at is None else int(at))
        elif name == "block":
            self.apps.set_block(int(cmd["app"]), int(cmd["bloco"]),
                                [int(w) for w in cmd.get("data", [])])
        elif name == "app_state":
            self.apps.set_state(int(cmd["app"]), int(cmd["state"]))
        elif name == "rule":
            self._add_rule(cmd)
        elif name == "clear_rules":
            for entry in self.rules:
                self.apps.off(entry)
            self.rules = []
        elif name == "bridge_state":
            ev = {"ev": "bridge_state"}
            ev.update(b.snapshot())
            self.emit(ev)
        else:
            return False
        return True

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
                    for key in ("withhold_acks", "max_info"):
                        if key in cmd:
                            setattr(k, key, int(cmd[key]))
                    for key in ("polling", "answer", "echo", "keep_unacked"):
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
            if isinstance(link, hdlc.HdlcExchange):
                with link.lock:
                    # Information frames sent and not acknowledged; messages not yet all sent.
                    stats["unacked"] = len(link.outstanding)
                    stats["waiting"] = len(link.queue) + (link.current is not None)
            if isinstance(self.transport, transport.PtyTransport):
                stats["line"] = list(self.transport.line_settings())
            self.emit({"ev": "stats", "stats": stats})
        elif name == "quit":
            return False
        elif self.bridge is not None and self._bridge_command(name, cmd):
            pass
        else:
            self.emit({"ev": "error", "text": "unknown command %r" % (name,)})
        self.emit({"ev": "done", "cmd": name})
        return True

    def close(self):
        self.stop.set()
        self.link.close()
        self.thread.join(timeout=2)
        if self.clock_thread is not None:
            self.clock_thread.join(timeout=2)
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
    parser.add_argument("--bridge", action="store_true",
                        help="play the exchange's bridge and applications over the link")
    parser.add_argument("--password", default="6092", help="the bridge password (--bridge)")
    parser.add_argument("--level", type=int, choices=(0, 1, 2), default=0,
                        help="protocol level answered to a login (--bridge)")
    parser.add_argument("--login-answer", choices=("normal", "one_word", "empty"),
                        default="normal", help="how an accepted login is answered (--bridge)")
    parser.add_argument("--clock-every", type=float, default=0.0, metavar="S",
                        help="send the clock broadcast every S seconds while logged in")
    args = parser.parse_args(argv)
    # `kill -USR1` prints every thread's stack on stderr: for a simulator that seems stuck.
    faulthandler.register(signal.SIGUSR1, all_threads=True)
    sim = Simulator(args.link, args.port, args.poll_ms, args.echo, quiet=args.quiet,
                    bridge=args.bridge, password=args.password, level=args.level,
                    clock_every=args.clock_every)
    if sim.bridge is not None:
        sim.bridge.login_answer = args.login_answer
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
            try:
                if not sim.command(cmd):
                    break
            except (KeyError, TypeError, ValueError) as exc:
                sim.emit({"ev": "error", "text": "bad command: %s" % exc})
                sim.emit({"ev": "done", "cmd": cmd.get("cmd")})
    finally:
        sim.close()
    return 0
