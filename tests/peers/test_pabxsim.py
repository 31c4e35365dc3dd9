"""Self-test of the exchange simulator's link codecs: golden frames, stuffing and the exchange's
answers to a scripted console."""

import unittest

import threading

from pabxsim import apps, bridge, converte, hdlc, stuffed
from pabxsim.bridge import Message


class HdlcCodec(unittest.TestCase):
    def test_golden_frames(self):
        cases = [
            (0x83, "c083401bc1", "SABME"),
            (hdlc.rr(0, pf=True), "c011e3e0c1", "RR N(R)=0 P/F=1"),
            (hdlc.rr(6), "c07de1289dc1", "RR N(R)=6"),
            (hdlc.rej(1), "c02954bbc1", "REJ N(R)=1"),
        ]
        for control, wire, name in cases:
            self.assertEqual(hdlc.encode_frame(control).hex(), wire, name)
            self.assertEqual(hdlc.Deframer().feed(bytes.fromhex(wire)),
                             [("good", bytes([control]))], name)

    def test_bad_crc_and_overflow(self):
        d = hdlc.Deframer()
        self.assertEqual(d.feed(bytes.fromhex("c083401cc1")), [("crc", bytes.fromhex("83401c"))])
        out = d.feed(b"\xc0" + b"\x55" * 400 + hdlc.encode_frame(0x83))
        self.assertEqual(out, [("overflow", None), ("good", b"\x83")])


class Exchange(unittest.TestCase):
    def setUp(self):
        self.wire = bytearray()
        self.events = []
        self.ex = hdlc.HdlcExchange(self.wire.extend, self.events.append)

    def frames(self):
        out = hdlc.Deframer().feed(bytes(self.wire))
        self.wire.clear()
        return [body for kind, body in out if kind == "good"]

    def test_segments_a_600_byte_message_in_a_window_of_two(self):
        self.ex.send_message(0x1234, bytes(598))
        frames = self.frames()
        self.assertEqual([len(f) - 1 for f in frames], [256, 256])
        self.assertEqual([f[0] & 0x10 for f in frames], [0, 0])
        self.ex.feed(hdlc.encode_frame(hdlc.rr(1)))
        frames = self.frames()
        self.assertEqual(len(frames[0]) - 1, 88)
        self.assertTrue(frames[0][0] & 0x10)

    def test_reassembles_and_rejects_a_gap_once(self):
        msg = b"\x05\x00" + bytes(range(256)) * 2
        self.ex.feed(hdlc.encode_frame(hdlc.i_control(0, 0, False), msg[:256]))
        self.ex.feed(hdlc.encode_frame(hdlc.i_control(2, 0, True), msg[512:]))
        self.ex.feed(hdlc.encode_frame(hdlc.i_control(3, 0, True), msg[512:]))
        controls = [f[0] for f in self.frames()]
        self.assertEqual(controls, [hdlc.rr(1), hdlc.rej(1)])
        self.ex.feed(hdlc.encode_frame(hdlc.i_control(1, 0, False), msg[256:512]))
        self.ex.feed(hdlc.encode_frame(hdlc.i_control(2, 0, True), msg[512:]))
        self.assertEqual(self.ex.messages, [(5, msg[2:])])

    def test_never_answers_a_sabme_with_a_sabme(self):
        self.ex.feed(hdlc.encode_frame(hdlc.SABME))
        self.assertNotIn(bytes([hdlc.SABME]), self.frames())
        self.assertEqual(self.ex.stats.get("sabme"), 1)


class Stuffed(unittest.TestCase):
    def test_cases(self):
        self.assertEqual(stuffed.encode(bytes([0xFF, 0x00])).hex(), "fffe0100ff")
        d = stuffed.Decoder()
        self.assertEqual(d.feed(bytes.fromhex("ff0102ffff0304ff")), [b"\x01\x02", b"\x03\x04"])
        self.assertEqual(stuffed.Decoder().feed(bytes.fromhex("ff0102ff0304ff")), [b"\x01\x02"])


