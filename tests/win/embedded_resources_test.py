#!/usr/bin/env python3
"""The test programs that drive the real form carry the program's resources: each must hold
exactly pixelvista.exe's, byte for byte, so that none tests a form (or picture, icon, manifest,
version) that is no longer the source's.

    embedded_resources_test.py PIXELVISTA.EXE TEST_PROGRAM.EXE...

Reads each file's resource tree as the loader does. Exits 1 naming every program whose resources
differ, and how.
"""
import os
import struct
import sys

RESOURCE_TYPES = {3: "ICON", 10: "RCDATA", 14: "GROUP_ICON", 16: "VERSION", 24: "MANIFEST"}
# Without these pixelvista.exe is not the program, and a comparison with it would prove nothing.
EXPECTED = {("RCDATA", "MAINFORM"), ("RCDATA", "PREPARE_PNG"), ("GROUP_ICON", "MAINICON"),
            ("VERSION", "1"), ("MANIFEST", "1")}


class NotAProgram(Exception):
    pass


def resources(image):
    """{(type, name, language): bytes} of a PE image."""
    try:
        if image[:2] != b"MZ":
            raise NotAProgram("no MZ header")
        pe = struct.unpack_from("<I", image, 0x3C)[0]
        if image[pe:pe + 4] != b"PE\0\0":
            raise NotAProgram("no PE header")
        sections, optional_size = struct.unpack_from("<H12xH", image, pe + 6)
        optional = pe + 24
        magic = struct.unpack_from("<H", image, optional)[0]
        directories = optional + (96 if magic == 0x10B else 112)
        rsrc_rva, rsrc_size = struct.unpack_from("<II", image, directories + 8 * 2)
        table = []
        for i in range(sections):
            _, vsize, rva, raw_size, raw_at = struct.unpack_from("<8sIIII", image, optional + optional_size + 40 * i)
            table.append((rva, max(vsize, raw_size), raw_at))
    except struct.error:
        raise NotAProgram("cut short in its headers")

    def at(rva):
        for start, size, raw_at in table:
            if start <= rva < start + size:
                return raw_at + rva - start
        raise NotAProgram("RVA %#x lies in no section" % rva)

    if not rsrc_rva:
        return {}
    base = at(rsrc_rva)

    def name(value):
        if not value & 0x80000000:
            return value
        offset = base + (value & 0x7FFFFFFF)
        length = struct.unpack_from("<H", image, offset)[0]
        return image[offset + 2:offset + 2 + 2 * length].decode("utf-16-le")

    def entries(offset):
        named, ids = struct.unpack_from("<12xHH", image, base + offset)
        for i in range(named + ids):
            key, target = struct.unpack_from("<II", image, base + offset + 16 + 8 * i)
            yield name(key), target

    found = {}
    try:
        for kind, types in entries(0):
            for res_name, names in entries(types & 0x7FFFFFFF):
                for language, leaf in entries(names & 0x7FFFFFFF):
                    data_rva, size = struct.unpack_from("<II", image, base + leaf)
                    start = at(data_rva)
                    found[(RESOURCE_TYPES.get(kind, kind), res_name, language)] = image[start:start + size]
    except struct.error:
        raise NotAProgram("its resource tree is cut short")
    return found


def key_text(key):
    kind, res_name, language = key
    return "%s %s (language %s)" % (kind, res_name, language)


def differences(expected, got):
    """What is wrong with got beside expected, one line each."""
    lines = []
    for key in sorted(set(expected) | set(got), key=str):
        if key not in got:
            lines.append("lacks %s" % key_text(key))
        elif key not in expected:
            lines.append("holds %s, which pixelvista.exe has not" % key_text(key))
        elif got[key] != expected[key]:
            first = next((i for i, (a, b) in enumerate(zip(expected[key], got[key])) if a != b),
                         min(len(expected[key]), len(got[key])))
            lines.append("%s differs: %d bytes against %d, first at byte %d"
                         % (key_text(key), len(got[key]), len(expected[key]), first))
    return lines


def read(path):
    with open(path, "rb") as f:
        return resources(f.read())


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    program, tests = argv[0], argv[1:]
    expected = read(program)
    kinds = {(k[0], str(k[1])) for k in expected}
    if not EXPECTED <= kinds:
        print("FAIL %s: lacks %s" % (program, ", ".join(sorted(" ".join(k) for k in EXPECTED - kinds))))
        return 1
    # The comparison itself must catch a single changed byte of the form.
    form = next(k for k in expected if k[:2] == ("RCDATA", "MAINFORM"))
    altered = dict(expected)
    altered[form] = bytes([expected[form][0] ^ 1]) + expected[form][1:]
    if not differences(expected, altered):
        print("FAIL the comparison misses a changed byte of the form")
        return 1
    failed = 0
    for path in tests:
        name = os.path.basename(path)
        try:
            problems = differences(expected, read(path))
        except (OSError, NotAProgram) as e:
            problems = ["cannot be read: %s" % e]
        if problems:
            failed += 1
            print("FAIL %s: its resources are not pixelvista.exe's (a stale build?)" % name)
            for line in problems:
                print("  " + line)
        else:
            print("ok   %s: %d resources, each pixelvista.exe's" % (name, len(expected)))
    print("%d of %d test programs hold pixelvista.exe's resources" % (len(tests) - failed, len(tests)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
