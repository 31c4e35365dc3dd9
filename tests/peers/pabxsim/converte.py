"""The bridge's level-2 compression, as the exchange does it: a bit-level prefix code written
least significant bit first, each output byte filled from bit 0 upward.

    prefix       fields                 expands to
    0            7 bits v               v                         (0x00..0x7F)
    1 1          8 bits v               v 00
    1 0 1        7 bits v               v | 0x80
    1 0 0 1      8 bits v               v 00 00 00
    1 0 0 0 1    4 bits c, 8 bits v     v repeated c + 3 times    (3..18)
    1 0 0 0 0 1  4 bits c, a, b         a b repeated c + 2 times  (2..17)
    1 0 0 0 0 0  4 bits c, 4 bytes      the 4 bytes c + 2 times   (2..17)

The packed form has an even length: after the last code, when bits are pending or the length is
odd, a 1 bit, zero bits to the byte boundary and, when still odd, a zero byte.
"""

MAX_EXPANDED = 2 * 65535


class _Writer:
    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.count = 0

    def put(self, value, bits):
        for k in range(bits):
            if (value >> k) & 1:
                self.acc |= 1 << self.count
            self.count += 1
            if self.count == 8:
                self.out.append(self.acc)
                self.acc = 0
                self.count = 0

    def finish(self):
        if self.count or len(self.out) % 2:
            self.put(1, 1)
            if self.count:
                self.put(0, 8 - self.count)
            if len(self.out) % 2:
                self.out.append(0)
        return bytes(self.out)


def _run(data, i, width):
    """Equal values of `width` bytes from i on (the first counted); a following value counts
    only while at least one more byte lies after it; at most 17."""
    n = len(data)
    if i + width > n:
        return 0
    first = data[i:i + width]
    count = 1
    j = i + width
    while count < 17 and j + width < n and data[j:j + width] == first:
        count += 1
        j += width
    return count


def compress(data):
    """Packs bytes (an even count: the words of a message) and answers the packed bytes."""
    data = bytes(data)
    n = len(data)
    w = _Writer()
    i = 0
    while i < n:
        b = data[i]
        run = 1
        while run < 18 and i + run < n and data[i + run] == b:
            run += 1
        if run >= 3:
            w.put(0x11, 5)
            w.put(run - 3, 4)
            w.put(b, 8)
            i += run
            continue
        run = _run(data, i, 2)
        if run >= 2:
            w.put(0x21, 6)
            w.put(run - 2, 4)
            w.put(data[i], 8)
            w.put(data[i + 1], 8)
            i += 2 * run
            continue
        run = _run(data, i, 4)
        if run >= 2:
            w.put(0x01, 6)
            w.put(run - 2, 4)
            for k in range(4):
                w.put(data[i + k], 8)
            i += 4 * run
            continue
        if i + 3 < n and data[i + 1:i + 4] == b"\x00\x00\x00":
            w.put(9, 4)
            w.put(b, 8)
            i += 4
        elif i + 1 < n and data[i + 1] == 0:
            w.put(3, 2)
            w.put(b, 8)
            i += 2
        else:
            w.put(0 if b < 0x80 else 5, 1 if b < 0x80 else 3)
            w.put(b & 0x7F, 7)
            i += 1
    return w.finish()


class _Reader:
    def __init__(self, data):
        self.data = data
        self.pos = 0
        self.byte = 0
        self.used = 8

    def get(self, bits):
        value = 0
        for k in range(bits):
            if self.used == 8:
                if self.pos >= len(self.data):
                    raise EOFError
                self.byte = self.data[self.pos]
                self.pos += 1
                self.used = 0
            value |= ((self.byte >> self.used) & 1) << k
            self.used += 1
        return value


def expand(data, limit=MAX_EXPANDED):
    """Unpacks bytes; stops quietly where the input ends inside a code. Raises ValueError when
    the result would pass `limit` bytes."""
    r = _Reader(bytes(data))
    out = bytearray()

    def emit(chunk):
        if len(out) + len(chunk) > limit:
            raise ValueError("expansion beyond %d bytes" % limit)
        out.extend(chunk)

    try:
        while True:
            if r.get(1) == 0:
                emit(bytes([r.get(7)]))
            elif r.get(1) == 1:
                emit(bytes([r.get(8), 0]))
            elif r.get(1) == 1:
                emit(bytes([r.get(7) | 0x80]))
            elif r.get(1) == 1:
                emit(bytes([r.get(8), 0, 0, 0]))
            elif r.get(1) == 1:
                c = r.get(4)
                emit(bytes([r.get(8)]) * (c + 3))
            else:
                width = 2 if r.get(1) == 1 else 4
                c = r.get(4)
                value = bytes(r.get(8) for _ in range(width))
                emit(value * (c + 2))
    except EOFError:
        pass
    return bytes(out)