class Converte(unittest.TestCase):
    def test_worked_examples(self):
        cases = [
            ("0500", "1704", "one word: code 3/2 and the ending"),
            ("07" * 18, "f10f0200", "a run of eighteen bytes"),
            ("07" * 20, "f10f1c1c0200", "a run and two literals"),
            ("01000000010000000909", "0104000000484804", "a double-word run"),
        ]
        for plain, packed, name in cases:
            self.assertEqual(converte.compress(bytes.fromhex(plain)).hex(), packed, name)
            self.assertEqual(converte.expand(bytes.fromhex(packed))[:len(plain) // 2].hex(),
                             plain, name)

    def test_round_trips_and_bounds(self):
        import random
        rnd = random.Random(7)
        for _ in range(300):
            n = rnd.randrange(0, 200) * 2
            data = bytes(rnd.choice((0, 0, 1, 0x80, 0xFF, rnd.randrange(256))) for _ in range(n))
            packed = converte.compress(data)
            self.assertEqual(len(packed) % 2, 0)
            self.assertEqual(converte.expand(packed)[:n], data)
        with self.assertRaises(ValueError):
            converte.expand(converte.compress(bytes(4000)), limit=1000)


class FakeLink:
    def __init__(self):
        self.lock = threading.RLock()
        self.sent = []
        self.on_message = None

    def send_message(self, code, data=b""):
        self.sent.append((code, bridge.words_of(data)))

    def take(self):
        out, self.sent = self.sent, []
        return out


class Bridge(unittest.TestCase):
    def setUp(self):
        self.link = FakeLink()
        self.events = []
        self.bridge = bridge.ExchangeBridge(self.link, self.events.append)
        self.apps = apps.Applications(self.bridge, self.events.append, clock=lambda: 1000000)

    def login(self, password="6092", level=0):
        self.bridge.level = level
        self.link.on_message(bridge.FRM_LOGIN, bridge.bytes_of(bridge.login_words(password)))
        return self.link.take()

    def console_data(self, words):
        raw = bridge.bytes_of(words)
        if self.bridge.session_level == 2:
            raw = converte.compress(raw)
        self.link.on_message(bridge.FRM_DATA, raw)

    def test_login_answers(self):
        self.assertEqual(self.login("wrong"), [(1, [0])])
        self.assertEqual(self.login(level=2), [(1, [1, 2])])
        self.bridge.login_answer = "one_word"
        self.assertEqual(self.login(level=2), [(1, [1])])
        self.assertEqual(self.bridge.session_level, 0)
        self.bridge.login_answer = "empty"
        self.assertEqual(self.login(), [(1, [])])
        # A sixteen-character password is sent without a terminating zero.
        self.bridge.login_answer = "normal"
        self.bridge.password = "0123456789abcdef"
        self.assertEqual(self.login("0123456789abcdef"), [(1, [1, 0])])

    def test_levels_carry_messages_with_junk_header_and_compression(self):
        for level in (0, 1, 2):
            self.login(level=level)
            self.link.on_message(bridge.FRM_APP_REGISTER, bridge.bytes_of([10102]))
            self.bridge.send(Message(20, 135, 10102, 0x800C, [7, 0, 0, 0, 9]))
            ((code, words),) = self.link.take()
            self.assertEqual(code, bridge.FRM_DATA)
            if level == 2:
                words = bridge.words_of(converte.expand(bridge.bytes_of(words)))
            head = [] if level == 0 else list(bridge.JUNK_HEADER)
            self.assertEqual(words[:len(head) + 9], head + [20, 135, 10102, 0x800C, 7, 0, 0, 0, 9],
                             level)

    def test_routes_only_registered_console_ids_and_broadcasts(self):
        self.login()
        self.assertFalse(self.bridge.send(Message(6, 135, 10102, 1, [])))
        self.link.on_message(bridge.FRM_APP_REGISTER, bridge.bytes_of([10102, 10113]))
        self.assertTrue(self.bridge.send(Message(6, 135, 10102, 1, [])))
        self.link.on_message(bridge.FRM_APP_UNREGISTER, bridge.bytes_of([10102]))
        self.assertFalse(self.bridge.send(Message(6, 135, 10102, 1, [])))
        self.assertTrue(self.apps.clock_broadcast(3))
        sent = self.link.take()
        self.assertEqual(sent[-1], (3, [1, 1, 10004, 1] + apps.u32_words(1000003) + [0, 0]))
        self.assertTrue(self.apps.clock_broadcast(-2, at=1700000000))
        self.assertEqual(self.link.take()[-1][1][4:6], apps.u32_words(1699999998))
        # A login repeated within the session keeps the registrations; a lost login forgets them.
        self.login()
        self.assertEqual(self.bridge.registered, {10113})
        self.bridge.reconnect()
        self.login()
        self.assertEqual(self.bridge.registered, set())

    def test_applications_answer_and_unknown_ones_get_the_notice(self):
        self.login(level=1)
        self.link.on_message(bridge.FRM_APP_REGISTER, bridge.bytes_of([10102]))
        self.link.take()
        cases = [
            ([6, 10102, 101, 3, 135], [6, 101, 10102, 0x8003, 3], "state of a running app"),
            ([6, 10102, 101, 3, 4321], [6, 101, 10102, 0x8003, 5], "state of an absent app"),
            ([6, 10102, 4321, 7, 1], [6, 899, 10102, 0xFFFE, 4321, 7], "undeliverable"),
            ([3, 10102, 135, 4, 135, 0, 0, 0, 0], [3, 102, 10102, 0x8004, 1, 135, 0, 1, 1, 0],
             "block read"),
            ([3, 10102, 135, 4, 135, 9, 0, 0, 0], [3, 102, 10102, 0x8004, 3, 135, 9, 0, 0],
             "absent block"),
        ]
        for request, expected, name in cases:
            self.console_data(request)
            ((code, words),) = self.link.take()
            self.assertEqual(words[4:], expected, name)
        self.console_data([3, 10102, 10, 10, 0, 10102, 0, 0, 0])
        self.apps.set_block(10, 7, [0x3231])
        ((code, words),) = self.link.take()
        self.assertEqual(words[4:], [3, 10, 10102, 9, 1, 10, 7, 1, 0x3231, 0])

    def test_scripts_come_first_and_data_before_login_is_ignored(self):
        self.console_data([6, 10102, 101, 3, 135])
        self.assertEqual(self.link.take(), [])
        self.login()
        self.link.on_message(bridge.FRM_APP_REGISTER, bridge.bytes_of([10102]))
        self.apps.on({"dest": 135, "kind": 20},
                     lambda m: [apps.answer(m, 1, m.data[-2:])])
        self.console_data([20, 10102, 135, 12, 5, 0x1234, 0x0001])
        ((code, words),) = self.link.take()
        self.assertEqual(words, [20, 135, 10102, 0x800C, 1, 0x1234, 0x0001])


if __name__ == "__main__":
    unittest.main()
