#!/usr/bin/env python3
"""Writes the package manifests of a release, beside its pixelvista.exe and .sha256:
    package_manifests.py OUT-DIR --date YYYY-MM-DD [--repository OWNER/NAME]

- winget, manifest version 1.12.0, multi-file, under
  OUT-DIR/manifests/p/Pixelvista/Pixelvista/VERSION/: the version file, the installer, the
  default locale (en-US) and ru-RU;
- Scoop, OUT-DIR/pixelvista.json, in the buckets' style.

The version is the one in the executable's version resource; the download is the release
asset of the tag vVERSION on GitHub. The repository comes from --repository, else from
GITHUB_REPOSITORY (set in a workflow); with neither, it says so and writes none. Manifests of
an earlier run are removed first. --date is the release's date (the commit's, so that the same
commit gives the same files).
"""
import argparse
import hashlib
import json
import os
import re
import shutil
import struct
import sys

IDENTIFIER = "Pixelvista.Pixelvista"
PUBLISHER = "Pixelvista Project"
NAME = "Pixelvista"
EXE = "pixelvista.exe"
COMMAND = "pixelvista"
LICENSE = "MIT"
MANIFEST_VERSION = "1.12.0"
DEFAULT_LOCALE = "en-US"
DESCRIPTIONS = {
    "en-US": "Checks an LCD monitor for dead pixels",
    "ru-RU": "Проверка ЖК-монитора на дефектные пиксели",
}
SCHEMA = "https://aka.ms/winget-manifest.%s.1.12.0.schema.json"
REPOSITORY = re.compile(r"^[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?/[A-Za-z0-9._-]+$")
# VS_FIXEDFILEINFO starts with this signature.
FIXED_FILE_INFO = struct.pack("<I", 0xFEEF04BD)


def fail(message):
    print("release: " + message, file=sys.stderr)
    sys.exit(1)


def file_version(exe_bytes):
    """VERSIONINFO's FILEVERSION a,b,c,d as "a.b.c", with ".d" only when d is not 0."""
    at = exe_bytes.find(FIXED_FILE_INFO)
    if at < 0 or exe_bytes.find(FIXED_FILE_INFO, at + 1) >= 0:
        fail("no single version resource in %s" % EXE)
    ms, ls = struct.unpack_from("<II", exe_bytes, at + 8)
    parts = [ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF]
    return ".".join(str(p) for p in (parts if parts[3] else parts[:3]))


def scalar(value):
    """A YAML scalar: plain where that reads back as the same string, else double-quoted."""
    plain = (value and value == value.strip() and value[0] not in "-?:,[]{}#&*!|>'\"%@`"
             and ": " not in value and " #" not in value and not value.endswith(":")
             and value.lower() not in ("true", "false", "yes", "no", "null", "~"))
    return value if plain else json.dumps(value, ensure_ascii=False)


def yaml_text(manifest_type, fields):
    """One winget manifest: its schema line, then the fields; values are strings, lists of
    strings, or lists of mappings of strings."""
    lines = ["# yaml-language-server: $schema=" + SCHEMA % manifest_type.lower(), ""]
    for key, value in list(fields.items()) + [("ManifestType", manifest_type),
                                              ("ManifestVersion", MANIFEST_VERSION)]:
        if isinstance(value, str):
            lines.append("%s: %s" % (key, scalar(value)))
            continue
        lines.append(key + ":")
        for item in value:
            if isinstance(item, str):
                lines.append("- " + scalar(item))
            else:
                for i, (k, v) in enumerate(item.items()):
                    lines.append("%s%s: %s" % ("- " if i == 0 else "  ", k, scalar(v)))
    return "\n".join(lines) + "\n"


