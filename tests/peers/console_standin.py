#!/usr/bin/python3
"""A stand-in for OrvoConsole, started by the manager in its place.

Installed as "OrvoConsole" in a manager's directory, it takes the console's command line
(-name="..." -dir="..." -portRpc=N -id=N -serverRpcPort=N [-version=1]), appends one JSON line
about itself to "launches.log" beside it (its arguments, process id, session, descriptors and
standard input), and then:
  - in version mode calls the manager's SetOrvoConsoleVersion and exits;
  - otherwise serves the console's XML-RPC methods on 127.0.0.1:portRpc (GetOrvoStatus,
    StopOrvo, the link and port settings) until StopOrvo or SIGTERM, reporting its state to the
    manager with SetOrvoStatus at its start and at its end, and as its last act appends to
    "exits.log" its id, process id and whether its site directory (-dir) still existed.

"standin.json" beside it, when present, changes its behaviour: {"state": 1 or 2,
"version": "V9.9.9", "listen_delay": seconds (before it opens its port, as a console whose
applications take long to start), "never_listen": true (runs until SIGTERM without ever opening
its port), "exit_after": seconds (ends that long after its start without opening its port),
"push": false, "silent": true (accept calls and never answer), "stop_linger": seconds (after
StopOrvo, go on answering that long before ending, as a console that shuts its tasks down)}.
Every call it serves is appended to "calls.log" as one JSON line, and every report it made, once
the manager answered it or not, to "reports.log" ({"id", "pid", "running", "link", "taken"}).
"""

import json
import os
import signal
import socket
import sys
import threading
import time
import xmlrpc.client
import xmlrpc.server

HERE = os.path.dirname(os.path.abspath(__file__))
# As the console's reporter: one call to the manager waits at most this long.
REPORT_TIMEOUT = 1.0


class ReportTransport(xmlrpc.client.Transport):
    def make_connection(self, host):
        connection = super().make_connection(host)
        connection.timeout = REPORT_TIMEOUT
        return connection


def settings():
    try:
        with open(os.path.join(HERE, "standin.json")) as f:
            return json.load(f)
    except (OSError, ValueError):
        return {}


def append(name, record):
    line = (json.dumps(record) + "\n").encode()
    fd = os.open(os.path.join(HERE, name), os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o600)
    try:
        os.write(fd, line)
    finally:
        os.close(fd)


def parse(args):
    """The console's rule: joined with blanks, then "-key=value" pairs; quotes keep '-', '='
    and blanks inside a value and are removed."""
    text = " ".join(args)
    options = {}
    key, value, reading, quoted = "", "", None, False
    for c in text:
        if c == '"':
            quoted = not quoted
            continue
        if not quoted and c == "-":
            if reading == "value":
                options[key.lower()] = value.strip()
            key, value, reading = "", "", "key"
            continue
        if not quoted and c == "=":
            if reading == "key":
                reading = "value"
            continue
        if reading == "key":
            key += c
        elif reading == "value":
            value += c
    if reading == "value":
        options[key.lower()] = value.strip()
    return options


def open_descriptors():
    found = []
    for fd in range(3, 1024):
        try:
            os.fstat(fd)
            found.append(fd)
        except OSError:
            pass
    return found


