#!/usr/bin/env python3
"""The package manifests scripts/release/release.sh writes, checked as winget and Scoop would take them:
    package_manifests_test.py RELEASE-DIR

RELEASE-DIR holds pixelvista.exe, its .sha256, pixelvista.json and manifests/. Each file is
validated against its schema from ../shared/schemas/ beside the repository (Debian's
python3-jsonschema, with python3-rfc3987 for the uri format), the YAML read as winget reads it,
every value a string; then on what the schemas leave out. A table of broken copies must each be
refused for its fault.
"""
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
SCHEMAS = os.path.normpath(os.path.join(REPO, "..", "shared", "schemas"))
GENERATOR = os.path.join(REPO, "scripts", "release", "package_manifests.py")
MANIFEST_VERSION = "1.12.0"
WINGET_TYPES = ("version", "installer", "defaultLocale", "locale")
EXE = "pixelvista.exe"
SKIP_CODE = 77  # ctest: not run here


def load_validators():
    try:
        import jsonschema
    except ImportError:
        sys.exit("package_manifests_test: no jsonschema module (python3-jsonschema; "
                 "scripts/install-deps.sh test)")
    checker = jsonschema.FormatChecker()
    if "uri" not in checker.checkers:
        sys.exit("package_manifests_test: the uri format is not checked (python3-rfc3987; "
                 "scripts/install-deps.sh test)")
    if not os.path.isdir(SCHEMAS):
        # A clone on its own (GitHub's runner) has nothing beside it: skipped, and said so.
        print("package_manifests_test: skipped: no schemas at %s (they are read from "
              "../shared/schemas beside the repository)" % SCHEMAS)
        sys.exit(SKIP_CODE)

    def validator(path):
        with open(os.path.join(SCHEMAS, path), encoding="utf-8") as f:
            schema = json.load(f)
        return schema.get("$id"), jsonschema.Draft7Validator(schema, format_checker=checker)

    winget = {t: validator("winget-1.12.0/manifest.%s.1.12.0.json" % t) for t in WINGET_TYPES}
    return winget, validator("scoop/schema.json")[1]


class YamlError(ValueError):
    pass


def read_yaml(text):
    """The YAML these manifests use, read as winget reads it: every value a string. Mappings of
    scalars, lists of scalars and lists of mappings, plain or double-quoted; anything else is
    refused rather than guessed at."""
    root, key, item = {}, None, None
    for number, line in enumerate(text.split("\n"), 1):
        if not line.strip() or line.startswith("#"):
            continue
        m = re.match(r"^(- |  )?([A-Za-z0-9]+):(?: (.*))?$", line)
        l = re.match(r"^- (.+)$", line)
        if m and m.group(1) is None:
            key, item = m.group(2), None
            if key in root:
                raise YamlError("line %d: %s twice" % (number, key))
            root[key] = value(m.group(3), number) if m.group(3) is not None else []
        elif m and key is not None and isinstance(root[key], list):
            if m.group(1) == "- ":
                item = {}
                root[key].append(item)
            if item is None or m.group(3) is None or m.group(2) in item:
                raise YamlError("line %d: not a list of mappings of scalars" % number)
            item[m.group(2)] = value(m.group(3), number)
        elif l and key is not None and isinstance(root[key], list):
            item = None
            root[key].append(value(l.group(1), number))
        else:
            raise YamlError("line %d: not in the subset these manifests use: %r" % (number, line))
    return root


def value(text, number):
    if text.startswith('"'):
        try:
            return json.loads(text)
        except ValueError:
            raise YamlError("line %d: bad double-quoted scalar" % number)
    if text[:1] in "'[{&*!|>%@`" or " #" in text:
        raise YamlError("line %d: not a plain scalar: %r" % (number, text))
    return text


def versioned_https(url, version, what):
    parts = urllib.parse.urlparse(url)
    problems = []
    if parts.scheme != "https":
        problems.append("%s %s is not https" % (what, url))
    if version not in parts.path.split("/") and "v" + version not in parts.path.split("/"):
        problems.append("%s %s names no version %s" % (what, url, version))
    return problems


