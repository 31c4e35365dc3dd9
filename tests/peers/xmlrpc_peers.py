"""XML-RPC peers for the process-level tests (standard library only).

- OurServer: the test server built on our transport (xmlrpc_test_server), on a free port.
- PythonServer: Python's SimpleXMLRPCServer on a free port, in a thread, speaking HTTP/1.0 with
  a close after each answer (its default) or HTTP/1.1 with keep-alive; it counts connections.
- ManagerStandIn: the manager's two report methods (SetOrvoConsoleVersion, SetOrvoStatus) on a
  PythonServer; every call is kept in order and can be waited for.
- run_call: our client as a command (xmlrpc_test_call), its answers parsed back with Python.
"""

import os
import subprocess
import threading
import time
import xmlrpc.client
from xmlrpc.server import SimpleXMLRPCRequestHandler, SimpleXMLRPCServer

BIN = os.environ.get("ORVO_BIN", "build/asan/bin")
TIMEOUT = 60


def program(name):
    return os.path.join(BIN, name)


class OurServer:
    """xmlrpc_test_server as a child process; it ends when its standard input closes."""

    def __init__(self, idle_seconds=None):
        args = [program("xmlrpc_test_server")]
        if idle_seconds is not None:
            args.append(str(idle_seconds))
        self.proc = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE)
        line = self.proc.stdout.readline().decode()
        if not line.startswith("PORT "):
            raise RuntimeError("test server did not start: %r" % line)
        self.port = int(line.split()[1])
        self.url = "http://127.0.0.1:%d/RPC2" % self.port

    def proxy(self, **kwargs):
        return xmlrpc.client.ServerProxy(self.url, use_builtin_types=True, **kwargs)

    def close(self):
        self.proc.stdin.close()
        code = self.proc.wait(TIMEOUT)
        self.stderr = self.proc.stderr.read().decode("latin-1")
        self.proc.stderr.close()
        self.proc.stdout.close()
        return code

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.proc.poll() is None:
            self.close()


class _CountingServer(SimpleXMLRPCServer):
    def __init__(self, handler):
        self.connections = 0
        super().__init__(("127.0.0.1", 0), requestHandler=handler, logRequests=False,
                         allow_none=False, use_builtin_types=True)

    def process_request(self, request, client_address):
        self.connections += 1
        super().process_request(request, client_address)


class _Http11Handler(SimpleXMLRPCRequestHandler):
    protocol_version = "HTTP/1.1"


class PythonServer:
    """SimpleXMLRPCServer in a thread. keep_alive=False: HTTP/1.0, closed after each answer."""

    def __init__(self, keep_alive=False):
        handler = _Http11Handler if keep_alive else SimpleXMLRPCRequestHandler
        self.server = _CountingServer(handler)
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever,
                                       kwargs={"poll_interval": 0.05}, daemon=True)

    def register(self, function, name=None):
        self.server.register_function(function, name)

    def start(self):
        self.thread.start()
        return self

    def stop(self):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join(TIMEOUT)

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()


class ManagerStandIn(PythonServer):
    """The manager's report methods; calls are kept as (name, args) in arrival order."""

    def __init__(self):
        super().__init__(keep_alive=False)
        self.calls = []
        self.cond = threading.Condition()
        self.register(self._version, "SetOrvoConsoleVersion")
        self.register(self._status, "SetOrvoStatus")

    def _record(self, name, args):
        with self.cond:
            self.calls.append((name, args))
            self.cond.notify_all()
        return 1

    def _version(self, *args):
        return self._record("SetOrvoConsoleVersion", args)

    def _status(self, *args):
        return self._record("SetOrvoStatus", args)

    def wait_for(self, predicate, timeout=TIMEOUT):
        """Waits until predicate(calls) holds; answers whether it did."""
        deadline = time.monotonic() + timeout
        with self.cond:
            while not predicate(self.calls):
                left = deadline - time.monotonic()
                if left <= 0:
                    return False
                self.cond.wait(left)
        return True

    def snapshot(self):
        with self.cond:
            return list(self.calls)


def value_xml(value):
    """One value as Python writes it: the <value> element of dumps((value,))."""
    text = xmlrpc.client.dumps((value,))
    start = text.index("<value>")
    end = text.rindex("</value>") + len("</value>")
    return text[start:end]


def framed_answers(out):
    """The answers our test programs print, each a line "<kind> <size>" and then <size> bytes and
    a newline: [(kind, bytes)] in their order."""
    answers = []
    while out:
        head, _, out = out.partition(b"\n")
        kind, size = head.decode().split()
        size = int(size)
        answers.append((kind, out[:size]))
        out = out[size + 1:]
    return answers


def run_call(port, method, params, calls=1):
    """Runs our client; answers (exit code, [(kind, value)]) with kind OK, FAULT or FAIL."""
    args = [program("xmlrpc_test_call"), str(port), method, str(calls)]
    args += [value_xml(p) for p in params]
    run = subprocess.run(args, capture_output=True, timeout=TIMEOUT)
    answers = []
    for kind, xml in framed_answers(run.stdout):
        if kind == "FAIL":
            answers.append((kind, None))
            continue
        doc = b"<methodResponse><params><param>" + xml + b"</param></params></methodResponse>"
        (value,), _ = xmlrpc.client.loads(doc.decode("utf-8"), use_builtin_types=True)
        answers.append((kind, value))
    return run.returncode, answers