def winget_manifests(version, sha256, release_date, repository):
    site = "https://github.com/" + repository
    tag = "v" + version
    ids = {"PackageIdentifier": IDENTIFIER, "PackageVersion": version}
    files = {
        IDENTIFIER + ".yaml": yaml_text("version", dict(ids, DefaultLocale=DEFAULT_LOCALE)),
        IDENTIFIER + ".installer.yaml": yaml_text("installer", dict(
            ids,
            InstallerType="portable",
            Commands=[COMMAND],
            ReleaseDate=release_date,
            Installers=[{
                "Architecture": "x86",
                "InstallerUrl": "%s/releases/download/%s/%s" % (site, tag, EXE),
                "InstallerSha256": sha256.upper(),
            }])),
    }
    for locale, description in DESCRIPTIONS.items():
        kind = "defaultLocale" if locale == DEFAULT_LOCALE else "locale"
        files["%s.locale.%s.yaml" % (IDENTIFIER, locale)] = yaml_text(kind, dict(
            ids,
            PackageLocale=locale,
            Publisher=PUBLISHER,
            PackageName=NAME,
            PackageUrl=site,
            License=LICENSE,
            LicenseUrl="%s/blob/%s/LICENSE" % (site, tag),
            ShortDescription=description,
            ReleaseNotesUrl="%s/releases/tag/%s" % (site, tag)))
    return files


def scoop_manifest(version, sha256, repository):
    site = "https://github.com/" + repository
    download = site + "/releases/download/v%s/" + EXE
    manifest = {
        "version": version,
        "description": DESCRIPTIONS["en-US"] + ".",
        "homepage": site,
        "license": LICENSE,
        "url": download % version,
        "hash": sha256.lower(),
        "bin": EXE,
        "shortcuts": [[EXE, NAME]],
        "checkver": {"github": site},
        "autoupdate": {"url": download % "$version", "hash": {"url": "$url.sha256"}},
    }
    return json.dumps(manifest, indent=4, ensure_ascii=False) + "\n"


def folder(version):
    return os.path.join("manifests", IDENTIFIER[0].lower(), *IDENTIFIER.split("."), version)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out")
    parser.add_argument("--date", required=True)
    parser.add_argument("--repository", default=os.environ.get("GITHUB_REPOSITORY", ""))
    args = parser.parse_args()

    scoop_path = os.path.join(args.out, "pixelvista.json")
    shutil.rmtree(os.path.join(args.out, "manifests"), ignore_errors=True)
    if os.path.exists(scoop_path):
        os.remove(scoop_path)
    if not args.repository:
        print("release: no repository known (GITHUB_REPOSITORY, or --repository OWNER/NAME): "
              "no package manifests written")
        return
    if not REPOSITORY.match(args.repository):
        fail("the repository '%s' is not OWNER/NAME" % args.repository)

    with open(os.path.join(args.out, EXE), "rb") as f:
        exe = f.read()
    sha256 = hashlib.sha256(exe).hexdigest()
    with open(os.path.join(args.out, EXE + ".sha256")) as f:
        if f.read().split()[:1] != [sha256]:
            fail("%s.sha256 is not the SHA-256 of %s" % (EXE, EXE))
    version = file_version(exe)
    # The manifests download the asset of the tag vVERSION: in a workflow run for a tag, that
    # must be the tag being released.
    if os.environ.get("GITHUB_REF_TYPE") == "tag" and os.environ.get("GITHUB_REF_NAME") != "v" + version:
        fail("the tag %s is not v%s, the version in %s" % (os.environ.get("GITHUB_REF_NAME"), version, EXE))

    winget_dir = os.path.join(args.out, folder(version))
    os.makedirs(winget_dir)
    for name, text in winget_manifests(version, sha256, args.date, args.repository).items():
        with open(os.path.join(winget_dir, name), "w", encoding="utf-8", newline="\n") as f:
            f.write(text)
    with open(scoop_path, "w", encoding="utf-8", newline="\n") as f:
        f.write(scoop_manifest(version, sha256, args.repository))
    print("release: package manifests of %s %s for %s: %s, %s" % (
        IDENTIFIER, version, args.repository, winget_dir, scoop_path))


if __name__ == "__main__":
    main()
