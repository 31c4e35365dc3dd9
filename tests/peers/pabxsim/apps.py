"""The exchange's applications that the console relies on, and the scripting of their answers.

Built in:
  101 (status)     IOCTRL_STATE (kind 6, code 3) [application id] -> 0x8003 [state]: the state
                   set for that application (3, running, for every known application unless
                   set otherwise; 5 for an application the exchange does not have)
  parameter blocks kind 3 to any known application: APL_READ (4) -> 0x8004 [status, app, bloco,
                   n, data..., 0] from 102 (status 1, or 3 with no data for a block it does not
                   hold); APL_GET_DEFAULT (2) -> 0x8002 [3, app, bloco, 0, 0]; APL_WRITE (5)
                   stores and answers 0x8005 [1, app, bloco, 0, 0]; APL_CLEAR (3) forgets and
                   answers 0x8003 [1, app, bloco, 0]; APL_SUBSCRIBE / APL_UNSUBSCRIBE (10 / 11)
                   [0, id]: a changed block (set_block) goes to each subscriber as APL_CHANGED
                   (9) [1, app, bloco, n, data..., 0]
  ping             kind 8 code 1 to a known application -> code 2
  899 (notice)     a kind-6 request to an application the exchange does not have -> kind 6,
                   code 0xFFFE [that application, the request's code] from 899 to the sender;
                   a kind-3 request -> APL_ERROR (kind 3, 0xFFFE) [app, code, 0, bloco]
  clock            kind 1 code 1 [u32 seconds since 1970, u32 0] (low words first), sent to
                   the console's clock application 10004 (clock())

Scripts come first: on(predicate or match fields, handler) adds a handler; the newest one that
matches and does not answer None decides. A handler answers an iterable of Message to send (an
empty one: answer nothing).
"""

import threading
import time

from .bridge import Message

MSG_BROADCAST = 1
MSG_APLICACAO = 3
MSG_IOCTRL = 6
MSG_PING = 8
ANSWER_BIT = 0x8000
NOTICE_CODE = 0xFFFE

APP_STORE = 102
APP_PABX_STATUS = 101
APP_SYS_NOTICE = 899
APP_RELOGIO = 10004
CLOCK_ORIGIN = 1

IOCTRL_STATE = 3
APL_GET_DEFAULT, APL_CLEAR, APL_READ, APL_WRITE = 2, 3, 4, 5
APL_CHANGED, APL_SUBSCRIBE, APL_UNSUBSCRIBE = 9, 10, 11
STATE_RUNNING = 3
STATE_UNREACHABLE = 5

# Applications the exchange has (Part of what the console addresses).
KNOWN_APPS = (1, 3, 10, 101, 102, 111, 118, 135, 301, 499, 2000)


def answer(msg, status, data=(), origin=None):
    """The answer to a request: its kind, its code with bit 15, [status, data...]."""
    return Message(msg.kind, msg.destination if origin is None else origin, msg.origin,
                   msg.code | ANSWER_BIT, [status] + list(data))


def u32_words(value):
    value &= 0xFFFFFFFF
    return [value & 0xFFFF, value >> 16]


