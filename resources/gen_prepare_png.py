#!/usr/bin/env python3
"""Writes the instruction panel's colour-order picture, prepare.png.

Eight colour squares in two rows with light grey arrows between them, leading through the colours
in the order the test shows them: along the top row to the right, down, and back along the bottom
row to the left.

The palette's first eight entries are the test colours in the order they are shown, so index k is
colour k of the test (white, the background, is index 1); index 8 is the squares' outline grey and
index 9 the arrows' light grey.

The output depends only on this script (no timestamps, no text chunks), so running it again must
reproduce the committed file byte for byte; a unit test checks that.

Usage: gen_prepare_png.py [output]   (default: prepare.png next to this script)
"""

import os
import struct
import sys
import zlib

WIDTH, HEIGHT = 340, 177

PALETTE = [
    (0x00, 0x00, 0x00),  # 0 black
    (0xFF, 0xFF, 0xFF),  # 1 white, also the background
    (0xFF, 0x00, 0x00),  # 2 red
    (0x00, 0xFF, 0x00),  # 3 green
    (0x00, 0x00, 0xFF),  # 4 blue
    (0x00, 0xFF, 0xFF),  # 5 cyan
    (0xFF, 0x00, 0xFF),  # 6 magenta
    (0xFF, 0xFF, 0x00),  # 7 yellow
    (0x88, 0x88, 0x88),  # 8 square outline
    (0xBF, 0xBF, 0xBF),  # 9 arrow
]
BLACK, WHITE, RED, GREEN, BLUE, CYAN, MAGENTA, YELLOW, OUTLINE, ARROW = range(10)

SQUARE = 50  # outline included: a 48 x 48 fill inside a one-pixel frame
# Top-left corners of the outlines, and each square's colour.
SQUARES = [
    (25, 25, BLACK), (105, 25, WHITE), (185, 25, RED), (265, 25, GREEN),
    (25, 102, YELLOW), (105, 102, MAGENTA), (185, 102, CYAN), (265, 102, BLUE),
]

ARROW_LENGTH, ARROW_WIDTH = 17, 5
HEAD_LENGTH = 6
# Each arrow's box (left, top) and where its tip points. A square's middle falls between two rows
# (its 50 rows have no single centre), so the horizontal arrows are centred on the upper of the two:
# rows 47..51 on the top row's middle 49/50, rows 124..128 on the bottom row's 126/127.
ARROWS = [
    (81, 47, "right"), (162, 47, "right"), (242, 47, "right"),
    (288, 80, "down"),
    (81, 124, "left"), (162, 124, "left"), (242, 124, "left"),
]


def arrow_cells():
    """(along, across) cells of an arrow pointing towards along = ARROW_LENGTH - 1.

    A one-pixel shaft along the middle, then a triangular head that narrows two pixels every two
    columns: 5, 5, 3, 3, 1, 1 pixels wide towards the tip.
    """
    middle = ARROW_WIDTH // 2
    cells = []
    for along in range(ARROW_LENGTH):
        from_tip = ARROW_LENGTH - 1 - along
        half = min(middle, from_tip // 2) if from_tip < HEAD_LENGTH else 0
        cells += [(along, middle + d) for d in range(-half, half + 1)]
    return cells


def draw():
    pixels = [[WHITE] * WIDTH for _ in range(HEIGHT)]
    for left, top, colour in SQUARES:
        for y in range(top, top + SQUARE):
            for x in range(left, left + SQUARE):
                frame = y in (top, top + SQUARE - 1) or x in (left, left + SQUARE - 1)
                pixels[y][x] = OUTLINE if frame else colour
    for left, top, direction in ARROWS:
        for along, across in arrow_cells():
            if direction == "right":
                x, y = left + along, top + across
            elif direction == "left":
                x, y = left + ARROW_LENGTH - 1 - along, top + across
            else:  # down
                x, y = left + across, top + along
            pixels[y][x] = ARROW
    return pixels


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def encode(pixels):
    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 3, 0, 0, 0)  # 8-bit indexed, no interlace
    palette = b"".join(bytes(rgb) for rgb in PALETTE)
    raw = b"".join(b"\x00" + bytes(row) for row in pixels)  # filter type 0 on every row
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"PLTE", palette)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    output = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "prepare.png")
    with open(output, "wb") as f:
        f.write(encode(draw()))


if __name__ == "__main__":
    main()
