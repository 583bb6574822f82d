#!/usr/bin/env python3
"""Draws the application icon and writes it as mainicon.ico.

One 32 x 32 image, 32 bits per pixel (BGRA) with a 1-bit AND mask: a small
monitor whose screen shows a grid of test colours with one dead cell.
Run it after changing the artwork and commit the regenerated .ico.
"""
import os
import struct
import sys

SIZE = 32

BEZEL = (0x2B, 0x2F, 0x36)
BEZEL_EDGE = (0x55, 0x5C, 0x66)
GRID = (0x10, 0x12, 0x16)
STAND = (0x6E, 0x75, 0x80)
STAND_DARK = (0x4A, 0x50, 0x59)
DEAD = (0x00, 0x00, 0x00)
CELL_COLOURS = [
    (0xFF, 0xFF, 0xFF), (0xFF, 0x30, 0x30), (0x30, 0xD0, 0x30), (0x30, 0x60, 0xFF),
    (0x20, 0xE0, 0xE0), (0xE0, 0x30, 0xE0), (0xFF, 0xE0, 0x20),
]


def draw():
    """Returns rows top to bottom of (r, g, b, a) tuples."""
    px = [[(0, 0, 0, 0)] * SIZE for _ in range(SIZE)]

    def fill(x0, y0, x1, y1, rgb):  # inclusive bounds
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                px[y][x] = rgb + (255,)

    # Bezel with a lighter rim and clipped corners.
    fill(1, 3, 30, 23, BEZEL_EDGE)
    fill(2, 4, 29, 22, BEZEL)
    for x, y in ((1, 3), (30, 3), (1, 23), (30, 23)):
        px[y][x] = (0, 0, 0, 0)
    # Screen: 6 x 4 cells of 3 x 3 pixels on a 1-pixel grid.
    fill(3, 5, 27, 21, GRID)
    for row in range(4):
        for col in range(6):
            x0, y0 = 4 + col * 4, 6 + row * 4
            colour = DEAD if (col, row) == (4, 1) else CELL_COLOURS[(col + 2 * row) % len(CELL_COLOURS)]
            fill(x0, y0, x0 + 2, y0 + 2, colour)
    # Neck and foot.
    fill(13, 24, 18, 26, STAND_DARK)
    fill(8, 27, 23, 28, STAND)
    px[27][8] = px[27][23] = (0, 0, 0, 0)
    return px


def ico_bytes(px):
    xor = bytearray()
    mask = bytearray()
    for row in reversed(px):  # DIBs are stored bottom-up
        for r, g, b, a in row:
            xor += bytes((b, g, r, a))
        bits = 0
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits |= 1 << (31 - x)
        mask += struct.pack(">I", bits)  # 32 pixels = one 4-byte row, MSB first
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0,
                         len(xor) + len(mask), 0, 0, 0, 0)
    image = header + bytes(xor) + bytes(mask)
    icondir = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(image), 6 + 16)
    return icondir + entry + image


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "mainicon.ico")
    with open(out, "wb") as f:
        f.write(ico_bytes(draw()))


if __name__ == "__main__":
    main()
