#!/usr/bin/env python3
"""Checks that a PE file's header checksum is the one its bytes give: pe_checksum.py FILE

Windows checks the field only for drivers and some system DLLs, but a tool that edits the file
after the link and forgets the checksum leaves it stale; so does a signer. Prints both values;
exits 1 when they differ, 2 when FILE is no PE file.
"""
import struct
import sys


def checksum_offset(data):
    if data[:2] != b"MZ" or len(data) < 0x40:
        raise ValueError("no MZ header")
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError("no PE signature")
    # the optional header follows the 4-byte signature and the 20-byte file header
    return pe + 4 + 20 + 64


def computed_checksum(data, offset):
    """The image help library's algorithm: 16-bit words summed with end-around carry,
    the checksum field itself left out, plus the file's length."""
    padded = data + b"\0" * (len(data) % 2)
    total = 0
    for (word,) in struct.iter_unpack("<H", padded):
        total += word
    for (word,) in struct.iter_unpack("<H", padded[offset:offset + 4]):
        total -= word
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return (total + len(data)) & 0xFFFFFFFF


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: pe_checksum.py FILE")
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    try:
        offset = checksum_offset(data)
    except ValueError as e:
        print("%s: %s" % (sys.argv[1], e))
        return 2
    stored = struct.unpack_from("<I", data, offset)[0]
    computed = computed_checksum(data, offset)
    print("%s: PE checksum %08x, computed %08x" % (sys.argv[1], stored, computed))
    return 0 if stored == computed else 1


if __name__ == "__main__":
    sys.exit(main())
