"""A maintenance tool of the exchange, as the console's tool servers see it (standard library only).

Every tool connection carries frames, both ways:

    offset  size  field
    0       1     start byte 0x55
    1       2     payload length in bytes, little-endian
    3       n     payload: little-endian 16-bit words {kind, code, ...}

A login frame is {kind, code, word 2, n, the text "user,password" one character per word}: kind 6
code 3 for every tool, and after the opening frame {6, 17, ...} kind 6 code 16 for the manager
tool.

    tool = ToolPeer(port)
    tool.send([3, 4, 135, 0, 0])
    frame = tool.read_until(3, 0x8004)
"""

import socket
import struct
import time

START = 0x55
TIMEOUT = 20.0


def frame_bytes(words):
    payload = b"".join(struct.pack("<H", w & 0xFFFF) for w in words)
    return bytes([START]) + struct.pack("<H", len(payload)) + payload


def login_words(text, code=3, kind=6, word2=0):
    return [kind, code, word2, len(text)] + [ord(c) for c in text]


def text_of(words):
    """The NUL-terminated text carried two characters to a word."""
    raw = b"".join(struct.pack("<H", w) for w in words)
    return raw.split(b"\0", 1)[0].decode("latin-1")


class ToolPeer:
    def __init__(self, port, host="127.0.0.1", timeout=TIMEOUT, source=None):
        self.sock = socket.create_connection((host, port), timeout=timeout,
                                             source_address=(source, 0) if source else None)
        self.buf = b""
        self.closed = False

    def close(self):
        self.sock.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def send(self, words):
        self.sock.sendall(frame_bytes(words))

    def send_raw(self, data):
        self.sock.sendall(data)

    def _fill(self, n, deadline):
        while len(self.buf) < n:
            left = deadline - time.monotonic()
            if left <= 0:
                return False
            self.sock.settimeout(left)
            try:
                chunk = self.sock.recv(65536)
            except socket.timeout:
                return False
            except OSError:
                chunk = b""
            if not chunk:
                self.closed = True
                return False
            self.buf += chunk
        return True

    def read(self, timeout=TIMEOUT):
        """The next frame's words, or None after the time-out or when the console closed."""
        deadline = time.monotonic() + timeout
        if not self._fill(3, deadline):
            return None
        if self.buf[0] != START:
            raise AssertionError("frame without its start byte: %r" % self.buf[:16])
        n = struct.unpack_from("<H", self.buf, 1)[0]
        if not self._fill(3 + n, deadline):
            return None
        payload, self.buf = self.buf[3:3 + n], self.buf[3 + n:]
        if n % 2:
            payload += b"\0"
        return list(struct.unpack("<%dH" % (len(payload) // 2), payload))

    def read_until(self, kind, code, timeout=TIMEOUT, match=None):
        """The next frame of that kind and code (and that `match` accepts); others are
        skipped. None after the time-out."""
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            words = self.read(left)
            if words is None:
                return None
            if words[:2] == [kind, code] and (match is None or match(words)):
                return words

    def wait_closed(self, timeout=TIMEOUT):
        """True once the console has closed the connection (frames meanwhile are dropped)."""
        deadline = time.monotonic() + timeout
        while not self.closed:
            self.buf = b""
            if not self._fill(1, deadline) and not self.closed:
                return False
        return True

    def login(self, text, code=3, word2=0):
        """Sends the login and answers its answer frame {6, code | 0x8000, status, word2, 0}."""
        self.send(login_words(text, code=code, word2=word2))
        return self.read_until(6, code | 0x8000)
