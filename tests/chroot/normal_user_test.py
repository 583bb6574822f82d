#!/usr/bin/env python3
"""The two commands beside another user, in a scratch copy of the scripts with every program they
would start faked on PATH: another user's build/ or Wine prefix stops them at once with one line
that says whose it is and what to do, and so do missing packages without root, naming the
command that installs them. Nothing after that line runs. A server folder of another user's
that Wine's prefix names is forgotten. The README's setup as a normal user (the test command, the
install command it names under sudo, the test command again) leaves nothing of root's in the clone,
and the second run gets past both. Cases that need a folder of another user's make one with root,
or without it take root's /."""
import collections
import os
import pwd
import re
import shutil
import subprocess
import tempfile
import unittest

REPO = os.path.realpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
SCRIPTS = ["test.sh", "run.sh", "install-deps.sh", "check-owner.sh", "wine-env.sh", "wine-exec.sh"]
IS_ROOT = os.geteuid() == 0
NOBODY = 65534
AS_NOBODY = ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups"]
TIMEOUT = 60

# Every program the scripts may start before or instead of their real work: each logs its name
# and arguments. dpkg-query says "not installed" of the packages in FAKE_MISSING; npm ci makes
# node_modules and logs whose it is; the programs in FAKE_FAILING fail.
FAKE = """#!/bin/sh
printf '%s\\n' "${0##*/} $*" >>"$FAKE_LOG"
case ${0##*/} in
  dpkg-query) for p; do :; done
              case " $FAKE_MISSING " in *" $p "*) printf 'un ' ;; *) printf 'ii ' ;; esac ;;
  dpkg) printf 'i386\\n' ;;
  npm) mkdir node_modules && printf 'npm as uid %s\\n' "$(id -u)" >>"$FAKE_LOG" ;;
esac
case " ${FAKE_FAILING:-} " in *" ${0##*/} "*) exit 1 ;; esac
"""
FAKED = ["apt-get", "cmake", "dpkg", "dpkg-query", "node", "npm", "wine", "wineserver", "Xvfb",
         "xdotool"]


def name_of(uid):
    try:
        return pwd.getpwuid(uid).pw_name
    except KeyError:
        return "uid %d" % uid


class NormalUserTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="pv-normal-user-test-")
        self.repo = os.path.join(self.scratch, "repo")
        os.makedirs(os.path.join(self.repo, "scripts"))
        for script in SCRIPTS:
            shutil.copy2(os.path.join(REPO, "scripts", script), os.path.join(self.repo, "scripts"))
        # The linter's modules as installed, so that npm has nothing to do.
        lint = os.path.join(self.repo, "tools", "workflow-lint")
        os.makedirs(os.path.join(lint, "node_modules"))
        for path in ("package-lock.json", "node_modules/.pixelvista-lock"):
            with open(os.path.join(lint, path), "w") as f:
                f.write("{}\n")
        bin_dir = os.path.join(self.scratch, "bin")
        os.makedirs(bin_dir)
        for name in FAKED:
            with open(os.path.join(bin_dir, name), "w") as f:
                f.write(FAKE)
            os.chmod(os.path.join(bin_dir, name), 0o755)
        self.log = os.path.join(self.scratch, "calls")
        self.env = dict(os.environ, PATH=bin_dir + ":" + os.environ["PATH"], FAKE_LOG=self.log,
                        FAKE_MISSING="")
        self.env.pop("DISPLAY", None)
        self.env.pop("PV_WINEPREFIX", None)

    def tearDown(self):
        shutil.rmtree(self.scratch, ignore_errors=True)

    def calls(self):
        try:
            with open(self.log) as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def run_script(self, script, *args, prefix=()):
        return subprocess.run(list(prefix) + [os.path.join(self.repo, "scripts", script)] + list(args),
                              env=self.env, cwd=self.scratch, capture_output=True, text=True,
                              timeout=TIMEOUT)

    def as_normal_user(self):
        """This user, or nobody (with the scratch then nobody's) when this runs as root."""
        if not IS_ROOT:
            return []
        subprocess.run(["chown", "-R", "%d:%d" % (NOBODY, NOBODY), self.scratch], check=True)
        return AS_NOBODY

    def foreign(self, path):
        """PATH as a folder of another user's than this one: nobody's when this runs as root,
        else root's /, through a link. Returns that user's name."""
        if IS_ROOT:
            os.makedirs(path, exist_ok=True)
            os.chown(path, NOBODY, NOBODY)
            return name_of(NOBODY)
        os.symlink("/", path)
        return name_of(os.stat("/").st_uid)

    def assertStopsWith(self, run, line):
        self.assertEqual((1, "", line + "\n"), (run.returncode, run.stdout, run.stderr))

    def test_another_users_build_tree_stops_both_commands_before_anything_runs(self):
        owner = self.foreign(os.path.join(self.repo, "build"))
        advice = "build/ belongs to %s, made by an earlier run as %s: remove it, or run as %s" % (
            owner, owner, owner)
        for script in ("test.sh", "run.sh"):
            with self.subTest(script):
                self.assertStopsWith(self.run_script(script), "%s: %s" % (script, advice))
                self.assertEqual([], self.calls())

    @unittest.skipUnless(IS_ROOT, "making files of another user's needs root")
    def test_what_another_user_left_in_the_trees_stops_too_in_either_order(self):
        cases = [  # (what, path made, its owner, command, run by, the path as the line names it)
            ("root's prefix in a user's build/", "build/wineprefix", 0, "test.sh", NOBODY,
             "build/wineprefix"),
            ("root's linter modules", "tools/workflow-lint/node_modules", 0, "test.sh", NOBODY,
             "tools/workflow-lint/node_modules/"),
            ("a user's build/, root's command", "build/run", NOBODY, "run.sh", 0, "build/"),
        ]
        for what, path, uid, script, runner, named in cases:
            with self.subTest(what):
                os.makedirs(os.path.join(self.repo, path), exist_ok=True)
                subprocess.run(["chown", "-R", "%d:%d" % (runner, runner), self.scratch], check=True)
                top = os.path.join(self.repo, path.split("/")[0] if runner == 0 else path)
                subprocess.run(["chown", "-R", "%d:%d" % (uid, uid), top], check=True)
                owner = name_of(uid)
                run = self.run_script(script, prefix=AS_NOBODY if runner == NOBODY else [])
                self.assertStopsWith(run, "%s: %s belongs to %s, made by an earlier run as %s: "
                                     "remove it, or run as %s" % (script, named, owner, owner, owner))
                self.assertEqual([], self.calls())
                shutil.rmtree(os.path.join(self.repo, "build"), ignore_errors=True)

    def test_another_users_prefix_stops_a_program_with_one_line_not_wines(self):
        as_user = self.as_normal_user()
        prefix_dir = os.path.join(self.scratch, "prefix")
        if IS_ROOT:  # the command runs as nobody
            os.makedirs(prefix_dir)
            owner = name_of(0)
        else:
            os.symlink("/", prefix_dir)
            owner = name_of(os.stat("/").st_uid)
        self.env["PV_WINEPREFIX"] = prefix_dir
        run = self.run_script("wine-exec.sh", "program.exe", prefix=as_user)
        self.assertEqual(1, run.returncode, run.stderr)
        self.assertEqual("wine-env: %s/ belongs to %s, made by an earlier run as %s: remove it, or "
                         "run as %s\n" % (prefix_dir, owner, owner, owner), run.stderr)
        self.assertEqual([], [c for c in self.calls() if not c.startswith("wineserver ")])

    def test_a_server_folder_of_another_users_named_in_the_prefix_is_forgotten(self):
        """Debian's Wine names its server's folder in $TMPDIR in the prefix's file "wineserver";
        one of another user's (a prefix handed over) stops every program. One of this user's
        stays."""
        tmp = os.path.join(self.scratch, "tmp")
        os.makedirs(os.path.join(tmp, "wine-mine"))
        prefix_dir = os.path.join(self.scratch, "prefix")
        os.makedirs(prefix_dir)
        with open(os.path.join(REPO, "scripts", "wine-env.sh")) as f:
            version = re.search(r"^PV_PREFIX_VERSION=(\S+)$", f.read(), re.M).group(1)
        with open(os.path.join(prefix_dir, ".pixelvista-prefix"), "w") as f:
            f.write(version + "\n")
        as_user = self.as_normal_user()
        if IS_ROOT:  # the command runs as nobody
            os.makedirs(os.path.join(tmp, "wine-others"))
        else:
            os.symlink("/", os.path.join(tmp, "wine-others"))
        self.env.update(PV_WINEPREFIX=prefix_dir, TMPDIR=tmp, PV_DISPLAY=":99")
        server_file = os.path.join(prefix_dir, "wineserver")
        for named, kept in (("wine-others", False), ("wine-mine", True),
                            (os.path.join(tmp, "wine-others"), False)):
            with self.subTest(named):
                with open(server_file, "w") as f:
                    f.write(named)
                if IS_ROOT:
                    os.chown(server_file, NOBODY, NOBODY)
                run = self.run_script("wine-exec.sh", "program.exe", prefix=as_user)
                self.assertEqual(0, run.returncode, run.stderr)
                self.assertEqual(kept, os.path.exists(server_file))
                self.assertIn("wine program.exe", self.calls())

    def test_missing_packages_without_root_name_the_command_and_nothing_else_runs(self):
        prefix = self.as_normal_user()
        for script, args, missing, purpose in (
                ("install-deps.sh", ["test"], "debootstrap mmdebstrap", "test"),
                ("test.sh", [], "debootstrap mmdebstrap", "test"),
                ("run.sh", [], "wine32:i386 xdotool", "run")):
            with self.subTest(script):
                self.env["FAKE_MISSING"] = missing
                self.assertStopsWith(
                    self.run_script(script, *args, prefix=prefix),
                    "install-deps: missing %s; install them with: sudo scripts/install-deps.sh %s"
                    % (missing, purpose))
                self.assertEqual([], [c for c in self.calls() if not c.startswith("dpkg-query ")])

    @unittest.skipUnless(IS_ROOT, "a normal user and sudo need root here")
    def test_the_readme_setup_as_a_normal_user_leaves_nothing_of_roots_and_then_runs(self):
        lint = os.path.join(self.repo, "tools", "workflow-lint")
        cases = [  # (what, whose node_modules an earlier run left, if any)
            ("a fresh clone", None),
            ("modules an earlier run as root left", 0),
        ]
        for what, modules_owner in cases:
            with self.subTest(what):
                # the log of the fake programs, which root and the user both write
                with open(self.log, "w"):
                    os.chmod(self.log, 0o666)
                shutil.rmtree(os.path.join(lint, "node_modules"))
                as_user = self.as_normal_user()
                if modules_owner is not None:
                    os.makedirs(os.path.join(lint, "node_modules", "old"))
                    subprocess.run(["chown", "-R", "%d:%d" % (modules_owner, modules_owner),
                                    os.path.join(lint, "node_modules")], check=True)
                self.env["FAKE_MISSING"] = "debootstrap"
                if modules_owner is None:
                    self.assertStopsWith(
                        self.run_script("test.sh", prefix=as_user),
                        "install-deps: missing debootstrap; install them with: sudo scripts/install-deps.sh test")

                # sudo scripts/install-deps.sh test, as the line says
                sudo = dict(self.env, SUDO_USER=name_of(NOBODY), SUDO_UID=str(NOBODY), SUDO_GID=str(NOBODY))
                run = subprocess.run([os.path.join(self.repo, "scripts", "install-deps.sh"), "test"], env=sudo,
                                     cwd=self.repo, capture_output=True, text=True, timeout=TIMEOUT)
                self.assertEqual(0, run.returncode, run.stderr)
                calls = [c for c in self.calls() if not c.startswith("dpkg-query ")]
                self.assertIn("apt-get install -y -q --no-install-recommends debootstrap", calls)
                self.assertIn("npm as uid %d" % NOBODY, calls, run.stderr)
                roots = [os.path.relpath(os.path.join(d, n), self.repo)
                         for d, dirs, files in os.walk(self.repo) for n in dirs + files
                         if os.lstat(os.path.join(d, n)).st_uid != NOBODY]
                self.assertEqual([], roots)

                # the test command again, as the user: past the owners' check and the installs, on
                # to the builds (failed here, with no compiler behind cmake)
                self.env.update(FAKE_MISSING="", FAKE_FAILING="cmake")
                run = self.run_script("test.sh", prefix=as_user)
                self.assertNotIn("belongs to", run.stderr)
                self.assertNotIn("install-deps:", run.stderr)
                calls = [c for c in self.calls() if not c.startswith("dpkg-query ")]
                self.assertIn("cmake -S . -B build/native -DCMAKE_COMPILE_WARNING_AS_ERROR=ON", calls)
                self.assertEqual(1, [c.startswith("npm ci ") for c in calls].count(True), calls)
                self.env.pop("FAKE_FAILING")

    @unittest.skipUnless(IS_ROOT, "installing needs root")
    def test_missing_packages_with_root_are_installed(self):
        self.env["FAKE_MISSING"] = "debootstrap mmdebstrap"
        run = self.run_script("install-deps.sh", "test")
        self.assertEqual(0, run.returncode, run.stderr)
        self.assertEqual("install-deps: installing debootstrap mmdebstrap\n", run.stderr)
        self.assertEqual(["dpkg --print-foreign-architectures", "apt-get update -q",
                          "apt-get install -y -q --no-install-recommends debootstrap mmdebstrap"],
                         [c for c in self.calls() if not c.startswith("dpkg-query ")])


if __name__ == "__main__":
    # ctest's SKIP_RETURN_CODE: skipped cases show there as a skipped test, not as a pass.
    result = unittest.main(exit=False).result
    if result.skipped:
        # The last line, which the test command shows as the reason: each reason, and how often.
        reasons = collections.Counter(reason for _, reason in result.skipped)
        print("%d of %d cases skipped: %s" % (len(result.skipped), result.testsRun,
              "; ".join("%s (%d)" % r for r in reasons.items())), flush=True)
    raise SystemExit(1 if not result.wasSuccessful() else 77 if result.skipped else 0)