def check_release(folder, validators):
    """Every fault found in a release folder, as lines; none when all is well."""
    winget, scoop_validator = validators
    problems = []
    with open(os.path.join(folder, EXE), "rb") as f:
        sha256 = hashlib.sha256(f.read()).hexdigest()
    with open(os.path.join(folder, EXE + ".sha256")) as f:
        if f.read() != "%s  %s\n" % (sha256, EXE):
            problems.append("%s.sha256 is not the SHA-256 of %s" % (EXE, EXE))

    # winget: one version folder, manifests/<first letter>/<Publisher>/<Package>/<Version>/
    found = []
    for dirpath, dirnames, filenames in os.walk(os.path.join(folder, "manifests")):
        if filenames:
            found.append((os.path.relpath(dirpath, folder), sorted(filenames)))
    if len(found) != 1:
        return problems + ["not one folder of winget manifests: %s" % found]
    where, names = found[0]
    manifests = {}
    for name in names:
        with open(os.path.join(folder, where, name), "rb") as f:
            raw = f.read()
        text = raw.decode("utf-8")
        try:
            manifest = read_yaml(text)
        except YamlError as e:
            problems.append("%s: %s" % (name, e))
            continue
        kind = manifest.get("ManifestType")
        if kind not in winget:
            problems.append("%s: ManifestType %r" % (name, kind))
            continue
        schema_id, validator = winget[kind]
        if text.split("\n", 1)[0] != "# yaml-language-server: $schema=" + schema_id:
            problems.append("%s: the first line is not the schema line of %s" % (name, schema_id))
        for error in validator.iter_errors(manifest):
            problems.append("%s: schema: %s at %s" % (name, error.message, list(error.path)))
        manifests[name] = manifest
    if problems:
        return problems

    first = next(iter(manifests.values()))
    identifier, version = first.get("PackageIdentifier"), first.get("PackageVersion")
    for name, m in manifests.items():
        for key, expected in (("PackageIdentifier", identifier), ("PackageVersion", version),
                              ("ManifestVersion", MANIFEST_VERSION)):
            if m.get(key) != expected:
                problems.append("%s: %s %s, not %s as elsewhere" % (name, key, m.get(key), expected))
    segments = identifier.split(".")
    if where != os.path.join("manifests", identifier[0].lower(), *segments, version):
        problems.append("the manifests are in %s, not where %s %s goes" % (where, identifier, version))
    by_type = {}
    for name, m in manifests.items():
        by_type.setdefault(m["ManifestType"], []).append((name, m))
        expected_name = {"version": identifier + ".yaml", "installer": identifier + ".installer.yaml"}.get(
            m["ManifestType"], "%s.locale.%s.yaml" % (identifier, m.get("PackageLocale")))
        if name != expected_name:
            problems.append("%s should be named %s" % (name, expected_name))
    for kind in ("version", "installer", "defaultLocale"):
        if len(by_type.get(kind, [])) != 1:
            problems.append("not one %s manifest" % kind)
    if problems:
        return problems
    version_file = by_type["version"][0][1]
    installer = by_type["installer"][0][1]
    default_locale = by_type["defaultLocale"][0][1]
    if version_file["DefaultLocale"] != default_locale["PackageLocale"]:
        problems.append("DefaultLocale %s, but the defaultLocale manifest is %s" % (
            version_file["DefaultLocale"], default_locale["PackageLocale"]))
    if "ru-RU" not in [m["PackageLocale"] for _, m in by_type.get("locale", [])]:
        problems.append("no ru-RU locale")
    for name, m in manifests.items():
        for key in ("PackageUrl", "LicenseUrl"):
            if urllib.parse.urlparse(m.get(key, "https:")).scheme != "https":
                problems.append("%s: %s %s is not https" % (name, key, m[key]))

    installers = installer["Installers"]
    for i in installers:
        where_type = i.get("InstallerType", installer.get("InstallerType"))
        if where_type is None:
            problems.append("installer: no InstallerType")
        commands = i.get("Commands", installer.get("Commands"))
        if commands != ["pixelvista"]:
            problems.append("installer: commands %s, not the one command pixelvista" % commands)
        if "Scope" in i or "Scope" in installer:
            problems.append("installer: a Scope, which a portable program has not")
        if i["InstallerSha256"].lower() != sha256:
            problems.append("installer: InstallerSha256 %s is not the SHA-256 of %s" % (
                i["InstallerSha256"], EXE))
        problems += versioned_https(i["InstallerUrl"], version, "installer: InstallerUrl")

    # Scoop
    scoop_path = os.path.join(folder, "pixelvista.json")
    with open(scoop_path, "rb") as f:
        raw = f.read()
    if raw.startswith(b"\xef\xbb\xbf"):
        return problems + ["pixelvista.json starts with a BOM"]
    text = raw.decode("utf-8")
    scoop = json.loads(text)
    if text != json.dumps(scoop, indent=4, ensure_ascii=False) + "\n":
        problems.append("pixelvista.json is not in the buckets' style (4-space indent, a final newline, "
                        "no trailing blanks)")
    for error in scoop_validator.iter_errors(scoop):
        problems.append("pixelvista.json: schema: %s at %s" % (error.message, list(error.path)))
    if not isinstance(scoop.get("url"), str) or not isinstance(scoop.get("hash"), str):
        problems.append("pixelvista.json: no top-level url and hash, so not every Windows installs it")
        return problems
    if "architecture" in scoop:
        problems.append("pixelvista.json: an architecture block")
    if scoop["version"] != version:
        problems.append("pixelvista.json: version %s, not %s" % (scoop["version"], version))
    if scoop["hash"].lower() != sha256:
        problems.append("pixelvista.json: hash %s is not the SHA-256 of %s" % (scoop["hash"], EXE))
    problems += versioned_https(scoop["url"], version, "pixelvista.json: url")
    for key in ("description", "homepage", "shortcuts", "checkver"):
        if key not in scoop:
            problems.append("pixelvista.json: no %s" % key)
    update = scoop.get("autoupdate", {})
    if update.get("hash") != {"url": "$url.sha256"} or "$version" not in update.get("url", ""):
        problems.append("pixelvista.json: autoupdate is not the versioned url with its hash from $url.sha256")
    return problems


