#!/usr/bin/env python3
"""Draws the application icon and writes it as mainicon.ico.

A small monitor whose screen shows a grid of test colours with one dead cell, drawn for each size
Windows asks for: the 16 px small icon and the 32 px large icon at 100, 125, 150, 200, 250 and
300 % (16, 20, 24, 32, 40, 48, 64) and Explorer's large views (256). Up to 64 px every size is
its own pixel work on whole pixels, one-pixel lines and clipped corners in place of curves, as a
resampled image would be blurred; those are 32-bit BGRA with a 1-bit AND mask. The 256 px image
is drawn smooth, with anti-aliased corners, and stored as PNG, as Windows Vista and later store
that size.

The output depends only on this script and zlib's deflate (Debian's zlib makes the committed
file), so running it again must reproduce the committed file byte for byte; a unit test checks
that.

Usage: gen_icon.py [output]   (default: mainicon.ico next to this script)
"""
import os
import struct
import sys
import zlib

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
TRANSPARENT = (0, 0, 0, 0)


def cell_colour(col, row, cols):
    # Neighbours across and down differ by one and two places in the list, so no two
    # touching cells share a colour; the dead one sits second from the right in the second row.
    if (col, row) == (cols - 2, 1):
        return DEAD
    return CELL_COLOURS[(col + 2 * row) % len(CELL_COLOURS)]


# Each pixel size's layout, in whole pixels:
#   body      the monitor's outline (width, height); centred, an odd pixel left over goes right
#   bezel     its width from the outline to the screen, the 1-pixel light rim included
#   corner    pixels cut from the outline's corners, row by row from the corner: (2, 1) rounds
#   grid      columns, rows, cell size, line width (lines around and between the cells)
#   neck      width, height
#   foot      width, height, pixels cut from its top corners row by row
# Odd bodies carry odd necks and feet, so the stand sits exactly under the middle.
LAYOUTS = {
    16: dict(body=(15, 12), bezel=1, corner=(1,), grid=(4, 3, 2, 1), neck=(3, 1), foot=(9, 1, (1,))),
    20: dict(body=(19, 15), bezel=1, corner=(1,), grid=(4, 3, 3, 1), neck=(5, 2), foot=(11, 1, (1,))),
    24: dict(body=(23, 17), bezel=2, corner=(1,), grid=(6, 4, 2, 1), neck=(5, 2), foot=(13, 2, (1,))),
    32: dict(body=(29, 21), bezel=2, corner=(1,), grid=(6, 4, 3, 1), neck=(7, 3), foot=(17, 2, (1,))),
    40: dict(body=(37, 27), bezel=3, corner=(2, 1), grid=(6, 4, 4, 1), neck=(9, 4), foot=(21, 2, (1,))),
    48: dict(body=(45, 33), bezel=4, corner=(2, 1), grid=(6, 4, 5, 1), neck=(11, 4), foot=(25, 3, (2, 1))),
    64: dict(body=(61, 45), bezel=6, corner=(3, 1, 1), grid=(6, 4, 7, 1), neck=(13, 6), foot=(33, 4, (2, 1))),
}
SIZES = sorted(LAYOUTS) + [256]


