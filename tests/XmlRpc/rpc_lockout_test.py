"""Silent local connections keep no caller out of either XML-RPC server. 79 loopback addresses
(127.0.0.2 on) each hold 8 connections to the console's or the manager's server, never send a
byte, and open each again as soon as the server closes it: more connections than the server's
256 places. A caller that completed a call before (127.0.0.1, known to the server) calls every
0.3 s, over its kept-alive connection and over a new one: answered every time (at most one
failure), at once, and at once after the attack. Found before: 1 call of 5 answered by each
server (their 64 places had no eviction, and a silent connection kept one for a minute)."""

import http.client
import os
import sys
import tempfile
import time
import unittest
import xmlrpc.client

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "peers"))

import consoleproc  # noqa: E402
import lockout  # noqa: E402
from managerproc import Manager, ManagerDir  # noqa: E402

HOLDERS = ["127.0.0.%d" % (2 + i) for i in range(79)]
PER_ADDRESS = 8
# The servers' places (XmlRpcServer::kMaxConnections).
PLACES = 256
CALLS = 5


class Transport(xmlrpc.client.Transport):
    """Python's transport (HTTP/1.1, the connection kept between calls) with a time-out."""

    def make_connection(self, host):
        connection = super().make_connection(host)
        connection.timeout = lockout.PROBE_TIMEOUT_S
        return connection


def proxy(port):
    return xmlrpc.client.ServerProxy("http://127.0.0.1:%d/RPC2" % port, transport=Transport())


def call(server, port):
    """(answered rightly, seconds, what failed): GetRpcServerPort, which both servers have and
    which answers their own port."""
    start = time.monotonic()
    try:
        ok = server.GetRpcServerPort() == port
        return ok, time.monotonic() - start, ""
    except (OSError, xmlrpc.client.Error, http.client.HTTPException) as e:
        return False, time.monotonic() - start, repr(e)


class RpcLockOut:
    """The case, for a server on `self.port` whose program's lines `self.wait_line` waits for."""

    def test_a_known_caller_is_answered_while_79_addresses_hold_connections(self):
        kept = proxy(self.port)
        self.addCleanup(kept("close"))
        self.assertEqual(call(kept, self.port)[:1], (True,), "the caller's first call")
        with lockout.Holder(HOLDERS, [self.port], PER_ADDRESS * len(HOLDERS),
                            pause=0.05) as holder:
            self.assertTrue(holder.wait_held(closed=PER_ADDRESS * len(HOLDERS) - PLACES),
                            "the server never closed the held connections for newcomers")
            results = []
            for _ in range(CALLS):
                results.append(call(kept, self.port))
                fresh = proxy(self.port)
                results.append(call(fresh, self.port))
                fresh("close")()
                time.sleep(0.3)
            opened, closed = holder.counts()
        sys.stderr.write("known caller beside %d held connections (%d opened, %d closed): %s\n"
                         % (PER_ADDRESS * len(HOLDERS), opened, closed,
                            ["%.3f" % r[1] if r[0] else r[2] for r in results]))
        self.assertEqual(lockout.judge(results), "", results)
        fresh = proxy(self.port)
        self.addCleanup(fresh("close"))
        after = call(fresh, self.port)
        self.assertEqual(lockout.judge([after]), "", ("after the attack", after))
        self.assertTrue(self.wait_line("fechada para uma nova"))


class ManagerRpcLockOut(RpcLockOut, unittest.TestCase):
    def setUp(self):
        directory = ManagerDir(pages=False)
        self.addCleanup(directory.cleanup)
        directory.write_config()
        manager = Manager(directory)
        self.addCleanup(manager.kill)
        self.assertTrue(manager.wait_line("Init:Finalizado"), manager.lines)
        self.port = directory.rpc_port
        self.wait_line = manager.wait_line


class ConsoleRpcLockOut(RpcLockOut, unittest.TestCase):
    def setUp(self):
        work = tempfile.TemporaryDirectory()
        self.addCleanup(work.cleanup)
        console = consoleproc.start(os.path.join(work.name, "site"), 9, name="RpcLockOut")
        self.addCleanup(console.close)
        self.addCleanup(console.stop)
        self.port = console.rpc_port
        self.wait_line = console.wait_line


if __name__ == "__main__":
    unittest.main()