def edit(path, old, new):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    if old not in text:
        raise AssertionError("%r not in %s" % (old, path))
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(text.replace(old, new))


def edit_re(path, pattern, replacement):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    changed = re.sub(pattern, replacement, text, count=1)
    if changed == text:
        raise AssertionError("%r not in %s" % (pattern, path))
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(changed)


def edit_json(path, change):
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    change(data)
    with open(path, "w", encoding="utf-8") as f:
        f.write(json.dumps(data, indent=4) + "\n")


class ReleaseManifestsTest(unittest.TestCase):
    release = None

    @classmethod
    def setUpClass(cls):
        cls.validators = load_validators()

    def copy_release(self):
        work = tempfile.mkdtemp(prefix="pv-manifests-")
        self.addCleanup(shutil.rmtree, work)
        shutil.copytree(self.release, os.path.join(work, "r"))
        return os.path.join(work, "r")

    def paths(self, folder):
        found = {}
        for dirpath, _, filenames in os.walk(os.path.join(folder, "manifests")):
            for name in filenames:
                kind = name.split(".")[2] if name.count(".") > 2 else "version"
                found[kind if kind != "locale" else name.split(".")[3]] = os.path.join(dirpath, name)
        found["scoop"] = os.path.join(folder, "pixelvista.json")
        return found

    def test_the_release_passes(self):
        self.assertEqual([], check_release(self.release, self.validators))
        p = self.paths(self.release)
        self.assertEqual({"version", "installer", "en-US", "ru-RU", "scoop"}, set(p))
        with open(p["installer"], encoding="utf-8") as f:
            installer = read_yaml(f.read())
        self.assertEqual(("portable", "x86"), (installer["InstallerType"],
                                               installer["Installers"][0]["Architecture"]))

    def test_broken_manifests_are_refused(self):
        def architecture_only(data):
            arch = {"32bit": {"url": data.pop("url"), "hash": data.pop("hash")}}
            data["architecture"] = arch

        cases = [
            ("a wrong hash", lambda p: edit_re(p["installer"], r"InstallerSha256: \w+", "InstallerSha256: " + "A" * 64),
             "InstallerSha256 " + "A" * 64 + " is not the SHA-256"),
            ("a wrong Scoop hash", lambda p: edit_json(p["scoop"], lambda d: d.update(hash="0" * 64)),
             "pixelvista.json: hash 000"),
            ("no InstallerType", lambda p: edit(p["installer"], "InstallerType: portable\n", ""),
             "installer: no InstallerType"),
            ("an http URL", lambda p: edit(p["installer"], "InstallerUrl: https:", "InstallerUrl: http:"),
             "InstallerUrl http://"),
            ("an unversioned URL", lambda p: edit_json(p["scoop"], lambda d: d.update(
                url=re.sub(r"/download/v[^/]+/", "/latest/download/", d["url"]))), "names no version"),
            ("a mismatched identifier", lambda p: edit(p["ru-RU"], "PackageIdentifier: Pixelvista.Pixelvista",
                                                       "PackageIdentifier: Pixelvista.Other"),
             "PackageIdentifier Pixelvista.Other, not Pixelvista.Pixelvista as elsewhere"),
            ("a mismatched version", lambda p: edit(p["version"], "PackageVersion: ", "PackageVersion: 9"),
             "PackageVersion 9"),
            ("an architecture-only Scoop file", lambda p: edit_json(p["scoop"], architecture_only),
             "no top-level url and hash"),
            ("a Scope", lambda p: edit(p["installer"], "InstallerType: portable\n",
                                       "InstallerType: portable\nScope: user\n"), "a Scope"),
            ("two commands", lambda p: edit(p["installer"], "- pixelvista\n", "- pixelvista\n- pv\n"),
             "not the one command"),
            ("DefaultLocale not the defaultLocale file's", lambda p: edit(
                p["version"], "DefaultLocale: en-US", "DefaultLocale: de-DE"), "DefaultLocale de-DE"),
            ("no schema line", lambda p: edit(p["en-US"], "# yaml-language-server: ", "# "),
             "the first line is not the schema line"),
            ("a value outside the schema", lambda p: edit(p["installer"], "InstallerType: portable",
                                                          "InstallerType: setup"), "schema: 'setup'"),
            ("a date that is none", lambda p: edit_re(p["installer"], r"(ReleaseDate: \d+)-\d+", r"\1-13"),
             "is not a 'date'"),
            ("YAML outside the subset", lambda p: edit(p["installer"], "Commands:\n- pixelvista",
                                                       "Commands: [pixelvista]"), "not a plain scalar"),
            ("the wrong version folder", lambda p: os.rename(os.path.dirname(p["version"]),
                                                             os.path.dirname(p["version"]) + ".0"),
             "not where Pixelvista.Pixelvista"),
            ("no ru-RU", lambda p: os.remove(p["ru-RU"]), "no ru-RU locale"),
            ("a BOM", lambda p: edit(p["scoop"], "{", "\ufeff{"), "starts with a BOM"),
            ("trailing blanks", lambda p: edit(p["scoop"], ",\n", ", \n"), "the buckets' style"),
            ("a 2-space indent", lambda p: edit(p["scoop"], '\n    "', '\n  "'), "the buckets' style"),
            ("a stale .sha256", lambda p: edit_re(os.path.join(os.path.dirname(p["scoop"]), EXE + ".sha256"),
                                                  r"^\w+", "0" * 64), ".sha256 is not the SHA-256"),
        ]
        for name, breaks, expected in cases:
            with self.subTest(name):
                folder = self.copy_release()
                breaks(self.paths(folder))
                problems = check_release(folder, self.validators)
                self.assertTrue([p for p in problems if expected in p],
                                "%r not among %s" % (expected, problems))

    def test_without_a_repository_none_are_written(self):
        folder = self.copy_release()
        env = dict(os.environ)
        env.pop("GITHUB_REPOSITORY", None)
        run = subprocess.run([sys.executable, GENERATOR, folder, "--date", "2026-01-01"], env=env,
                             capture_output=True, text=True, timeout=60)
        self.assertEqual(0, run.returncode, run.stderr)
        self.assertIn("release: no repository known", run.stdout)
        self.assertEqual(sorted([EXE, EXE + ".sha256"]), sorted(os.listdir(folder)))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: package_manifests_test.py RELEASE-DIR")
    ReleaseManifestsTest.release = sys.argv.pop(1)
    unittest.main()
