"""Where the simulated exchange meets the console: a pty pair standing for the serial line, or a
TCP listener on the loopback interface."""

import os
import select
import socket
import termios
import threading
import tty

SPEEDS = {getattr(termios, "B%d" % b): b for b in
          (1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400)}


class PtyTransport:
    """The exchange holds the master side; the console opens the slave's path. The simulator keeps
    the slave open too, so the master never reads an end of file while the console reopens it."""

    def __init__(self):
        self.master, self.slave = os.openpty()
        tty.setraw(self.slave)
        self.path = os.ttyname(self.slave)
        self.lock = threading.Lock()
        self.closed = False

    def describe(self):
        return {"pty": self.path}

    def write(self, data):
        with self.lock:
            view = memoryview(data)
            while view and not self.closed:
                try:
                    n = os.write(self.master, view)
                except BlockingIOError:
                    select.select([], [self.master], [], 0.05)
                    continue
                except OSError:
                    return
                view = view[n:]

    def line_settings(self):
        """(baud, stop bits) as the console set them on its side of the pty."""
        attrs = termios.tcgetattr(self.master)
        speed = SPEEDS.get(attrs[5], attrs[5])
        stop = 2 if attrs[2] & termios.CSTOPB else 1
        return speed, stop

    def serve(self, on_data, on_line, stop):
        last = None
        while not stop.is_set():
            r, _, _ = select.select([self.master], [], [], 0.02)
            if r:
                try:
                    data = os.read(self.master, 4096)
                except OSError:
                    data = b""
                if data:
                    on_data(data)
            line = self.line_settings()
            if line != last:
                last = line
                on_line(line)

    def close(self):
        self.closed = True
        for fd in (self.master, self.slave):
            try:
                os.close(fd)
            except OSError:
                pass


class TcpTransport:
    """Listens on 127.0.0.1 (port 0: a free one) and serves one connection at a time."""

    def __init__(self, port=0):
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", port))
        self.listener.listen(4)
        self.port = self.listener.getsockname()[1]
        self.conn = None
        self.lock = threading.Lock()

    def describe(self):
        return {"port": self.port}

    def write(self, data):
        with self.lock:
            conn = self.conn
        if conn is None:
            return
        try:
            conn.sendall(data)
        except OSError:
            pass

    def serve(self, on_data, on_connect, on_disconnect, stop):
        self.listener.settimeout(0.05)
        while not stop.is_set():
            try:
                conn, addr = self.listener.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            conn.settimeout(0.05)
            with self.lock:
                self.conn = conn
            on_connect(addr)
            while not stop.is_set():
                try:
                    data = conn.recv(4096)
                except socket.timeout:
                    continue
                except OSError:
                    data = b""
                if not data:
                    break
                on_data(data)
            with self.lock:
                self.conn = None
            conn.close()
            on_disconnect()

    def disconnect(self):
        with self.lock:
            conn = self.conn
        if conn is not None:
            try:
                conn.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def close(self):
        self.disconnect()
        self.listener.close()
