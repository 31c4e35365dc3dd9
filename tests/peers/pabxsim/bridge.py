"""The exchange's bridge: the password login, the protocol level, the registration of the
console's ids and the FRM_DATA messages, on top of either link (hdlc.HdlcExchange or
stuffed.StuffedExchange).

Bridge messages (a 16-bit code, then 16-bit words, low byte first):

    1 FRM_LOGIN         console: 8 words of password (16 bytes, zero-padded), then the word 2
                        exchange: [accepted (0 = refused), level]
    2 FRM_CONNECT       console: [flags]; 0x0004 = send the exchange's trace
    3 FRM_DATA          console to exchange: [kind, origin, destination, code, data...]
                        exchange to console, level 0: the same
                        exchange to console, levels 1 and 2: [4 words the console ignores, kind,
                        origin, destination, code, data...]
                        level 2: the words of either direction are compressed (converte.py)
    4 FRM_RECONNECT     exchange: the login was lost
    5 FRM_APP_REGISTER  console: ids the exchange routes to the console
    6 FRM_APP_UNREGISTER

The exchange sends a message to a console id (10000 and up) only when that id is registered;
broadcasts (kind 1) go whatever the registration.
"""

import threading

from . import converte

FRM_LOGIN = 1
FRM_CONNECT = 2
FRM_DATA = 3
FRM_RECONNECT = 4
FRM_APP_REGISTER = 5
FRM_APP_UNREGISTER = 6
FRM_FLAG_TRACE = 0x0004

LOGIN_WORDS = 9
PASSWORD_BYTES = 16
CONSOLE_FIRST = 10000
MSG_BROADCAST = 1
# Words 0 to 3 of the level-1 and level-2 header: the console must not look at them.
JUNK_HEADER = (0xDEAD, 0xBEEF, 0xFFFF, 0x8000)


def words_of(data):
    """Bytes (low byte first) as words; an odd trailing byte makes a last word."""
    data = bytes(data)
    if len(data) % 2:
        data += b"\x00"
    return [data[k] | (data[k + 1] << 8) for k in range(0, len(data), 2)]


def bytes_of(words):
    out = bytearray()
    for w in words:
        out += bytes([w & 0xFF, (w >> 8) & 0xFF])
    return bytes(out)


def login_words(password):
    """What the console sends in FRM_LOGIN for a password text."""
    raw = password.encode("latin-1")[:PASSWORD_BYTES].ljust(PASSWORD_BYTES, b"\x00")
    return words_of(raw) + [2]


class Message:
    """One middleware message."""

    __slots__ = ("kind", "origin", "destination", "code", "data")

    def __init__(self, kind, origin, destination, code, data=()):
        self.kind = kind
        self.origin = origin
        self.destination = destination
        self.code = code
        self.data = list(data)

    def as_event(self):
        return {"kind": self.kind, "origin": self.origin, "dest": self.destination,
                "code": self.code, "data": list(self.data)}

    def __repr__(self):
        return "Message(%d, %d, %d, 0x%04X, %r)" % (self.kind, self.origin, self.destination,
                                                  self.code, self.data)


