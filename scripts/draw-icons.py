#!/usr/bin/env python3
"""Draws the web console's small icons (16x16 PNG) into src/Manager/Web/PagesXsl/img from the
pictures below: one character a pixel, '.' transparent, the others colours of PALETTE. A tab's
selected form ("...Sel.png") is the same picture on a light square.

    python3 scripts/draw-icons.py
"""

import os
import struct
import zlib

PALETTE = {
    "k": (40, 40, 40, 255),      # outline
    "w": (255, 255, 255, 255),   # paper
    "g": (150, 150, 150, 255),   # lines of text, metal
    "b": (40, 90, 170, 255),     # blue
    "y": (240, 190, 40, 255),    # plug pins, gear teeth
    "r": (200, 40, 40, 255),
    "G": (40, 150, 60, 255),     # green
}
SELECTED = (210, 225, 250, 255)

# "Dados básicos": a card with a person and lines of data.
BASIC = """
................
.kkkkkkkkkkkkkk.
.kwwwwwwwwwwwwk.
.kwwbbwwwwwwwwk.
.kwbbbbwgggggwk.
.kwwbbwwwwwwwwk.
.kwbbbbwggggwwk.
.kbbbbbbwwwwwwk.
.kwwwwwwwwwwwwk.
.kwgggggggggwwk.
.kwwwwwwwwwwwwk.
.kwgggggggwwwwk.
.kwwwwwwwwwwwwk.
.kkkkkkkkkkkkkk.
................
................
"""

# "Conexão com a central": a plug on its cable.
CONNECT = """
................
.....yy..yy.....
.....yy..yy.....
.....yy..yy.....
...kkkkkkkkkk...
...kbbbbbbbbk...
...kbbbbbbbbk...
...kbbbbbbbbk...
....kbbbbbbk....
.....kbbbbk.....
......kbbk......
.......kk.......
.......kk.......
.......kk.......
........kk......
.........kkk....
"""

# "Portas das aplicações": a gear.
APPS = """
................
.......kk.......
...kk.kyyk.kk...
..kyykyyyykyyk..
..kyyyyyyyyyyk..
...kyyykkyyyk...
.kkyyykwwkyyykk.
kyyyykwwwwkyyyyk
kyyyykwwwwkyyyyk
.kkyyykwwkyyykk.
...kyyykkyyyk...
..kyyyyyyyyyyk..
..kyykyyyykyyk..
...kk.kyyk.kk...
.......kk.......
................
"""

# "Ajuda": a question mark in a blue round.
HELP = """
................
.....kkkkkk.....
...kkbbbbbbkk...
..kbbbwwwwbbbk..
.kbbbwwbbwwbbbk.
.kbbbbbbbwwbbbk.
kbbbbbbbwwbbbbbk
kbbbbbbwwbbbbbbk
kbbbbbbwwbbbbbbk
kbbbbbbbbbbbbbbk
.kbbbbbwwbbbbbk.
.kbbbbbwwbbbbbk.
..kbbbbbbbbbbk..
...kkbbbbbbkk...
.....kkkkkk.....
................
"""


def rows_of(picture):
    rows = [line for line in picture.strip("\n").split("\n")]
    assert len(rows) == 16 and all(len(r) == 16 for r in rows), picture
    return rows


def png(rows, background=None):
    raw = b""
    for row in rows:
        raw += b"\0"
        for ch in row:
            raw += bytes(PALETTE[ch] if ch != "." else (background or (0, 0, 0, 0)))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", 16, 16, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = os.path.join(here, "..", "src", "Manager", "Web", "PagesXsl", "img")
    icons = {"basicConfig": BASIC, "connectConfig": CONNECT, "appConfig": APPS, "ajuda": HELP}
    for name, picture in icons.items():
        rows = rows_of(picture)
        with open(os.path.join(out, name + ".png"), "wb") as f:
            f.write(png(rows))
        if name != "ajuda":
            with open(os.path.join(out, name + "Sel.png"), "wb") as f:
                f.write(png(rows, SELECTED))


if __name__ == "__main__":
    main()
