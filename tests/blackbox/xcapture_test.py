#!/usr/bin/env python3
"""scripts/xcapture.py reads every layout of xwd dump the tests meet to the same pixels: Xvfb's
32 bits a pixel, the packed 24 that xwd writes for Wine on Xorg (both on the sliced fast path),
and layouts that take the per-pixel path. Runs natively: python3 xcapture_test.py"""
import os
import struct
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                                "scripts"))
import xcapture  # noqa: E402

# Three pixels a row, two rows, every channel different, with a padded line.
PIXELS = [[(0x12, 0x34, 0x56), (0xFF, 0x00, 0x80), (0x01, 0x02, 0x03)],
          [(0x00, 0x00, 0x00), (0xFF, 0xFF, 0xFF), (0xA0, 0xB0, 0xC0)]]
RGB_MASKS = (0xFF0000, 0xFF00, 0xFF)


def xwd(bits_per_pixel, byte_order, masks, encode, ncolors=0, pad=4):
    """A dump of PIXELS in one layout; `encode` turns (r, g, b) into the pixel's value."""
    width, height = len(PIXELS[0]), len(PIXELS)
    step = bits_per_pixel // 8
    bytes_per_line = width * step + pad
    name = b"xwdump\0"
    header = struct.pack(">25I", 100 + len(name), 7, 2, 24, width, height, 0, byte_order, 32, byte_order,
                         32, bits_per_pixel, bytes_per_line, 4, *masks, 8, 256, ncolors,
                         width, height, 0, 0, 0)
    rows = b""
    for row in PIXELS:
        line = b"".join(encode(*p).to_bytes(step, "little" if byte_order == 0 else "big") for p in row)
        rows += line + b"\xEE" * pad
    return header + name + b"\0" * (12 * ncolors) + rows


def rgb24(r, g, b):
    return r << 16 | g << 8 | b


def rgb565(r, g, b):
    return (r >> 3) << 11 | (g >> 2) << 5 | b >> 3


def widened565(r, g, b):
    """What 5 and 6 bits of a channel read back as, scaled to 0..255."""
    return ((r >> 3) * 255 // 31, (g >> 2) * 255 // 63, (b >> 3) * 255 // 31)


class ReadXwd(unittest.TestCase):
    def test_each_layout_reads_to_the_same_pixels(self):
        exact = [list(row) for row in PIXELS]
        cases = [
            ("32 bpp, little-endian (Xvfb)", xwd(32, 0, RGB_MASKS, rgb24), exact),
            ("24 bpp packed, little-endian (Wine on Xorg)", xwd(24, 0, RGB_MASKS, rgb24), exact),
            ("24 bpp packed, with a colour map", xwd(24, 0, RGB_MASKS, rgb24, ncolors=2), exact),
            ("32 bpp, big-endian", xwd(32, 1, RGB_MASKS, rgb24), exact),
            ("32 bpp, blue and red swapped", xwd(32, 0, (0xFF, 0xFF00, 0xFF0000),
                                                 lambda r, g, b: b << 16 | g << 8 | r), exact),
            ("16 bpp, 5-6-5", xwd(16, 0, (0xF800, 0x07E0, 0x001F), rgb565),
             [[widened565(*p) for p in row] for row in PIXELS]),
        ]
        for what, data, expected in cases:
            with self.subTest(what):
                image = xcapture.read_xwd(data)
                self.assertEqual((image.width, image.height), (3, 2))
                seen = [[image.pixel(x, y) for x in range(3)] for y in range(2)]
                self.assertEqual(seen, expected)

    def test_refuses_what_it_cannot_read(self):
        good = xwd(32, 0, RGB_MASKS, rgb24)
        cases = [
            ("truncated", good[:-10], "truncated"),
            ("8 bpp", xwd(8, 0, (0xE0, 0x1C, 0x03), lambda r, g, b: 0), "8 bpp"),
            ("an XY pixmap", good[:8] + struct.pack(">I", 1) + good[12:], "format 1"),
        ]
        for what, data, message in cases:
            with self.subTest(what):
                with self.assertRaisesRegex(ValueError, message):
                    xcapture.read_xwd(data)


if __name__ == "__main__":
    unittest.main()