class ExchangeBridge:
    """The exchange's end of the bridge protocol.

    `link` is the link object (its send_message(code, data_bytes) and on_message hook are used).
    `emit` reports events as dictionaries. `deliver` is called with every Message the console
    sends while logged in (the exchange's applications answer through send()).

    Knobs (attributes):
      password        the text the console must send
      level           the level answered to an accepted login (0, 1 or 2)
      login_answer    "normal" ([1, level]), "one_word" ([1]: level 0), "empty" (no words)
      refuse_all      answer every login with [0]
    """

    def __init__(self, link, emit=None, deliver=None, password="6092", level=0):
        self.link = link
        self.emit = emit or (lambda ev: None)
        self.deliver = deliver or (lambda msg: None)
        self.password = password
        self.level = level
        self.login_answer = "normal"
        self.refuse_all = False
        # The link's own lock: the link calls in with it held, and sending takes it, so one lock
        # keeps both in order.
        self.lock = link.lock
        self.changed = threading.Condition(self.lock)
        self.logged_in = False
        self.session_level = 0
        self.flags = 0
        self.registered = set()
        self.logins = 0          # accepted logins so far
        self.refused = 0
        self.received = []       # every Message of the console while logged in
        self.sent = []           # every Message sent to the console
        link.on_message = self.on_link_message

    # -- session --
    def reset(self, reason):
        """The link was reset or reconnected: the login is gone."""
        with self.lock:
            was = self.logged_in
            self.logged_in = False
            self.registered.clear()
            self.flags = 0
            self.changed.notify_all()
        if was:
            self.emit({"ev": "logout", "reason": reason})

    def reconnect(self):
        """Tells the console that its login was lost (FRM_RECONNECT)."""
        with self.lock:
            self.logged_in = False
            self.registered.clear()
            self.changed.notify_all()
            self.link.send_message(FRM_RECONNECT, b"")
        self.emit({"ev": "reconnect_sent"})

    def wait(self, predicate, timeout=20.0):
        """Waits until predicate() holds (called under the bridge lock)."""
        with self.changed:
            return self.changed.wait_for(predicate, timeout)

    # -- from the console --
    def on_link_message(self, code, data):
        words = words_of(data)
        with self.lock:
            if code == FRM_LOGIN:
                self._login(words)
            elif code == FRM_CONNECT:
                self.flags = words[0] if words else 0
                self.emit({"ev": "connect", "flags": self.flags,
                           "trace": bool(self.flags & FRM_FLAG_TRACE)})
            elif code == FRM_APP_REGISTER:
                if self.logged_in:
                    self.registered.update(words)
                    self.emit({"ev": "register", "ids": words,
                               "registered": sorted(self.registered)})
            elif code == FRM_APP_UNREGISTER:
                if self.logged_in:
                    self.registered.difference_update(words)
                    self.emit({"ev": "unregister", "ids": words,
                               "registered": sorted(self.registered)})
            elif code == FRM_DATA:
                self._data(data)
            else:
                self.emit({"ev": "bridge_unknown", "code": code})
            self.changed.notify_all()

    def _login(self, words):
        raw = bytes_of(words[:PASSWORD_BYTES // 2]).split(b"\x00", 1)[0]
        text = raw.decode("latin-1")
        ok = (len(words) == LOGIN_WORDS and words[8] == 2 and text == self.password
              and not self.refuse_all)
        if not ok:
            self.logged_in = False
            self.registered.clear()
            self.flags = 0
            self.refused += 1
            self.link.send_message(FRM_LOGIN, bytes_of([0]))
            self.emit({"ev": "login", "ok": False, "words": len(words)})
            return
        if not self.logged_in:
            # A new session; a login repeated within one (the console may send a few before
            # the first answer reaches it) keeps what was registered.
            self.registered.clear()
            self.flags = 0
        self.logged_in = True
        self.logins += 1
        if self.login_answer == "empty":
            answer = []
            self.session_level = 0
        elif self.login_answer == "one_word":
            answer = [1]
            self.session_level = 0
        else:
            answer = [1, self.level]
            self.session_level = self.level
        self.link.send_message(FRM_LOGIN, bytes_of(answer))
        self.emit({"ev": "login", "ok": True, "level": self.session_level,
                   "answer": answer, "count": self.logins})

    def _data(self, data):
        if not self.logged_in:
            self.emit({"ev": "data_before_login"})
            return
        if self.session_level == 2:
            try:
                data = converte.expand(data)
            except ValueError:
                self.emit({"ev": "data_refused", "reason": "expansion"})
                return
        words = words_of(data)
        if len(words) < 4:
            self.emit({"ev": "data_short", "words": len(words)})
            return
        msg = Message(words[0], words[1], words[2], words[3], words[4:])
        self.received.append(msg)
        ev = {"ev": "data"}
        ev.update(msg.as_event())
        self.emit(ev)
        self.deliver(msg)

    # -- to the console --
    def routed(self, msg):
        return (msg.destination < CONSOLE_FIRST or msg.destination in self.registered
                or msg.kind == MSG_BROADCAST)

    def encode(self, msg, junk=JUNK_HEADER):
        """The FRM_DATA payload bytes of a message at the session's level."""
        head = [msg.kind, msg.origin, msg.destination, msg.code]
        if self.session_level != 0:
            head = list(junk) + head
        raw = bytes_of(head + list(msg.data))
        if self.session_level == 2:
            raw = converte.compress(raw)
        return raw

    def send(self, msg, force=False):
        """Sends one message to the console: False (with an event) when not logged in or when
        its destination is a console id that is not registered (unless forced)."""
        with self.lock:
            if not self.logged_in:
                self.emit({"ev": "not_sent", "reason": "logged out", "dest": msg.destination})
                return False
            if not force and not self.routed(msg):
                self.emit({"ev": "not_sent", "reason": "not registered",
                           "dest": msg.destination})
                return False
            self.sent.append(msg)
            self.link.send_message(FRM_DATA, self.encode(msg))
            return True

    def send_raw_data(self, words, pack=True):
        """An FRM_DATA whose payload is exactly these words, compressed at level 2 when `pack`
        (no header is added): for input the console must refuse."""
        with self.lock:
            raw = bytes_of(words)
            if pack and self.session_level == 2:
                raw = converte.compress(raw)
            self.link.send_message(FRM_DATA, raw)

    def snapshot(self):
        with self.lock:
            return {"logged_in": self.logged_in, "level": self.session_level,
                    "flags": self.flags, "registered": sorted(self.registered),
                    "logins": self.logins, "refused": self.refused}
