"""Captures an X display with xwd and reads its pixels, with no imaging library.

    from xcapture import capture
    img = capture()               # root window of $DISPLAY
    r, g, b = img.pixel(10, 20)
    img.save_png("shot.png")
"""
import os
import struct
import subprocess
import zlib


class Image:
    """An RGB image: `rgb` holds 3 bytes per pixel, rows top to bottom."""

    def __init__(self, width, height, rgb):
        if len(rgb) != width * height * 3:
            raise ValueError("pixel data does not match %dx%d" % (width, height))
        self.width, self.height, self.rgb = width, height, bytes(rgb)

    def pixel(self, x, y):
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise IndexError("pixel (%d, %d) outside %dx%d" % (x, y, self.width, self.height))
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])

    def crop(self, x, y, width, height):
        # Clip to the image so callers can pass a window's rectangle as it is.
        x0, y0 = max(0, x), max(0, y)
        x1, y1 = min(self.width, x + width), min(self.height, y + height)
        if x1 <= x0 or y1 <= y0:
            return Image(0, 0, b"")
        rows = [self.rgb[(r * self.width + x0) * 3:(r * self.width + x1) * 3] for r in range(y0, y1)]
        return Image(x1 - x0, y1 - y0, b"".join(rows))

    def is_uniform(self):
        return len(self.rgb) < 6 or self.rgb == self.rgb[:3] * (self.width * self.height)

    def save_png(self, path):
        write_png(path, self.width, self.height, self.rgb)


def write_png(path, width, height, rgb):
    """Writes 8-bit RGB as a PNG: filter 0 on every row, zlib-compressed."""
    stride = width * 3
    raw = b"".join(b"\x00" + rgb[y * stride:(y + 1) * stride] for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    png = (b"\x89PNG\r\n\x1a\n"
           + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(raw, 6))
           + chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(png)


def _channel(value, mask):
    """Scales the masked bits of `value` to 0..255."""
    if not mask:
        return 0
    shift = (mask & -mask).bit_length() - 1
    top = mask >> shift
    return ((value & mask) >> shift) * 255 // top


def read_xwd(data):
    """Decodes an XWD dump of a TrueColor (ZPixmap) window."""
    fields = struct.unpack(">25I", data[:100])
    (header_size, version, pixmap_format, depth, width, height, _xoffset, byte_order,
     _unit, _bit_order, _pad, bits_per_pixel, bytes_per_line, _visual_class,
     red_mask, green_mask, blue_mask, _bits_per_rgb, _cmap_entries, ncolors) = fields[:20]
    if version != 7 or pixmap_format != 2:
        raise ValueError("unsupported XWD (version %d, format %d)" % (version, pixmap_format))
    if bits_per_pixel not in (16, 24, 32):
        raise ValueError("unsupported XWD depth %d bpp" % bits_per_pixel)
    offset = header_size + ncolors * 12
    pixels = data[offset:offset + bytes_per_line * height]
    if len(pixels) < bytes_per_line * height:
        raise ValueError("truncated XWD")
    out = bytearray(width * height * 3)
    # BGR or BGRX in memory: Xvfb's 32 bits a pixel, and the packed 24 that xwd writes when
    # windows of several visuals are on the screen (Wine's on Xorg). Slicing the channels
    # instead of looping keeps a 3200x1080 capture well under a second.
    fast = (bits_per_pixel in (24, 32) and byte_order == 0
            and (red_mask, green_mask, blue_mask) == (0xFF0000, 0xFF00, 0xFF))
    step = bits_per_pixel // 8
    order = "little" if byte_order == 0 else "big"
    for y in range(height):
        row = pixels[y * bytes_per_line:y * bytes_per_line + width * step]
        o = y * width * 3
        if fast:
            out[o:o + width * 3:3] = row[2::step]
            out[o + 1:o + width * 3:3] = row[1::step]
            out[o + 2:o + width * 3:3] = row[0::step]
            continue
        for x in range(width):
            v = int.from_bytes(row[x * step:(x + 1) * step], order)
            out[o + x * 3:o + x * 3 + 3] = bytes(
                (_channel(v, red_mask), _channel(v, green_mask), _channel(v, blue_mask)))
    del depth
    return Image(width, height, out)


def capture(display=None, window="root"):
    """Captures the root window (or an X window id) of `display` (default $DISPLAY)."""
    env = dict(os.environ)
    if display:
        env["DISPLAY"] = display
    target = ["-root"] if window == "root" else ["-id", str(window)]
    data = subprocess.run(["xwd", "-silent"] + target, env=env, check=True,
                          stdout=subprocess.PIPE, timeout=30).stdout
    return read_xwd(data)


def wait_painted(x, y, width, height, timeout=30.0, display=None):
    """Captures the area until it is no longer one flat colour and two captures in a row
    agree (the window has painted and settled). Returns the last capture of the area, or
    raises TimeoutError."""
    import time
    deadline = time.monotonic() + timeout
    previous = None
    while True:
        area = capture(display).crop(x, y, width, height)
        if not area.is_uniform() and previous is not None and area.rgb == previous.rgb:
            return area
        previous = None if area.is_uniform() else area
        if time.monotonic() >= deadline:
            raise TimeoutError("area %dx%d at (%d, %d) not painted within %.0f s"
                               % (width, height, x, y, timeout))


def _main(argv):
    import argparse
    parser = argparse.ArgumentParser(description="Capture the X display of $DISPLAY.")
    sub = parser.add_subparsers(dest="command", required=True)
    shot = sub.add_parser("screenshot", help="save the whole screen as PNG")
    shot.add_argument("out")
    wait = sub.add_parser("wait-painted", help="wait until an area is painted, save it as PNG")
    wait.add_argument("x", type=int)
    wait.add_argument("y", type=int)
    wait.add_argument("width", type=int)
    wait.add_argument("height", type=int)
    wait.add_argument("out")
    wait.add_argument("--timeout", type=float, default=30.0)
    args = parser.parse_args(argv)
    if args.command == "screenshot":
        capture().save_png(args.out)
    else:
        wait_painted(args.x, args.y, args.width, args.height, args.timeout).save_png(args.out)


if __name__ == "__main__":
    import sys
    _main(sys.argv[1:])
