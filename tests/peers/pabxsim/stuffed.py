"""The exchange's side of the plain TCP link: each message is one frame

    FF | stuffed bytes | FF        FF -> FE 01, FE -> FE 00 inside the frame

A message is a 16-bit code, low byte first, then its words. Every frame has its own opening and
closing flag; bytes between frames are ignored; a frame of more than 32000 bytes is dropped.
"""

import threading

FLAG = 0xFF
ESCAPE = 0xFE
MAX_FRAME = 32000


def encode(message):
    out = bytearray([FLAG])
    for b in message:
        if b in (FLAG, ESCAPE):
            out += bytes([ESCAPE, b & 1])
        else:
            out.append(b)
    out.append(FLAG)
    return bytes(out)


class Decoder:
    def __init__(self):
        self.buf = bytearray()
        self.in_frame = False
        self.escape = False
        self.dropping = False

    def feed(self, data):
        frames = []
        for b in data:
            if b == FLAG:
                self.escape = False
                if self.dropping:
                    self.dropping = False
                    self.in_frame = False
                elif not self.buf:
                    self.in_frame = True
                else:
                    frames.append(bytes(self.buf))
                    self.buf = bytearray()
                    self.in_frame = False
            elif not self.in_frame or self.dropping:
                continue
            elif b == ESCAPE:
                self.escape = True
            else:
                self.buf.append(0xFE | (b & 1) if self.escape else b)
                self.escape = False
                if len(self.buf) > MAX_FRAME:
                    self.buf = bytearray()
                    self.dropping = True
        return frames


class StuffedExchange:
    """`write` sends bytes to the console; `emit` reports events as dictionaries."""

    def __init__(self, write, emit=None):
        self.write_raw = write
        self.emit = emit or (lambda ev: None)
        self.decoder = Decoder()
        self.lock = threading.RLock()
        self.messages = []
        self.echo = False
        self.on_message = None      # called with (code, data) for every whole message

    def start(self):
        pass

    def close(self):
        pass

    def send_message(self, code, data=b""):
        with self.lock:
            self.write_raw(encode(bytes([code & 0xFF, (code >> 8) & 0xFF]) + bytes(data)))

    def send_raw(self, data):
        with self.lock:
            self.write_raw(bytes(data))

    def feed(self, data):
        with self.lock:
            for frame in self.decoder.feed(data):
                if len(frame) < 2:
                    self.emit({"ev": "message_too_short"})
                    continue
                code = frame[0] | (frame[1] << 8)
                self.messages.append((code, frame[2:]))
                self.emit({"ev": "message", "code": code, "data": frame[2:].hex(),
                           "size": len(frame)})
                if self.echo:
                    self.write_raw(encode(frame))
                if self.on_message:
                    self.on_message(code, frame[2:])
