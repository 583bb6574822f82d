#!/usr/bin/env python3
"""Points a PE32 image's load-config directory at its load configuration:
    pe_load_config.py EXE

GNU ld 2.40 links the program's IMAGE_LOAD_CONFIG_DIRECTORY32 (src/load_config.cpp) into
.rdata but leaves data directory 10 empty, so Windows never reads it. This finds that object
by its contents (Size 0x48, DependentLoadFlags 0x800, every other field 0), sets directory 10
to its RVA and size, and recomputes the header checksum when the linker wrote one. The same
input gives the same bytes; a file already done is left as it is.
"""
import struct
import sys

LOAD_CONFIG_SIZE = 0x48
DEPENDENT_LOAD_FLAGS = 0x800  # LOAD_LIBRARY_SEARCH_SYSTEM32
LOAD_CONFIG_ENTRY = 10
# The whole object: Size, then zeros with DependentLoadFlags at offset 0x36.
EXPECTED = bytearray(LOAD_CONFIG_SIZE)
struct.pack_into("<I", EXPECTED, 0, LOAD_CONFIG_SIZE)
struct.pack_into("<H", EXPECTED, 0x36, DEPENDENT_LOAD_FLAGS)
EXPECTED = bytes(EXPECTED)


def fail(message):
    sys.exit("pe_load_config.py: " + message)


def checksum(image, checksum_at):
    """The PE header checksum: the file's 16-bit words summed with end-around carry, the
    checksum field itself counted as zero, plus the file's length."""
    data = bytearray(image)
    data[checksum_at:checksum_at + 4] = bytes(4)
    if len(data) % 2:
        data.append(0)
    total = sum(struct.unpack("<%dH" % (len(data) // 2), data))
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return (total + len(image)) & 0xFFFFFFFF


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: pe_load_config.py EXE")
    path = sys.argv[1]
    with open(path, "rb") as f:
        image = bytearray(f.read())

    if image[:2] != b"MZ":
        fail("%s: not an MZ file" % path)
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    if image[pe:pe + 4] != b"PE\0\0":
        fail("%s: no PE signature" % path)
    sections, optional_size = struct.unpack_from("<H12xH", image, pe + 6)
    optional = pe + 24
    if struct.unpack_from("<H", image, optional)[0] != 0x10B:
        fail("%s: not a PE32 image" % path)
    checksum_at = optional + 64
    directories = struct.unpack_from("<I", image, optional + 92)[0]
    if directories <= LOAD_CONFIG_ENTRY:
        fail("%s: only %d data directories" % (path, directories))
    entry_at = optional + 96 + 8 * LOAD_CONFIG_ENTRY

    found = []
    table = optional + optional_size
    for i in range(sections):
        name, virtual_size, rva, raw_size, raw_at = struct.unpack_from("<8sIIII", image, table + 40 * i)
        data = bytes(image[raw_at:raw_at + min(virtual_size, raw_size)])
        at = data.find(EXPECTED)
        while at >= 0:
            if at % 4 == 0:
                found.append((name.rstrip(b"\0").decode("ascii", "replace"), rva + at))
            at = data.find(EXPECTED, at + 1)
    if len(found) != 1:
        fail("%s: %d load configurations found, expected one: %s" % (path, len(found), found))
    section, rva = found[0]

    # Newer linkers point the directory at _load_config_used themselves.
    current = struct.unpack_from("<II", image, entry_at)
    if current[0] not in (0, rva):
        fail("%s: directory %d already points at %#x (%d bytes), not at the object in %s at %#x"
             % (path, LOAD_CONFIG_ENTRY, current[0], current[1], section, rva))
    struct.pack_into("<II", image, entry_at, rva, LOAD_CONFIG_SIZE)
    if struct.unpack_from("<I", image, checksum_at)[0] != 0:
        struct.pack_into("<I", image, checksum_at, checksum(image, checksum_at))

    with open(path, "rb") as f:
        unchanged = f.read() == image
    if not unchanged:
        with open(path, "wb") as f:
            f.write(image)
    print("%s: load configuration at %#x in %s, DependentLoadFlags %#x%s"
          % (path, rva, section, DEPENDENT_LOAD_FLAGS, " (already set)" if unchanged else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
