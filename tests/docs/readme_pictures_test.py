#!/usr/bin/env python3
"""scripts/readme-pictures.py in a scratch copy of the repository: a README picture passes when its
pixels are the fresh capture's, however either PNG is encoded, and fails, naming
scripts/update-screenshots.sh, when a pixel or the size differs or when no capture was taken anew."""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

REPO = os.path.realpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
SCRIPT = os.path.join("scripts", "readme-pictures.py")
PICTURES = {"docs/dialog.png": "dialog.png", "docs/instructions.png": "instructions-screen.png"}


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else b if pb <= pc else c


def png(rows, alpha=False, filter_type=0):
    """An 8-bit PNG of rows of (r, g, b) pixels, every row with one filter (0 to 4)."""
    channels = 4 if alpha else 3
    raw, prior = b"", bytes(len(rows[0]) * channels)
    for pixels in rows:
        row = bytes(v for p in pixels for v in (p + (255,) if alpha else p))
        out = bytearray()
        for i, x in enumerate(row):
            a = row[i - channels] if i >= channels else 0
            b, c = prior[i], prior[i - channels] if i >= channels else 0
            predictor = (0, a, b, (a + b) // 2, paeth(a, b, c))[filter_type]
            out.append((x - predictor) & 255)
        raw += bytes([filter_type]) + bytes(out)
        prior = row
    header = struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, 6 if alpha else 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw)) + \
        chunk(b"IEND", b"")


# A small picture whose neighbouring pixels differ, so that every filter has work to do.
ROWS = [[((x * 37 + y * 11) % 256, (x * 5 + 200) % 256, (y * 90 + x) % 256) for x in range(7)] for y in range(5)]


def changed(rows, x, y):
    rows = [list(r) for r in rows]
    r, g, b = rows[y][x]
    rows[y][x] = (r, g, b ^ 1)
    return rows


class ReadmePicturesTest(unittest.TestCase):
    def setUp(self):
        self.repo = tempfile.mkdtemp(prefix="pv-readme-pictures-test-")
        os.makedirs(os.path.join(self.repo, "scripts"))
        os.makedirs(os.path.join(self.repo, "docs"))
        shutil.copy2(os.path.join(REPO, SCRIPT), os.path.join(self.repo, "scripts"))
        self.out = os.path.join(self.repo, "out")
        os.makedirs(os.path.join(self.out, "captures"))

    def tearDown(self):
        shutil.rmtree(self.repo, ignore_errors=True)

    def write(self, path, data):
        with open(path, "wb") as f:
            f.write(data)

    def check(self, *args):
        return subprocess.run([sys.executable, os.path.join(self.repo, SCRIPT), "check", self.out] + list(args),
                              capture_output=True, text=True, timeout=60)

    def test_pictures_pass_as_long_as_their_pixels_are_the_fresh_captures(self):
        cases = [  # (what, the picture, the fresh capture of the dialog, what the check says)
            ("the same file", png(ROWS), png(ROWS), None),
            ("other filters and alpha, the same pixels", png(ROWS, filter_type=4),
             png(ROWS, alpha=True, filter_type=1), None),
            ("the same pixels under the up and average filters", png(ROWS, filter_type=2),
             png(ROWS, filter_type=3), None),
            ("one pixel differs", png(ROWS), png(changed(ROWS, 6, 4), filter_type=4),
             "docs/dialog.png differs from the fresh capture %s in 1 pixels"),
            ("another size", png(ROWS), png(ROWS[:4]), "docs/dialog.png is 7x5, the fresh capture %s 7x4"),
        ]
        for what, picture, capture, problem in cases:
            with self.subTest(what):
                for doc, name in PICTURES.items():
                    self.write(os.path.join(self.repo, doc), picture)
                    self.write(os.path.join(self.out, "captures", name), picture)
                fresh = os.path.join(self.out, "captures", "dialog.png")
                self.write(fresh, capture)
                run = self.check()
                if problem is None:
                    self.assertEqual(0, run.returncode, run.stderr)
                else:
                    self.assertEqual(1, run.returncode, run.stdout)
                    self.assertIn("readme-pictures: " + problem % fresh + "\n", run.stderr)
                    self.assertIn("scripts/update-screenshots.sh", run.stderr.splitlines()[-1])

    def test_a_capture_not_taken_anew_fails(self):
        for doc, name in PICTURES.items():
            self.write(os.path.join(self.repo, doc), png(ROWS))
            self.write(os.path.join(self.out, "captures", name), png(ROWS))
        old = os.path.join(self.out, "captures", "instructions-screen.png")
        os.utime(old, (1000, 1000))
        self.assertEqual(0, self.check().returncode)
        for what, args in (("older than the run", ["--since", "2000"]), ("missing", [])):
            with self.subTest(what):
                if what == "missing":
                    os.remove(old)
                run = self.check(*args)
                self.assertEqual(1, run.returncode)
                self.assertIn("docs/instructions.png: no fresh capture %s (the entry panel_test takes it)" % old,
                              run.stderr)


if __name__ == "__main__":
    unittest.main()
