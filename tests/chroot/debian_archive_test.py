#!/usr/bin/env python3
"""scripts/debian_archive.py find: the archive apt would use, from apt source files written
into a temporary /etc, one case per layout seen on Debian machines and cloud images."""
import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                      "debian_archive.py")
BOOKWORM = 'PRETTY_NAME="Debian GNU/Linux 12 (bookworm)"\nVERSION_CODENAME=bookworm\n'
SECURITY_822 = """\
Types: deb
URIs: http://security.example/debian-security
Suites: bookworm-security
Components: main
"""

# (name, {path under etc: text}, expected URI or None); "@" in a text stands for etc itself.
CASES = [
    ("deb822, the code name beside its -updates suite, after the security archive",
     {"apt/sources.list.d/debian.sources": SECURITY_822 + """
Types: deb
# a comment inside a stanza
URIs: http://main.example/debian/
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
"""}, "http://main.example/debian"),
    ("one-line, options in brackets with and without spaces",
     {"apt/sources.list": """\
deb-src http://src.example/debian bookworm main
deb [arch=amd64 signed-by=/k.gpg] http://a.example/debian bookworm-backports main
deb [ arch=amd64 ] http://b.example/debian bookworm main # the main one
"""}, "http://b.example/debian"),
    ("a suite name, not the code name",
     {"apt/sources.list": "deb https://c.example/debian stable main\n"}, "https://c.example/debian"),
    ("no code name in os-release: release names still count",
     {"os-release": "PRETTY_NAME=x\n", "apt/sources.list": "deb http://d.example/debian sid main\n"},
     "http://d.example/debian"),
    ("another code name is another archive's business",
     {"apt/sources.list": "deb http://e.example/ubuntu jammy main\n"}, None),
    ("only -updates, -security and -backports",
     {"apt/sources.list": "deb http://f.example/debian bookworm-updates main\n",
      "apt/sources.list.d/security.sources": SECURITY_822}, None),
    ("a disabled stanza, deb-src, a multi-line URIs field, lowercase field names",
     {"apt/sources.list.d/debian.sources": """\
Types: deb
Enabled: no
URIs: http://off.example/debian
Suites: bookworm

Types: deb-src
URIs: http://src.example/debian
Suites: bookworm

types: deb
uris:
 cdrom:[Debian]/
 http://g.example/debian
suites: bookworm
"""}, "http://g.example/debian"),
    ("mirror+file: a cloud image's list, with a comment and tab-separated metadata",
     {"apt/mirrors/debian.list": "# mirrors\nhttps://h.example/debian\tpriority:1\nhttp://x.example/\n",
      "apt/sources.list.d/debian.sources": """\
Types: deb
URIs: mirror+file://@/apt/mirrors/debian.list
Suites: bookworm bookworm-updates
"""}, "https://h.example/debian"),
    ("mirror+file: a list that is missing gives way to the next source",
     {"apt/sources.list": "deb mirror+file:@/apt/mirrors/gone.list bookworm main\n"
                          "deb http://i.example/debian bookworm main\n"}, "http://i.example/debian"),
    ("sources.list first, then the parts by name; other file names are not read",
     {"apt/sources.list": "# nothing here\n",
      "apt/sources.list.d/b.list": "deb http://second.example/debian bookworm main\n",
      "apt/sources.list.d/a.list": "deb http://first.example/debian bookworm main\n",
      "apt/sources.list.d/0.list.disabled": "deb http://off.example/debian bookworm main\n"},
     "http://first.example/debian"),
    ("schemes debootstrap cannot use",
     {"apt/sources.list": "deb tor+http://t.example/debian bookworm main\n"
                          "deb cdrom:[Debian]/ bookworm main\n"}, None),
    ("no sources at all", {}, None),
]


def write_tree(etc, files):
    files = dict({"os-release": BOOKWORM}, **files)
    for path, text in files.items():
        full = os.path.join(etc, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(textwrap.dedent(text).replace("@", etc))


class FindTest(unittest.TestCase):
    def test_cases(self):
        for name, files, expected in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as etc:
                write_tree(etc, files)
                run = subprocess.run([sys.executable, SCRIPT, "find", "--etc", etc],
                                     capture_output=True, text=True, timeout=30)
                if expected is None:
                    self.assertEqual((1, "", ""), (run.returncode, run.stdout, run.stderr))
                else:
                    self.assertEqual((0, expected + "\n"), (run.returncode, run.stdout), run.stderr)


class CheckTest(unittest.TestCase):
    def test_file_archive(self):
        with tempfile.TemporaryDirectory() as mirror:
            os.makedirs(os.path.join(mirror, "dists", "trixie"))
            open(os.path.join(mirror, "dists", "trixie", "Release"), "w").close()
            ok = subprocess.run([sys.executable, SCRIPT, "check", "file://" + mirror, "trixie"],
                                capture_output=True, text=True, timeout=30)
            self.assertEqual((0, ""), (ok.returncode, ok.stdout))
            missing = subprocess.run([sys.executable, SCRIPT, "check", "file://" + mirror, "forky"],
                                     capture_output=True, text=True, timeout=30)
            self.assertEqual(1, missing.returncode)
            self.assertEqual(1, missing.stdout.count("\n"), missing.stdout)
            self.assertIn("/dists/forky/Release: ", missing.stdout)


if __name__ == "__main__":
    unittest.main()
