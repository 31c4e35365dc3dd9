"""The exchange's side of the HDLC-like link.

Frame:   C0 | control | information (0..256) | CRC hi | CRC lo | C1
Escape:  7D, C0 and C1 inside a frame go as 7D followed by the byte XOR 0x20.
CRC:     binascii.crc_hqx(control + information, 0xFFFF) (CRC-16/CCITT-FALSE), high byte first;
         over the whole unstuffed frame it gives 0.
Control: I    bit 0 = 0, bits 1-3 N(S), bit 4 last segment, bits 5-7 N(R)
         RR   0x01 | P/F << 4 | N(R) << 5    (P/F = 1: the poll, and its answer)
         REJ  0x09 | N(R) << 5
         SABME 0x83 (link reset; sent by the console only)
A message is a 16-bit code, low byte first, then its words; it travels in segments of at most
256 bytes, the last one marked.
"""

import binascii
import threading
import time

OPEN_FLAG = 0xC0
CLOSE_FLAG = 0xC1
ESCAPE = 0x7D
SABME = 0x83
MAX_INFO = 256
MAX_FRAME = 1 + MAX_INFO + 2
WINDOW = 2
RESEND_S = 0.5
TICK_S = 0.02  # the longest wait between two looks at the time (polls, resends)
MAX_MESSAGE = 32768
BAUD_HINT = bytes([OPEN_FLAG, 0x44, 0x3C, CLOSE_FLAG])


def crc(data, value=0xFFFF):
    return binascii.crc_hqx(bytes(data), value)


def stuff(data):
    out = bytearray()
    for b in data:
        if b in (ESCAPE, OPEN_FLAG, CLOSE_FLAG):
            out += bytes([ESCAPE, b ^ 0x20])
        else:
            out.append(b)
    return bytes(out)


def encode_frame(control, info=b"", corrupt=False):
    body = bytes([control]) + bytes(info)
    value = crc(body)
    if corrupt:
        value ^= 0x0101
    return bytes([OPEN_FLAG]) + stuff(body + bytes([value >> 8, value & 0xFF])) + bytes([CLOSE_FLAG])


def rr(nr, pf=False):
    return 0x01 | (0x10 if pf else 0) | ((nr & 7) << 5)


def rej(nr):
    return 0x09 | ((nr & 7) << 5)


def i_control(ns, nr, last):
    return ((ns & 7) << 1) | (0x10 if last else 0) | ((nr & 7) << 5)


class Deframer:
    """Splits received bytes into frames. feed() answers a list of ('good', body) with the
    control and information bytes, ('crc', body) and ('overflow', None)."""

    def __init__(self):
        self.buf = bytearray()
        self.in_frame = False
        self.escape = False

    def feed(self, data):
        out = []
        for b in data:
            if b == OPEN_FLAG:
                self.buf = bytearray()
                self.in_frame = True
                self.escape = False
            elif not self.in_frame:
                continue
            elif b == ESCAPE:
                self.escape = True
            elif b == CLOSE_FLAG:
                self.in_frame = False
                if not self.buf:
                    continue
                if len(self.buf) >= 3 and crc(self.buf) == 0:
                    out.append(("good", bytes(self.buf[:-2])))
                else:
                    out.append(("crc", bytes(self.buf)))
            else:
                if self.escape:
                    b ^= 0x20
                    self.escape = False
                if len(self.buf) >= MAX_FRAME:
                    self.in_frame = False
                    out.append(("overflow", None))
                    continue
                self.buf.append(b)
        return out


class Knobs:
    """Faults the exchange can be told to make. Counters count from 1."""

    def __init__(self):
        self.drop_tx = set()      # numbers of new information frames not written
        self.corrupt_tx = set()   # numbers of new information frames written with a bad CRC
        self.drop_rx = set()      # numbers of received information frames ignored
        self.withhold_acks = 0    # acknowledgements still to withhold
        self.polling = True       # send the keep-alive poll
        self.answer = True        # answer anything at all (False: a silent exchange)
        self.echo = False         # send every received message back
        self.max_info = MAX_INFO  # information bytes of the frames it sends (more: it breaks
                                  # the protocol, as an exchange that does is tried)
        self.keep_unacked = False  # a link reset or a new connection keeps the messages not yet
                                   # acknowledged: they go again, from their start, first


