"""Self-test of the exchange simulator's link codecs: golden frames, stuffing and the exchange's
answers to a scripted console."""

import unittest

from pabxsim import hdlc, stuffed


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


if __name__ == "__main__":
    unittest.main()
