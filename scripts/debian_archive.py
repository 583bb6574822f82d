#!/usr/bin/env python3
"""The Debian archive for Wine 10's chroot (scripts/wine10.sh), found as apt finds its sources.

    debian_archive.py find [--etc DIR]   prints the URI of the host's main Debian archive
    debian_archive.py check URI SUITE    exits 0 when URI serves dists/SUITE/Release

find reads DIR/apt/sources.list, then DIR/apt/sources.list.d/*.list and *.sources in name order
(DIR defaults to /etc), one-line and deb822 style, and takes the first enabled "deb" source of a
main suite: the host's code name (DIR/os-release) or a release name such as stable. Its -updates,
-security and -backports suites, and other archives, are not the main archive. A mirror+file:
URI stands for the first mirror of its list. Exits 1, silently, when there is none.
check prints why not on its one line of output and exits 1.
"""
import argparse
import os
import re
import sys
import urllib.parse
import urllib.request

RELEASE_NAMES = {"stable", "oldstable", "oldoldstable", "testing", "unstable", "sid"}
# What debootstrap itself can download from.
SCHEMES = {"http", "https", "file"}
# apt skips files in sources.list.d with other characters in their names.
PART_NAME = re.compile(r"^[A-Za-z0-9_.-]+\.(list|sources)$")
CHECK_TIMEOUT_SECONDS = 20


def host_codename(etc):
    try:
        with open(os.path.join(etc, "os-release"), encoding="utf-8") as f:
            for line in f:
                key, _, value = line.strip().partition("=")
                if key == "VERSION_CODENAME":
                    return value.strip("\"'")
    except OSError:
        pass
    return ""


def source_files(etc):
    files = [os.path.join(etc, "apt", "sources.list")]
    parts = os.path.join(etc, "apt", "sources.list.d")
    try:
        files += [os.path.join(parts, n) for n in sorted(os.listdir(parts)) if PART_NAME.match(n)]
    except OSError:
        pass
    return [f for f in files if os.path.isfile(f)]


def one_line_sources(text):
    """(types, uris, suites) of each line "deb [options] URI SUITE COMPONENT..."."""
    for line in text.splitlines():
        words = line.split("#", 1)[0].split()
        if len(words) < 3:
            continue
        kind, rest = words[0], words[1:]
        if rest[0].startswith("["):
            while rest and not rest[0].endswith("]"):
                rest = rest[1:]
            rest = rest[1:]
        if len(rest) >= 2:
            yield [kind], [rest[0]], [rest[1]]


def deb822_sources(text):
    """(types, uris, suites) of each enabled stanza; stanzas end at blank lines, a field goes on
    over indented lines, and field names are case-insensitive."""
    stanzas, fields, key = [], {}, None
    for line in text.splitlines() + [""]:
        if line.startswith("#"):
            continue
        if not line.strip():
            if fields:
                stanzas.append(fields)
            fields, key = {}, None
        elif line[0] in " \t":
            if key:
                fields[key] += " " + line.strip()
        else:
            key, _, value = line.partition(":")
            key = key.strip().lower()
            fields[key] = value.strip()
    for f in stanzas:
        if f.get("enabled", "yes").lower() in ("no", "false"):
            continue
        yield f.get("types", "").split(), f.get("uris", "").split(), f.get("suites", "").split()


def first_mirror(list_uri):
    """The first entry of a mirror+file: list: one URI a line, with tab-separated metadata."""
    path = urllib.parse.urlparse(list_uri[len("mirror+"):]).path
    try:
        with open(path, encoding="utf-8") as f:
            for line in f:
                entry = line.split("#", 1)[0].split()
                if entry:
                    return entry[0]
    except OSError:
        pass
    return None


def find_archive(etc):
    main_suites = RELEASE_NAMES | ({host_codename(etc)} - {""})
    for path in source_files(etc):
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        parse = deb822_sources if path.endswith(".sources") else one_line_sources
        for types, uris, suites in parse(text):
            if "deb" not in types or not main_suites & set(suites):
                continue
            for uri in uris:
                if uri.startswith("mirror+file:"):
                    uri = first_mirror(uri)
                if uri and urllib.parse.urlparse(uri).scheme in SCHEMES:
                    return uri.rstrip("/")
    return None


def check(uri, suite):
    """None when URI serves the suite's Release file, else why not."""
    url = "%s/dists/%s/Release" % (uri.rstrip("/"), suite)
    try:
        with urllib.request.urlopen(url, timeout=CHECK_TIMEOUT_SECONDS) as response:
            response.read(1)
    except Exception as e:  # any failure of any scheme is the reason, as it came
        reason = getattr(e, "reason", None) or e
        return "%s: %s" % (url, reason)
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    commands = parser.add_subparsers(dest="command", required=True)
    find = commands.add_parser("find")
    find.add_argument("--etc", default="/etc")
    reach = commands.add_parser("check")
    reach.add_argument("uri")
    reach.add_argument("suite")
    args = parser.parse_args()
    if args.command == "find":
        uri = find_archive(args.etc)
        if uri is None:
            return 1
        print(uri)
        return 0
    reason = check(args.uri, args.suite)
    if reason:
        print(reason)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