def draw_pixels(size):
    """One pixel size from LAYOUTS; rows top to bottom of (r, g, b, a)."""
    lay = LAYOUTS[size]
    px = [[TRANSPARENT] * size for _ in range(size)]

    def cut_rect(x0, y0, w, h, top=(), bottom=()):
        # The pixels of a rectangle less top[i] pixels at each end of its row i from the top,
        # bottom[i] at each end of its row i from the bottom.
        inside = set()
        for i in range(h):
            inset = max(top[i] if i < len(top) else 0, bottom[h - 1 - i] if h - 1 - i < len(bottom) else 0)
            inside.update((x, y0 + i) for x in range(x0 + inset, x0 + w - inset))
        return inside

    def fill(pixels, rgb):
        for x, y in pixels:
            px[y][x] = rgb + (255,)

    w, h = lay["body"]
    neck_w, neck_h = lay["neck"]
    foot_w, foot_h, foot_cut = lay["foot"]
    cols, rows, cell, line = lay["grid"]
    bezel = lay["bezel"]
    x0 = (size - w) // 2
    y0 = (size - (h + neck_h + foot_h)) // 2
    assert w == 2 * bezel + cols * cell + (cols + 1) * line, (size, "grid does not fill the width")
    assert h == 2 * bezel + rows * cell + (rows + 1) * line, (size, "grid does not fill the height")
    assert w % 2 == neck_w % 2 == foot_w % 2, (size, "stand off the middle")

    body = cut_rect(x0, y0, w, h, lay["corner"], lay["corner"])
    fill(body, BEZEL_EDGE)
    # The rim is every pixel of the outline that touches the outside, diagonally too, so it
    # stays one pixel wide around the cut corners; the bezel's dark face fills the rest.
    fill({(x, y) for x, y in body
          if all((x + dx, y + dy) in body for dx in (-1, 0, 1) for dy in (-1, 0, 1))}, BEZEL)
    sx, sy = x0 + bezel, y0 + bezel
    fill(cut_rect(sx, sy, w - 2 * bezel, h - 2 * bezel), GRID)
    for row in range(rows):
        for col in range(cols):
            fill(cut_rect(sx + line + col * (cell + line), sy + line + row * (cell + line), cell, cell),
                 cell_colour(col, row, cols))
    fill(cut_rect(x0 + (w - neck_w) // 2, y0 + h, neck_w, neck_h), STAND_DARK)
    fill(cut_rect(x0 + (w - foot_w) // 2, y0 + h + neck_h, foot_w, foot_h, foot_cut), STAND)
    return px


# ---- 256 px: the same design in smooth shapes, anti-aliased edges and a light from above ----

SUB = 8  # samples per pixel along each axis where a shape's edge crosses a pixel
BIG = 256
BIG_BODY = (9, 23, 247, 193)          # left, top, right, bottom
BIG_RADIUS = 14
BIG_RIM = 5
BIG_BEZEL = 14
BIG_GRID = (6, 4, 28, 6)              # as in LAYOUTS
BIG_NECK = (106, 150, 22)             # left, right, height
BIG_FOOT = (60, 196, 18, 9)           # left, right, height, corner radius


def rounded_rect(left, top, right, bottom, radius):
    """The shape's bounds in pixels, and whether a point given in units of 1 / (2 * SUB) pixel
    lies in it (integers throughout, so every machine draws the same edges)."""
    k = 2 * SUB
    l, t, r, b, rad = left * k, top * k, right * k, bottom * k, radius * k

    def inside(sx, sy):
        if not (l <= sx <= r and t <= sy <= b):
            return False
        dx = max(l + rad - sx, 0, sx - (r - rad))
        dy = max(t + rad - sy, 0, sy - (b - rad))
        return dx * dx + dy * dy <= rad * rad

    return (left, top, right, bottom), inside


def coverage(shape, x, y):
    """Samples of pixel (x, y) inside the shape, out of SUB * SUB."""
    (left, top, right, bottom), inside = shape
    if x + 1 <= left or x >= right or y + 1 <= top or y >= bottom:
        return 0
    k = 2 * SUB
    corners = [(x * k + dx * k, y * k + dy * k) for dx in (0, 1) for dy in (0, 1)]
    if all(inside(cx, cy) for cx, cy in corners):  # the shapes are convex
        return SUB * SUB
    return sum(inside(x * k + 2 * i + 1, y * k + 2 * j + 1) for i in range(SUB) for j in range(SUB))


def shade(rgb, amount):
    """rgb lightened (amount > 0) or darkened, in steps of 1/256 towards white or black."""
    target = 255 if amount > 0 else 0
    return tuple(c + (target - c) * abs(amount) // 256 for c in rgb)


def draw_big():
    # Premultiplied colour and alpha as integers out of 255 * SUB * SUB, painted back to front.
    full = SUB * SUB
    canvas = [[[0, 0, 0, 0] for _ in range(BIG)] for _ in range(BIG)]

    def paint(shape, colour_at):
        (left, top, right, bottom), _ = shape
        for y in range(max(0, top - 1), min(BIG, bottom + 1)):
            for x in range(max(0, left - 1), min(BIG, right + 1)):
                cov = coverage(shape, x, y)
                if not cov:
                    continue
                rgb = colour_at(x, y)
                p = canvas[y][x]
                for i in range(3):
                    p[i] = rgb[i] * cov + p[i] * (full - cov) // full
                p[3] = 255 * cov + p[3] * (full - cov) // full

    left, top, right, bottom = BIG_BODY
    height = bottom - top

    # The stand first: the body's rounded corners overlap the neck's top.
    neck_l, neck_r, neck_h = BIG_NECK
    paint(rounded_rect(neck_l, bottom - BIG_RADIUS, neck_r, bottom + neck_h, 0),
          lambda x, y: shade(STAND_DARK, -40 * max(0, y - bottom) // neck_h))
    foot_l, foot_r, foot_h, foot_rad = BIG_FOOT
    foot_top = bottom + neck_h
    paint(rounded_rect(foot_l, foot_top, foot_r, foot_top + foot_h, foot_rad),
          lambda x, y: shade(STAND, 40 - 80 * (y - foot_top) // foot_h))
    # The rim and the bezel inside it, lit a little from above.
    paint(rounded_rect(left, top, right, bottom, BIG_RADIUS),
          lambda x, y: shade(BEZEL_EDGE, 48 - 96 * (y - top) // height))
    paint(rounded_rect(left + BIG_RIM, top + BIG_RIM, right - BIG_RIM, bottom - BIG_RIM,
                       BIG_RADIUS - BIG_RIM),
          lambda x, y: shade(BEZEL, 24 - 48 * (y - top) // height))
    cols, rows, cell, line = BIG_GRID
    sl, st, sr, sb = left + BIG_BEZEL, top + BIG_BEZEL, right - BIG_BEZEL, bottom - BIG_BEZEL
    assert sr - sl == cols * cell + (cols + 1) * line and sb - st == rows * cell + (rows + 1) * line
    paint(rounded_rect(sl, st, sr, sb, 3), lambda x, y: GRID)
    for row in range(rows):
        for col in range(cols):
            cl, ct = sl + line + col * (cell + line), st + line + row * (cell + line)
            colour = cell_colour(col, row, cols)
            paint(rounded_rect(cl, ct, cl + cell, ct + cell, 2), lambda x, y, c=colour: c)

    px = []
    for y in range(BIG):
        row = []
        for r, g, b, a in canvas[y]:
            alpha = (a + full // 2) // full
            if alpha == 0:
                row.append(TRANSPARENT)
            else:
                row.append(tuple(min(255, (c * 255 + a // 2) // a) for c in (r, g, b)) + (alpha,))
        px.append(row)
    return px


def bmp_entry(px):
    """A 32-bit icon image: BITMAPINFOHEADER, BGRA rows and the AND mask, both bottom-up."""
    size = len(px)
    xor = bytearray()
    mask = bytearray()
    stride = (size + 31) // 32 * 4
    for row in reversed(px):
        for r, g, b, a in row:
            xor += bytes((b, g, r, a))
        bits = 0
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits |= 1 << (stride * 8 - 1 - x)
        mask += bits.to_bytes(stride, "big")
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    return header + bytes(xor) + bytes(mask)


def png_entry(px):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    size = len(px)
    raw = bytearray()
    previous = bytes(size * 4)
    for row in px:
        line = bytes(c for p in row for c in p)
        # Filter "up": the flat areas and the vertical shading become runs of zeros.
        raw.append(2)
        raw += bytes((a - b) & 0xFF for a, b in zip(line, previous))
        previous = line
    ihdr = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA, not interlaced
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + chunk(b"IEND", b""))


def ico_bytes():
    images = [bmp_entry(draw_pixels(size)) for size in sorted(LAYOUTS)] + [png_entry(draw_big())]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, image in zip(SIZES, images):
        # 0 stands for 256 in the one-byte width and height.
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    return out + b"".join(images)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "mainicon.ico")
    with open(out, "wb") as f:
        f.write(ico_bytes())


if __name__ == "__main__":
    main()