class HdlcExchange:
    """Link state of the exchange. `write` sends bytes to the console; `emit` reports events as
    dictionaries ({"ev": name, ...})."""

    def __init__(self, write, emit=None, poll_s=0.1, resend_s=RESEND_S):
        self.write_raw = write
        self.emit = emit or (lambda ev: None)
        self.poll_s = poll_s
        self.resend_s = resend_s
        self.knobs = Knobs()
        self.lock = threading.RLock()
        self.deframer = Deframer()
        self.messages = []          # received messages: (code, data)
        self.stats = {}
        self.sent_i = 0             # new information frames sent
        self.recv_i = 0             # information frames received
        self.queue = []             # messages waiting: bytes (code + data)
        self.on_message = None      # called with (code, data) for every whole message
        self.on_reset = None        # called when the console resets the link (SABME)
        self._reset_state()
        self.last_poll = 0.0
        self.stop = threading.Event()
        self.ticker = threading.Thread(target=self._tick_loop, daemon=True)

    def start(self):
        self.ticker.start()

    def close(self):
        self.stop.set()

    # -- counters and events --
    def _count(self, name, **fields):
        self.stats[name] = self.stats.get(name, 0) + 1
        ev = {"ev": name}
        ev.update(fields)
        self.emit(ev)

    def _reset_state(self):
        self.vs = 0
        self.vr = 0
        self.outstanding = []       # [ns, info, last, the whole message]
        self.current = None         # message being sent
        self.offset = 0
        self.reassembly = bytearray()
        self.rej_sent = False
        self.last_send = time.monotonic()

    # -- writing --
    def _write(self, data):
        if self.knobs.answer:
            self.write_raw(data)

    def _send_control(self, control):
        self._write(encode_frame(control))

    def send_message(self, code, data=b""):
        """Queues one message: the code and data bytes (the words, low byte first)."""
        with self.lock:
            self.queue.append(bytes([code & 0xFF, (code >> 8) & 0xFF]) + bytes(data))
            self._send_queued()

    def send_sabme(self):
        with self.lock:
            self._write(encode_frame(SABME))

    def send_baud_hint(self):
        with self.lock:
            self._write(BAUD_HINT)

    def send_out_of_sequence(self, info=b"\x00\x00"):
        """One information frame whose N(S) is neither expected nor a repeat."""
        with self.lock:
            ns = (self.vs + 4) & 7
            self._write(encode_frame(i_control(ns, self.vr, True), info))

    def send_raw(self, data):
        with self.lock:
            self._write(bytes(data))

    def _send_queued(self):
        sent = False
        while len(self.outstanding) < WINDOW:
            if self.current is None:
                if not self.queue:
                    break
                self.current = self.queue.pop(0)
                self.offset = 0
            message = self.current
            seg = message[self.offset:self.offset + max(1, self.knobs.max_info)]
            self.offset += len(seg)
            last = self.offset >= len(message)
            if last:
                self.current = None
            ns = self.vs
            self.vs = (self.vs + 1) & 7
            self.outstanding.append([ns, seg, last, message])
            self.sent_i += 1
            n = self.sent_i
            if n in self.knobs.drop_tx:
                self._count("dropped_tx", ns=ns, n=n)
            else:
                self._write(encode_frame(i_control(ns, self.vr, last), seg,
                                         corrupt=n in self.knobs.corrupt_tx))
                if n in self.knobs.corrupt_tx:
                    self._count("corrupted_tx", ns=ns, n=n)
            self.last_send = time.monotonic()
            sent = True
        return sent

    def _resend(self, reason):
        for ns, seg, last, _ in self.outstanding:
            self._write(encode_frame(i_control(ns, self.vr, last), seg))
        self.last_send = time.monotonic()
        self._count("resent", reason=reason, frames=len(self.outstanding))

    def _ack(self, nr):
        acked = (nr - 1) & 7
        for k, entry in enumerate(self.outstanding):
            if entry[0] == acked:
                del self.outstanding[:k + 1]
                return True
        return False

    # -- receiving --
    def feed(self, data):
        with self.lock:
            for kind, body in self.deframer.feed(data):
                if kind == "good":
                    self._frame(body[0], body[1:])
                elif kind == "crc":
                    self._count("crc_error")
                else:
                    self._count("overflow")

    def restart(self):
        """A new link (the console's link reset, or a new connection): the sequence numbers start
        again, and the messages waiting are dropped, or with keep_unacked kept, those not yet
        acknowledged first."""
        kept = []
        if self.knobs.keep_unacked:
            for entry in self.outstanding:
                if not kept or kept[-1] is not entry[3]:
                    kept.append(entry[3])
            if self.current is not None and (not kept or kept[-1] is not self.current):
                kept.append(self.current)
            kept += self.queue
            if kept:
                self._count("kept_unacked", messages=len(kept))
        self._reset_state()
        self.queue = kept

    def _frame(self, control, info):
        if control == SABME:
            self.restart()
            self._count("sabme")
            if self.on_reset:
                self.on_reset()
            return
        if control & 1 == 0:
            self._information(control, info)
        elif control & 0x0F == 0x01:
            nr = control >> 5
            self._ack(nr)
            if control & 0x10:
                self._count("poll_answer", nr=nr)
            self._send_queued()
        elif control & 0x0F == 0x09:
            nr = control >> 5
            self._count("rej_received", nr=nr)
            if self.outstanding and self.outstanding[0][0] != nr:
                self._ack(nr)
            if self.outstanding:
                self._resend("rej")
            self._send_queued()
        else:
            self._count("unknown_control", control=control)

    def _information(self, control, info):
        ns = (control >> 1) & 7
        last = bool(control & 0x10)
        nr = control >> 5
        self._ack(nr)
        self.recv_i += 1
        if self.recv_i in self.knobs.drop_rx:
            self._count("dropped_rx", ns=ns)
            return
        if ns == self.vr:
            self.vr = (self.vr + 1) & 7
            self.rej_sent = False
            self._count("i_received", ns=ns, size=len(info), last=last)
            if len(self.reassembly) + len(info) <= MAX_MESSAGE:
                self.reassembly += info
            else:
                self.reassembly = bytearray()
                self._count("message_too_long")
                last = False
            if last:
                msg = bytes(self.reassembly)
                self.reassembly = bytearray()
                self._deliver(msg)
            self._acknowledge()
        elif ns in ((self.vr - 1) & 7, (self.vr - 2) & 7):
            self._count("duplicate", ns=ns)
            self._acknowledge()
        else:
            if not self.rej_sent:
                self.rej_sent = True
                self._send_control(rej(self.vr))
                self._count("rej_sent", nr=self.vr)
        self._send_queued()

    def _acknowledge(self):
        if self.knobs.withhold_acks > 0:
            self.knobs.withhold_acks -= 1
            self._count("ack_withheld", nr=self.vr)
            return
        self._send_control(rr(self.vr))

    def _deliver(self, msg):
        if len(msg) < 2:
            self._count("message_too_short")
            return
        code = msg[0] | (msg[1] << 8)
        self.messages.append((code, msg[2:]))
        self._count("message", code=code, data=msg[2:].hex(), size=len(msg))
        if self.knobs.echo:
            self.queue.append(msg)
        if self.on_message:
            self.on_message(code, msg[2:])

    # -- time --
    def _tick_loop(self):
        while not self.stop.wait(min(TICK_S, self.poll_s)):
            self.tick()

    def tick(self):
        with self.lock:
            now = time.monotonic()
            if self.knobs.polling and now - self.last_poll >= self.poll_s:
                self.last_poll = now
                self._send_control(rr(self.vr, pf=True))
            if self.outstanding and now - self.last_send > self.resend_s:
                self._resend("timeout")