class Applications:
    def __init__(self, bridge, emit=None, clock=time.time):
        self.bridge = bridge
        self.emit = emit or (lambda ev: None)
        self.clock = clock
        self.lock = threading.RLock()
        self.known = set(KNOWN_APPS)
        self.states = {}                 # app -> state word answered by 101
        self.blocks = {(135, 0): [1]}    # (app, bloco) -> words; 135 block 0: CTI enabled
        self.subscribers = {}            # app -> [console ids]
        self.handlers = []               # (predicate, handler), newest last
        bridge.deliver = self.deliver

    # -- scripting --
    def on(self, match, handler):
        """Adds a handler. `match` is a predicate on the Message or a dict of fields
        (kind, origin, dest, code) that must all be equal. Answers a key for off()."""
        if not callable(match):
            fields = dict(match)

            def match(msg, fields=fields):
                return all(getattr(msg, "destination" if k == "dest" else k) == v
                           for k, v in fields.items())
        entry = (match, handler)
        with self.lock:
            self.handlers.append(entry)
        return entry

    def off(self, entry=None):
        """Removes one handler, or all of them."""
        with self.lock:
            if entry is None:
                self.handlers.clear()
            elif entry in self.handlers:
                self.handlers.remove(entry)

    def set_state(self, app, state):
        with self.lock:
            self.known.add(app)
            self.states[app] = state

    def state_of(self, app):
        with self.lock:
            if app in self.states:
                return self.states[app]
            return STATE_RUNNING if app in self.known else STATE_UNREACHABLE

    def set_block(self, app, bloco, words):
        """Sets a parameter block and tells the application's subscribers."""
        with self.lock:
            self.known.add(app)
            self.blocks[(app, bloco)] = list(words)
            subscribers = list(self.subscribers.get(app, ()))
        for sub in subscribers:
            self.bridge.send(Message(MSG_APLICACAO, app, sub, APL_CHANGED,
                                     [1, app, bloco, len(words)] + list(words) + [0]))

    def clock_broadcast(self, offset=0, dest=APP_RELOGIO, origin=CLOCK_ORIGIN, second=0, at=None):
        """The exchange's clock: its time is `at` (seconds since 1970; the machine's clock when
        None) plus `offset` seconds."""
        now = (int(self.clock()) if at is None else int(at)) + int(offset)
        msg = Message(MSG_BROADCAST, origin, dest, 1, u32_words(now) + u32_words(second))
        self.emit({"ev": "clock_sent", "time": now, "dest": dest})
        return self.bridge.send(msg)

    def send(self, msg, force=False):
        return self.bridge.send(msg, force)

    # -- delivery of the console's messages --
    def deliver(self, msg):
        with self.lock:
            handlers = list(reversed(self.handlers))
        for match, handler in handlers:
            if not match(msg):
                continue
            out = handler(msg)
            if out is None:
                continue
            for m in out:
                self.bridge.send(m)
            return
        for m in self.builtin(msg):
            self.bridge.send(m)

    def builtin(self, msg):
        dest = msg.destination
        code = msg.code
        if dest == 0 or code & ANSWER_BIT or code == NOTICE_CODE:
            return []
        with self.lock:
            known = dest in self.known or any(a == dest for a, _ in self.blocks)
        if msg.kind == MSG_IOCTRL:
            if not known:
                self.emit({"ev": "notice_sent", "app": dest, "code": code})
                return [Message(MSG_IOCTRL, APP_SYS_NOTICE, msg.origin, NOTICE_CODE,
                                [dest, code])]
            if dest == APP_PABX_STATUS and code == IOCTRL_STATE and msg.data:
                return [answer(msg, self.state_of(msg.data[0]))]
            return []
        if msg.kind == MSG_APLICACAO:
            return self._aplicacao(msg, known)
        if msg.kind == MSG_PING and code == 1 and known:
            return [Message(MSG_PING, dest, msg.origin, 2, [])]
        return []

    def _aplicacao(self, msg, known):
        d = msg.data
        app = d[0] if d else msg.destination
        bloco = d[1] if len(d) > 1 else 0
        if not known:
            self.emit({"ev": "notice_sent", "app": msg.destination, "code": msg.code})
            return [Message(MSG_APLICACAO, APP_SYS_NOTICE, msg.origin, NOTICE_CODE,
                            [msg.destination, msg.code, 0, bloco])]
        code = msg.code
        with self.lock:
            if code == APL_READ and len(d) >= 2:
                words = self.blocks.get((app, bloco))
                if words is None:
                    return [answer(msg, 3, [app, bloco, 0, 0], origin=APP_STORE)]
                return [answer(msg, 1, [app, bloco, len(words)] + words + [0],
                               origin=APP_STORE)]
            if code == APL_GET_DEFAULT and len(d) >= 2:
                return [answer(msg, 3, [app, bloco, 0, 0], origin=APP_STORE)]
            if code == APL_WRITE and len(d) >= 4:
                n = min(d[2], max(0, len(d) - 4))
                self.blocks[(app, bloco)] = list(d[4:4 + n])
                return [answer(msg, 1, [app, bloco, 0, 0], origin=APP_STORE)]
            if code == APL_CLEAR and len(d) >= 2:
                self.blocks.pop((app, bloco), None)
                return [answer(msg, 1, [app, bloco, 0], origin=APP_STORE)]
            if code == APL_SUBSCRIBE and len(d) >= 2:
                self.subscribers.setdefault(msg.destination, []).append(d[1])
                return []
            if code == APL_UNSUBSCRIBE and len(d) >= 2:
                subs = self.subscribers.get(msg.destination, [])
                if d[1] in subs:
                    subs.remove(d[1])
                return []
        return []
