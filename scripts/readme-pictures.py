#!/usr/bin/env python3
"""The README's pictures and the captures they come from (a run of the Windows tests at 1920 x 1080):
    readme-pictures.py check OUT [--since EPOCH]   fails, naming scripts/update-screenshots.sh, when a
                                                  picture's pixels differ from its fresh capture
    readme-pictures.py copy OUT                    copies the captures over the pictures
OUT is the runner's output folder (the captures are in OUT/captures). --since: a capture older than
that (seconds since the epoch) is not fresh, as when its test failed before it took one.
Needs only Python 3's standard library.
"""
import argparse
import os
import shutil
import struct
import sys
import zlib

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# picture in the repository <- capture, and the entry that takes it
PICTURES = [
    ("docs/dialog.png", "dialog.png", "weblink_test"),
    ("docs/instructions.png", "instructions-screen.png", "panel_test"),
]


class PngError(Exception):
    pass


def pixels(path):
    """(width, height, rows of RGBA bytes) of an 8-bit RGB or RGBA PNG without interlacing."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise PngError("%s is not a PNG" % path)
    pos, header, idat = 8, None, []
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat.append(body)
        elif kind == b"IEND":
            break
    if not header:
        raise PngError("%s has no header" % path)
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise PngError("%s: only 8-bit RGB or RGBA without interlacing is read here" % path)
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(b"".join(idat))
    stride = width * channels
    rows, prior = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, row = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            a = row[i - channels] if i >= channels else 0
            b = prior[i]
            c = prior[i - channels] if i >= channels else 0
            if kind == 1:
                row[i] = (row[i] + a) & 255
            elif kind == 2:
                row[i] = (row[i] + b) & 255
            elif kind == 3:
                row[i] = (row[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
            elif kind != 0:
                raise PngError("%s: unknown filter %d in row %d" % (path, kind, y))
        prior = row
        if channels == 3:
            rgba = bytearray(width * 4)
            rgba[0::4], rgba[1::4], rgba[2::4] = row[0::3], row[1::3], row[2::3]
            rgba[3::4] = b"\xff" * width
            row = rgba
        rows.append(bytes(row))
    return width, height, rows


def differing_pixels(a, b):
    """How many pixels differ between two images of one size; None when the sizes differ."""
    (wa, ha, ra), (wb, hb, rb) = a, b
    if (wa, ha) != (wb, hb):
        return None
    count = 0
    for row_a, row_b in zip(ra, rb):
        if row_a != row_b:
            count += sum(row_a[i:i + 4] != row_b[i:i + 4] for i in range(0, len(row_a), 4))
    return count


def check(out, since):
    problems = []
    for picture, capture, entry in PICTURES:
        fresh = os.path.join(out, "captures", capture)
        if not os.path.isfile(fresh) or (since is not None and os.path.getmtime(fresh) < since):
            problems.append("%s: no fresh capture %s (the entry %s takes it)" % (picture, fresh, entry))
            continue
        try:
            old, new = pixels(os.path.join(REPO, picture)), pixels(fresh)
        except (OSError, PngError, zlib.error) as e:
            problems.append("%s: %s" % (picture, e))
            continue
        count = differing_pixels(old, new)
        if count is None:
            problems.append("%s is %dx%d, the fresh capture %s %dx%d"
                            % (picture, old[0], old[1], fresh, new[0], new[1]))
        elif count:
            problems.append("%s differs from the fresh capture %s in %d pixels" % (picture, fresh, count))
    for p in problems:
        print("readme-pictures: %s" % p, file=sys.stderr)
    if problems:
        print("readme-pictures: the README's pictures are stale: scripts/update-screenshots.sh takes them "
              "anew", file=sys.stderr)
        return 1
    print("readme-pictures: %s match their fresh captures" % " and ".join(p for p, _, _ in PICTURES))
    return 0


def copy(out):
    for picture, capture, _ in PICTURES:
        shutil.copyfile(os.path.join(out, "captures", capture), os.path.join(REPO, picture))
    print("readme-pictures: %s refreshed" % " and ".join(p for p, _, _ in PICTURES))
    return 0


def main(argv):
    parser = argparse.ArgumentParser(description="The README's pictures against their fresh captures.")
    parser.add_argument("action", choices=("check", "copy"))
    parser.add_argument("out", help="the runner's output folder")
    parser.add_argument("--since", type=float, help="a capture older than this (epoch seconds) is not fresh")
    opts = parser.parse_args(argv)
    return check(opts.out, opts.since) if opts.action == "check" else copy(opts.out)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