class Console:
    def __init__(self, options, conf):
        self.options = options
        self.conf = conf
        self.id = int(options.get("id", "0") or 0)
        self.port = int(options.get("portrpc", "0") or 0)
        self.manager = int(options.get("serverrpcport", "0") or 0)
        self.state = int(conf.get("state", 1))
        self.stopping = threading.Event()
        self.values = {
            "ports": {"Prog": 51000, "Csta": 7000, "Bil": 52000, "MonitorE1": 53000,
                      "Manager": 54000, "SystemTester": 55000, "RemoteTracer": 56000},
            "eth": {"Ip": "192.0.2.10", "Porta": 3000, "ServerEnabled": 1, "Trace": 0,
                    "TraceHdlc": 0},
            "serial": {"ComPort": "COM1", "Speed": 57600, "ServerEnabled": 0, "Trace": 0,
                       "TraceHdlc": 0},
        }
        self.values.update(conf.get("values", {}))

    def report(self, running, link):
        if self.manager == 0 or not self.conf.get("push", True):
            return
        taken = None
        try:
            proxy = xmlrpc.client.ServerProxy("http://127.0.0.1:%d/RPC2" % self.manager,
                                              transport=ReportTransport())
            taken = proxy.SetOrvoStatus(self.id, running, link, -os.getpid())
        except Exception:
            pass
        append("reports.log", {"id": self.id, "pid": os.getpid(), "running": running,
                               "link": link, "taken": taken})

    def serve(self):
        # Waits in short steps, so that SIGTERM ends every wait at once.
        if "exit_after" in self.conf:
            self.pause(float(self.conf["exit_after"]))
            return
        if self.conf.get("never_listen"):
            self.pause(None)
            return
        if not self.pause(float(self.conf.get("listen_delay", 0))):
            return
        if self.conf.get("silent"):
            self.serve_silently()
            return
        server = xmlrpc.server.SimpleXMLRPCServer(("127.0.0.1", self.port), logRequests=False,
                                                  allow_none=False)
        server.timeout = 0.2
        for name in dir(self):
            if name.startswith("rpc_"):
                server.register_function(self.logged(name[4:], getattr(self, name)), name[4:])
        # As the console, the report travels beside the server: calls are served while the
        # manager takes it.
        threading.Thread(target=self.report, args=(1, 1 if self.state == 2 else 0),
                         daemon=True).start()
        while not self.stopping.is_set():
            server.handle_request()
        server.server_close()
        self.report(0, 0)

    def pause(self, seconds):
        """Waits that long (None: for ever) unless asked to stop: True when not asked."""
        end = None if seconds is None else time.monotonic() + seconds
        while not self.stopping.is_set():
            left = 0.2 if end is None else min(0.2, end - time.monotonic())
            if left <= 0:
                return True
            self.stopping.wait(left)
        return False

    def serve_silently(self):
        listener = socket.socket()
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind(("127.0.0.1", self.port))
        listener.listen(16)
        listener.settimeout(0.2)
        kept = []
        while not self.stopping.is_set():
            try:
                conn, _ = listener.accept()
                kept.append(conn)
            except socket.timeout:
                pass
        listener.close()

    def logged(self, name, method):
        def call(*params):
            append("calls.log", {"id": self.id, "method": name, "params": list(params)})
            return method(*params)
        return call

    # The console's methods.
    def rpc_GetOrvoStatus(self):
        return [self.state, os.getpid()]

    def rpc_StopOrvo(self):
        # The answer goes out first; the loop ends at its next turn.
        linger = float(self.conf.get("stop_linger", 0))
        if linger > 0:
            threading.Timer(linger, self.stopping.set).start()
        else:
            self.stopping.set()
        return True

    def rpc_GetRpcServerPort(self):
        return self.port

    def rpc_GetEthernetConectionConfig(self):
        return self.values["eth"]

    def rpc_GetSerialConectionConfig(self):
        return self.values["serial"]

    def rpc_SetEthernetConectionIp(self, ip="", port=0):
        self.values["eth"]["Ip"] = ip
        self.values["eth"]["Porta"] = port & 0xFFFF
        return True

    def rpc_SetSerialConectionPort(self, name="", speed=0):
        self.values["serial"]["ComPort"] = name
        self.values["serial"]["Speed"] = speed
        return True

    def _set(self, link, key, value):
        self.values[link][key] = value & 0xFFFF
        return True

    def rpc_SetEthernetConectionTrace(self, v=0):
        return self._set("eth", "Trace", v)

    def rpc_SetSerialConectionTrace(self, v=0):
        return self._set("serial", "Trace", v)

    def rpc_SetEthernetConectionTraceHdlc(self, v=0):
        return self._set("eth", "TraceHdlc", v)

    def rpc_SetSerialConectionTraceHdlc(self, v=0):
        return self._set("serial", "TraceHdlc", v)

    def rpc_SetEthernetConectionServerEnabled(self, v=0):
        return self._set("eth", "ServerEnabled", v)

    def rpc_SetSerialConectionServerEnabled(self, v=0):
        return self._set("serial", "ServerEnabled", v)


def add_port_methods():
    for app in ("Prog", "Csta", "Bil", "MonitorE1", "Manager", "SystemTester", "RemoteTracer"):
        def getter(self, app=app):
            return self.values["ports"][app]

        def setter(self, *params, app=app):
            if len(params) != 1:
                return False
            self.values["ports"][app] = params[0] & 0xFFFF
            return True
        setattr(Console, "rpc_Get%sPort" % app, getter)
        setattr(Console, "rpc_Set%sPort" % app, setter)


add_port_methods()


def main():
    conf = settings()
    options = parse(sys.argv[1:])
    append("launches.log", {
        "argv": sys.argv,
        "options": options,
        "pid": os.getpid(),
        "sid": os.getsid(0),
        "fds": open_descriptors(),
        "stdin": os.readlink("/proc/self/fd/0"),
    })
    if "version" in options:
        port = int(options.get("serverrpcport", "0") or 0)
        if port:
            try:
                proxy = xmlrpc.client.ServerProxy("http://127.0.0.1:%d/RPC2" % port)
                proxy.SetOrvoConsoleVersion(conf.get("version", "V9.9.9"))
            except Exception:
                pass
        return 0
    if int(options.get("id", "0") or 0) == 0:
        return 1
    console = Console(options, conf)
    signal.signal(signal.SIGTERM, lambda *a: console.stopping.set())
    console.serve()
    append("exits.log", {"id": console.id, "pid": os.getpid(),
                         "dir_existed": os.path.isdir(options.get("dir", ""))})
    return 0


if __name__ == "__main__":
    sys.exit(main())
