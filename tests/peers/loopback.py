"""Client connections to a port of this machine that count a connection to itself as refused.

A connect to a port of this machine where nobody listens can meet itself when the kernel picks
that very port as the socket's own (a simultaneous open; the sites' default ports 50000 + id lie
inside Linux's ephemeral range): the client then reads back its own request and holds the port a
console is about to bind. As the programs' own clients do, these close such a connection at once
and raise ConnectionRefusedError, an OSError like any other refused connection.

    sock = loopback.connect(("127.0.0.1", port), timeout=1.0)
    proxy = xmlrpc.client.ServerProxy(url, transport=loopback.Transport(timeout=1.0))
"""

import errno
import http.client
import socket
import struct
import xmlrpc.client


def refuse_if_itself(sock):
    """Closes a socket connected to itself and raises ConnectionRefusedError."""
    try:
        itself = sock.getsockname() == sock.getpeername()
    except OSError:
        return
    if itself:
        # Aborted rather than closed: no TIME_WAIT keeps the port.
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        sock.close()
        raise ConnectionRefusedError(errno.ECONNREFUSED, "connection to itself refused")


def connect(address, timeout=None):
    """socket.create_connection, refusing a connection to itself."""
    sock = socket.create_connection(address, timeout)
    refuse_if_itself(sock)
    return sock


class Connection(http.client.HTTPConnection):
    def connect(self):
        super().connect()
        try:
            refuse_if_itself(self.sock)
        except OSError:
            self.sock = None
            raise


class Transport(xmlrpc.client.Transport):
    """xmlrpc.client's transport over Connection, each call limited to `timeout` seconds."""

    def __init__(self, timeout=None):
        super().__init__()
        self.timeout = timeout

    def make_connection(self, host):
        if self._connection and host == self._connection[0]:
            return self._connection[1]
        chost, self._extra_headers, _ = self.get_host_info(host)
        if self.timeout is None:
            connection = Connection(chost)
        else:
            connection = Connection(chost, timeout=self.timeout)
        self._connection = host, connection
        return connection
