#!/usr/bin/env python3
"""Checks pixelvista.exe's PE headers and imports with objdump:
pe_headers_test.py OBJDUMP EXE

A 32-bit GUI program for Intel 80386 with ASLR and DEP, linked statically, so that it
imports Windows' own DLLs (and MinGW's msvcrt) only.
"""
import re
import subprocess
import sys

ALLOWED_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "shell32.dll", "comctl32.dll", "msvcrt.dll"}


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: pe_headers_test.py OBJDUMP EXE")
    objdump, exe = sys.argv[1:]
    dump = subprocess.run([objdump, "-p", exe], check=True, stdout=subprocess.PIPE,
                          universal_newlines=True).stdout

    failures = []

    def expect(condition, what):
        if not condition:
            failures.append(what)

    expect(re.search(r"file format pei-i386\b", dump), "object format is pei-i386 (PE32, Intel 80386)")
    expect(re.search(r"^Magic\s+010b\s+\(PE32\)", dump, re.M), "optional header magic 010b (PE32)")
    expect(re.search(r"^Subsystem\s+00000002\s+\(Windows GUI\)", dump, re.M), "subsystem Windows GUI")
    flags = re.search(r"^DllCharacteristics\s+[0-9a-f]+\n((?:[ \t]+\S.*\n)*)", dump, re.M)
    flag_names = set(flags.group(1).split()) if flags else set()
    for flag in ("DYNAMIC_BASE", "NX_COMPAT"):
        expect(flag in flag_names, "DllCharacteristics has %s (got %s)" % (flag, sorted(flag_names)))

    dlls = re.findall(r"^\s*DLL Name: (\S+)", dump, re.M)
    print("imports: " + ", ".join(dlls))
    expect(dlls, "the import table lists DLLs")
    for dll in dlls:
        expect(dll.lower() in ALLOWED_DLLS, "import %s is one of Windows' own DLLs" % dll)

    for failure in failures:
        print("FAILED: " + failure)
    print("%s: %d check(s) failed" % (exe, len(failures)) if failures else "%s: all checks passed" % exe)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
