#!/usr/bin/env python3
"""The runner of the Windows tests, on a folder of fake tests run through a launcher that starts
them directly (as on Linux, without Wine): each is reported by name as it ended, the run fails
when one failed, and the list itself is checked before anything runs. Its Windows branch, which
runs only on Windows, is tested here with the Windows calls faked.
"""
import hashlib
import importlib.util
import io
import json
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import unittest.mock

RUNNER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "run_windows_tests.py")

# Stands in for wine-exec.sh: takes --screen and --dpi, hands them to the program in its
# environment, and runs it directly.
LAUNCHER = """\
import os, sys
args = sys.argv[1:]
if args[0] != "--screen" or args[2] != "--dpi":
    sys.exit("launcher: expected --screen WxH --dpi N, got %r" % args)
env = dict(os.environ, FAKE_SCREEN=args[1], FAKE_DPI=args[3])
os.execve(sys.executable, [sys.executable] + args[4:], env)
"""

# Passes only if it was launched as its entry says: screen, DPI, and every placeholder expanded
# the way Wine's programs see them.
CHECK = """\
import os, sys
folder = os.path.dirname(os.path.abspath(__file__))
screen, dpi = sys.argv[1], sys.argv[2]
expected = ["--pv-out=Z:" + os.environ["FAKE_EXPECT_OUT"],
            "--pv-program=Z:" + os.path.join(folder, "pixelvista.exe"),
            "--pv-helper=Z:" + os.path.join(folder, "helper.dll"),
            "screen=" + screen, "dpi=" + dpi, "--wine-only"]
got = [(os.environ.get("FAKE_SCREEN"), os.environ.get("FAKE_DPI")), sys.argv[3:]]
if got != [(screen, dpi), expected]:
    sys.exit("launched wrong: %r, expected %r" % (got, [(screen, dpi), expected]))
"""

# Passes only if the runner's environment reached it, through the launcher: the harness's
# switches among it, and its own log as Wine's programs see it (where failed captures go).
SEES_ENVIRONMENT = """\
import os, sys
names = ("PV_TEST_INPUT_DELAY_MS", "PV_TEST_STALE_CAPTURES", "PV_TEST_LOG")
got = {name: os.environ.get(name) for name in names}
log = "Z:" + os.path.join(os.path.dirname(os.environ["FAKE_EXPECT_OUT"]), "logs", "sees_the_environment.log")
if got != {"PV_TEST_INPUT_DELAY_MS": "7", "PV_TEST_STALE_CAPTURES": "1", "PV_TEST_LOG": log}:
    sys.exit("the environment did not come through: %r" % got)
"""

FAILS = """\
print("the pixel at (3, 4) is red, expected white")
raise SystemExit(1)
"""

CANNOT = """\
print("SKIP: no second monitor here")
raise SystemExit(77)
"""

# GoogleTest's output, as a program of three cases of which two skip themselves prints it.
GTEST_SKIPS = r"""
print('''Running main() from gtest_main.cc
[==========] Running 3 tests from 2 test suites.
[ RUN      ] DpiChange.AfterARise
tests/win/display/dpi_change_test.cpp:173: Skipped
no case for this display,
DPI and work area
[  SKIPPED ] DpiChange.AfterARise (46 ms)
[ RUN      ] DpiChange.Back
dialog at 120 dpi: (660, 340)-(1260, 740)
[       OK ] DpiChange.Back (12 ms)
[ RUN      ] SystemLibrary.TakesTheFileSysWOW64Names
tests/win/loader/system_library_test.cpp:161: Skipped
no SysWOW64 here (GetSystemWow64Directory: error 120)
[  SKIPPED ] SystemLibrary.TakesTheFileSysWOW64Names (0 ms)
[==========] 3 tests from 2 test suites ran. (58 ms total)
[  PASSED  ] 1 test.
[  SKIPPED ] 2 tests, listed below:
[  SKIPPED ] DpiChange.AfterARise
[  SKIPPED ] SystemLibrary.TakesTheFileSysWOW64Names''')
"""

# A program whose every case skips, and that says so with the list's skip code.
GTEST_ALL_SKIP = r"""
print('''[==========] Running 1 test from 1 test suite.
[ RUN      ] ManifestDpi.ACopyDeclaredUnaware
tests/win/display/manifest_dpi_test.cpp:280: Skipped
this platform forces DPI awareness
[  SKIPPED ] ManifestDpi.ACopyDeclaredUnaware (464 ms)
[==========] 1 test from 1 test suite ran. (464 ms total)
[  PASSED  ] 0 tests.
[  SKIPPED ] 1 test, listed below:
[  SKIPPED ] ManifestDpi.ACopyDeclaredUnaware''')
raise SystemExit(77)
"""

# Passes, while another process of Wine's crashed in the same output.
CRASHES_ASIDE = """\
print("[==========] 1 test from 1 test suite ran. (5 ms total)")
print("wine: Unhandled page fault on write access to 00000004 at address 70D92A1D (thread 0128)")
"""

# Hangs, and so does a process it started: a timeout must end both.
HANGS = """\
import os, signal, subprocess, sys
child = subprocess.Popen([sys.executable, "-c", "import signal; signal.pause()"])
with open(os.path.join(os.environ["FAKE_EXPECT_OUT"], "grandchild.pid"), "w") as f:
    f.write(str(child.pid))
signal.pause()
"""

# Writes a capture into the folder it is given, as the test programs do with --pv-out.
CAPTURES = """\
import os, sys
with open(os.path.join(sys.argv[1].replace("Z:", "", 1), "shot.png"), "wb") as f:
    f.write(b"png")
"""

# Prints the arguments it got, for the test to read in its log.
PRINTS_ARGS = """\
import json, sys
print(json.dumps(sys.argv[1:]))
"""

CHECK_ARGS = ["--pv-out={out}", "--pv-program={exe}", "--pv-helper={file:helper.dll}",
              "screen={screen}", "dpi={dpi}"]
ENTRIES = [
    {"name": "passes", "program": "check.py", "args": ["800x600", "96"] + CHECK_ARGS,
     "wine_args": ["--wine-only"]},
    {"name": "passes_fixed", "program": "check.py", "args": ["601x700", "144"] + CHECK_ARGS,
     "wine_args": ["--wine-only"], "screen": "601x700", "dpi": 144},
    {"name": "fails", "program": "fails.py"},
    {"name": "cannot_run_here", "program": "cannot.py", "skip_code": 77},
    {"name": "needs_big_desktop", "program": "check.py", "min_screen": "1920x1080"},
    {"name": "not_on_fake", "program": "fails.py", "skip_on": {"fake": "fake reason"}},
    {"name": "passes_again", "program": "check.py", "args": ["800x600", "96"] + CHECK_ARGS,
     "wine_args": ["--wine-only"]},
    {"name": "hangs", "program": "hangs.py", "timeout": 2},
    # a fixed screen of the desktop's size: --desktop-only runs it, as a Windows desktop would
    {"name": "sees_the_environment", "program": "environment.py", "screen": "800x600"},
    {"name": "skips_inside", "program": "gtest_skips.py"},
    {"name": "skips_every_case", "program": "gtest_all_skip.py", "skip_code": 77},
    {"name": "crashes_aside", "program": "crashes_aside.py"},
    {"name": "makes_a_capture", "program": "captures.py", "args": ["{out}"]},
    {"name": "prints_its_args", "program": "prints_args.py", "args": ["--own"]},
]


def alive(pid):
    """Whether a process runs (a zombie has ended)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


class RunnerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="pv-runner-test-")
        cls.folder = os.path.join(cls.dir, "folder")
        cls.out = os.path.join(cls.dir, "out")
        cls.captures = os.path.join(cls.out, "captures")
        os.makedirs(cls.folder)
        for name, text in (("check.py", CHECK), ("fails.py", FAILS), ("cannot.py", CANNOT),
                           ("hangs.py", HANGS), ("launcher.py", LAUNCHER),
                           ("environment.py", SEES_ENVIRONMENT), ("gtest_skips.py", GTEST_SKIPS),
                           ("gtest_all_skip.py", GTEST_ALL_SKIP), ("crashes_aside.py", CRASHES_ASIDE),
                           ("captures.py", CAPTURES), ("prints_args.py", PRINTS_ARGS)):
            with open(os.path.join(cls.folder, name), "w") as f:
                f.write(text)
        for name in ("pixelvista.exe", "helper.dll"):
            with open(os.path.join(cls.folder, name), "wb") as f:
                f.write(b"MZ" + name.encode())
        cls.write_list(ENTRIES)
        cls.result = cls.run_runner("--desktop", "800x600")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    @classmethod
    def write_list(cls, entries):
        with open(os.path.join(cls.folder, "windows_tests.json"), "w") as f:
            json.dump({"tests": entries}, f)

    @classmethod
    def run_runner(cls, *args):
        launcher = " ".join(shlex.quote(a) for a in (sys.executable, os.path.join(cls.folder, "launcher.py")))
        return subprocess.run(
            [sys.executable, RUNNER, cls.folder, "--out", cls.out, "--platform", "fake",
             "--launcher", launcher] + list(args),
            env=dict(os.environ, FAKE_EXPECT_OUT=cls.captures, PV_TEST_INPUT_DELAY_MS="7", PV_TEST_STALE_CAPTURES="1"),
            stdout=subprocess.PIPE, cwd=cls.dir,
            stderr=subprocess.STDOUT, universal_newlines=True, timeout=120)

    def line(self, result, name):
        found = [l for l in result.stdout.splitlines() if l.split(" ", 2)[1:2] in ([name], [name + ":"])]
        self.assertEqual(1, len(found), "one line for %s in:\n%s" % (name, result.stdout))
        return found[0]

    def test_each_test_is_reported_by_name_as_it_ended(self):
        cases = [
            ("passes", "PASS", None),
            ("passes_fixed", "PASS", None),
            ("fails", "FAIL", "exit code 1"),
            ("cannot_run_here", "SKIP", "no second monitor here"),
            ("needs_big_desktop", "SKIP", "needs a desktop of at least 1920x1080; this one is 800x600"),
            ("not_on_fake", "SKIP", "not on fake: fake reason"),
            ("passes_again", "SKIP", "the same run as passes"),
            ("hangs", "FAIL", "timed out after 2 s"),
            ("sees_the_environment", "PASS", None),
            ("skips_inside", "PASS", "(3 cases, 2 skipped: no case for this display, DPI and work area (1); "
                                     "no SysWOW64 here (GetSystemWow64Directory: error 120) (1))"),
            # the reason from the case's message, not GoogleTest's bare "[  SKIPPED ] name"
            ("skips_every_case", "SKIP", "skips_every_case: this platform forces DPI awareness"),
            ("crashes_aside", "FAIL", "a process crashed: wine: Unhandled page fault on write access to 00000004"),
            ("makes_a_capture", "PASS", None),
            ("prints_its_args", "PASS", None),
        ]
        for name, verdict, reason in cases:
            with self.subTest(name):
                line = self.line(self.result, name)
                self.assertTrue(line.startswith("%s %s" % (verdict, name)), line)
                if reason:
                    self.assertIn(reason, line)

    def test_a_failure_fails_the_run_and_shows_its_output(self):
        self.assertEqual(1, self.result.returncode, self.result.stdout)
        self.assertEqual("6 passed, 3 failed, 5 skipped", self.result.stdout.splitlines()[-1])
        fails = self.result.stdout.split(self.line(self.result, "fails"), 1)[1]
        self.assertIn("the pixel at (3, 4) is red, expected white", fails.split("---- end of fails", 1)[0])
        # a passing test's output is not shown
        self.assertNotIn("launched wrong", self.result.stdout)

    def test_the_run_ends_with_the_skipped_cases_and_the_failed_entries(self):
        logs = os.path.join(self.out, "logs")
        self.assertEqual([
            "2 cases skipped inside passing entries:",
            "  skips_inside: DpiChange.AfterARise (no case for this display, DPI and work area)",
            "  skips_inside: SystemLibrary.TakesTheFileSysWOW64Names "
            "(no SysWOW64 here (GetSystemWow64Directory: error 120))",
            "3 failed entries:",
            "  fails: " + os.path.join(logs, "fails.log"),
            "  hangs: " + os.path.join(logs, "hangs.log"),
            "  crashes_aside: " + os.path.join(logs, "crashes_aside.log"),
            "6 passed, 3 failed, 5 skipped",
        ], self.result.stdout.splitlines()[-8:])

    def test_a_timeout_ends_everything_the_test_started(self):
        with open(os.path.join(self.captures, "grandchild.pid")) as f:
            pid = int(f.read())
        deadline = time.monotonic() + 10
        while alive(pid) and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertFalse(alive(pid), "the hanging test's child %d still runs" % pid)

    def test_a_run_without_failures_passes(self):
        result = self.run_runner("--desktop", "800x600", "--only", "passes", "passes_fixed", "sees_the_environment",
                                 "--desktop-only")
        self.assertEqual(0, result.returncode, result.stdout)
        self.assertIn("--desktop-only", self.line(result, "passes_fixed"))
        self.assertTrue(self.line(result, "sees_the_environment").startswith("PASS"), result.stdout)
        self.assertEqual("2 passed, 0 failed, 1 skipped", result.stdout.splitlines()[-1])

    def test_a_pass_says_where_its_log_and_its_captures_are(self):
        lines = self.result.stdout.splitlines()
        for name, captures in (("makes_a_capture", "shot.png"), ("passes", None)):
            with self.subTest(name):
                i = lines.index(self.line(self.result, name))
                # relative to the runner's current folder, which is the test's scratch folder
                self.assertEqual("    log: out/logs/%s.log" % name, lines[i + 1])
                if captures:
                    self.assertEqual("    captures in out/captures/: " + captures, lines[i + 2])
                else:
                    self.assertFalse(lines[i + 2].startswith("    captures"), lines[i + 2])
        # a failure's output follows its line instead
        self.assertFalse(lines[lines.index(self.line(self.result, "fails")) + 1].startswith("    log:"))

    def test_only_takes_a_programs_name_for_all_its_entries(self):
        for only in ("check", "check.py"):
            with self.subTest(only):
                result = self.run_runner("--desktop", "800x600", "--only", only, "fails")
                ran = [l.split(" ")[1].rstrip(":") for l in result.stdout.splitlines()
                       if l.split(" ")[0] in ("PASS", "FAIL", "SKIP")]
                self.assertEqual(["passes", "passes_fixed", "fails", "needs_big_desktop", "passes_again"], ran)

    def test_the_arguments_after_two_dashes_go_to_the_programs_and_not_the_scripts(self):
        repo = os.path.join(self.dir, "args-repo")
        os.makedirs(os.path.join(repo, "tests"), exist_ok=True)
        with open(os.path.join(repo, "tests", "prints_args.py"), "w") as f:
            f.write(PRINTS_ARGS)
        try:
            self.write_list(ENTRIES + [{"name": "scripted", "script": "tests/prints_args.py", "args": ["{out}"]}])
            result = self.run_runner("--desktop", "800x600", "--repo", repo, "--only", "prints_its_args", "scripted",
                                     "--", "--gtest_filter=Suite.Case*", "two words", "--")
        finally:
            self.write_list(ENTRIES)
        self.assertEqual(0, result.returncode, result.stdout)
        for name, args in (("prints_its_args", ["--own", "--gtest_filter=Suite.Case*", "two words", "--"]),
                           ("scripted", [self.captures])):
            with self.subTest(name):
                with open(os.path.join(self.out, "logs", name + ".log")) as f:
                    self.assertEqual(args, json.loads(f.read()))

    def test_nothing_runs_when_the_list_or_the_program_is_wrong(self):
        digest = hashlib.sha256(b"MZpixelvista.exe").hexdigest()
        cases = [
            ("unknown key", [dict(ENTRIES[0], timout=5)], [], "unknown keys ['timout']"),
            ("unknown placeholder", [dict(ENTRIES[0], args=["{exe_path}"])], [], "unknown placeholder {exe_path}"),
            ("two of a name", [ENTRIES[0], ENTRIES[0]], [], "a second entry of that name"),
            ("unknown --only", ENTRIES, ["--only", "passes", "pases"],
             "no entries named pases; pases: did you mean passes?"),
            ("arguments for scripts only", ENTRIES + [{"name": "scripted", "script": "tests/args.py"}],
             ["--only", "scripted", "--", "--gtest_filter=A.*"], "the arguments after -- go to test programs"),
            ("another exe", ENTRIES, ["--expect-sha256", digest.replace(digest[0], "x")], "not the file expected"),
        ]
        try:
            for what, entries, args, message in cases:
                with self.subTest(what):
                    self.write_list(entries)
                    result = self.run_runner(*args)
                    self.assertEqual(2, result.returncode, result.stdout)
                    self.assertIn(message, result.stdout)
                    self.assertNotIn("PASS", result.stdout)
        finally:
            self.write_list(ENTRIES)

    def test_check_refuses_what_the_list_names_and_does_not_exist(self):
        # A repository of its own, so that the list's repository files are this test's.
        repo = os.path.join(self.dir, "repo")
        os.makedirs(os.path.join(repo, "tests"), exist_ok=True)
        for name in ("present.sh", "present.py"):
            with open(os.path.join(repo, "tests", name), "w") as f:
                f.write("")
        good = {"name": "uses_the_repo", "program": "check.py",
                "args": ["--r={repo:tests/present.sh}", "{file:helper.dll}"],
                "wine_args": ["--w={repo:tests/present.sh}"]}
        cases = [
            # (what, the entries beside the good one, a stray file in the folder, the problem)
            ("a missing {repo:} file in args",
             [dict(good, name="rec", args=["--rec={repo:tests/absent.sh}"])], None,
             "rec: the repository has no tests/absent.sh"),
            ("a missing {repo:} file in wine_args",
             [dict(good, name="rec", wine_args=["--rec={repo:tests/absent.sh}"])], None,
             "rec: the repository has no tests/absent.sh"),
            ("a missing script", [{"name": "scripted", "script": "tests/absent.py"}], None,
             "scripted: the repository has no tests/absent.py"),
            ("a missing via script",
             [{"name": "routed", "program": "check.py", "via": ["tests/absent.py"]}], None,
             "routed: the repository has no tests/absent.py"),
            ("a missing program", [{"name": "gone", "program": "gone_test.exe"}], None,
             "gone: gone_test.exe is not in the folder"),
            ("a missing folder file",
             [{"name": "gone", "program": "check.py", "args": ["{file:gone.dll}"]}], None,
             "gone: gone.dll is not in the folder"),
            ("an orphan program", [], "orphan_test.exe",
             "orphan_test.exe is in the folder but no entry runs or names it"),
        ]
        try:
            self.write_list([good, {"name": "scripted_ok", "script": "tests/present.py"}])
            result = self.run_runner("--check", "--repo", repo)
            self.assertEqual(0, result.returncode, result.stdout)
            for what, entries, stray, problem in cases:
                with self.subTest(what):
                    self.write_list([good] + entries)
                    if stray:
                        with open(os.path.join(self.folder, stray), "wb") as f:
                            f.write(b"MZ")
                    try:
                        result = self.run_runner("--check", "--repo", repo)
                    finally:
                        if stray:
                            os.remove(os.path.join(self.folder, stray))
                    self.assertEqual(1, result.returncode, result.stdout)
                    self.assertIn("FAIL " + problem, result.stdout)
        finally:
            self.write_list(ENTRIES)
        self.assertEqual(0, self.run_runner("--check").returncode)


def load_runner():
    found = importlib.util.spec_from_file_location("run_windows_tests", RUNNER)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


class FakeJobs:
    """Stands in for the Windows calls: records them in order; `fails` names the one that fails,
    `crashed` the processes of the job that ended by an exception."""

    def __init__(self, calls, fails=None, crashed=()):
        self.calls, self.fails, self.crashed_pids = calls, fails, list(crashed)

    def _call(self, *what):
        self.calls.append(what)
        if what[0] == self.fails:
            raise OSError("%s failed: access is denied" % what[0])

    def create(self):
        self._call("create")
        return "job"

    def assign(self, job, pid):
        self._call("assign", job, pid)

    def resume(self, pid):
        self._call("resume", pid)

    def terminate(self, job):
        self._call("terminate", job)

    def crashed(self, job):
        self._call("crashed", job)
        return self.crashed_pids

    def close(self, job):
        self._call("close", job)


class FakeProcess:
    """A started process: `exits` is its exit code, or None for one that never ends by itself."""
    pid = 4242

    def __init__(self, calls, exits):
        self.calls, self.exits = calls, exits

    def wait(self, timeout=None):
        self.calls.append(("wait", timeout))
        if self.exits is None and timeout is not None:
            raise subprocess.TimeoutExpired("test", timeout)
        return self.exits

    def kill(self):
        self.calls.append(("kill",))


class WindowsJobTest(unittest.TestCase):
    """The runner's Windows branch, with the Windows calls faked: the test program is in its job
    before it runs anything, and the job ends whatever is left however the program ends."""

    def run_in_job(self, exits, fails=None, crashed=(), log=None):
        runner = load_runner()
        calls = []

        def popen(cmd, **kwargs):
            calls.append(("start", cmd, kwargs["creationflags"] & runner.CREATE_SUSPENDED != 0))
            self.environment = kwargs.get("env")
            return FakeProcess(calls, exits)

        try:
            result = runner.run_in_job(["test.exe"], log, 30, FakeJobs(calls, fails, crashed), popen)
        except OSError as e:
            result = e
        return result, calls

    def test_the_program_runs_in_its_job_and_the_job_ends_what_is_left(self):
        started = [("create",), ("start", ["test.exe"], True), ("assign", "job", 4242), ("resume", 4242)]
        cases = [
            ("exits", 3, 3, started + [("wait", 30), ("terminate", "job"), ("wait", None), ("crashed", "job"),
                                   ("close", "job")]),
            ("times out", None, None, started + [("wait", 30), ("terminate", "job"), ("wait", None), ("crashed", "job"),
                                   ("close", "job")]),
        ]
        for what, exits, code, calls in cases:
            with self.subTest(what):
                self.assertEqual((code, calls), self.run_in_job(exits))

    def test_a_crash_the_job_saw_fails_the_test(self):
        # Windows prints nothing when a process crashes: a child's crash goes into the log, and
        # so does the test program's own, whose exit status says it too.
        runner = load_runner()
        log = io.BytesIO()
        code, _ = self.run_in_job(0, crashed=[5150], log=log)
        with tempfile.NamedTemporaryFile("wb", suffix=".log", delete=False) as f:
            f.write(log.getvalue())
        try:
            results = runner.read_results(f.name)
            self.assertEqual(("FAIL", "a process crashed: %s: process 5150 ended by an exception" % runner.CRASHED),
                             runner.judge(code, None, results, f.name))
        finally:
            os.remove(f.name)
        cases = [
            (0xC0000005, "FAIL", "crashed: exit status 0xC0000005"),
            (0xC0000409, "FAIL", "crashed: exit status 0xC0000409"),
            (-11, "FAIL", "ended by signal 11"),
            (3, "FAIL", "exit code 3"),
            (0, "PASS", ""),
        ]
        for code, verdict, reason in cases:
            with self.subTest(code=code):
                self.assertEqual((verdict, reason), runner.judge(code, 77, runner.Results(), os.devnull))

    def test_the_program_gets_the_runners_environment(self):
        with unittest.mock.patch.dict(os.environ, {"PV_TEST_INPUT_DELAY_MS": "7"}):
            self.run_in_job(0)
        # None would inherit it too; the runner hands it on explicitly
        self.assertIsNotNone(self.environment)
        self.assertEqual("7", self.environment.get("PV_TEST_INPUT_DELAY_MS"))
        self.assertEqual(os.environ.get("PATH"), self.environment.get("PATH"))

    def test_a_program_that_cannot_be_put_in_a_job_never_runs(self):
        cases = [
            ("create", [("create",)]),
            ("assign", [("create",), ("start", ["test.exe"], True), ("assign", "job", 4242), ("kill",),
                        ("wait", None), ("close", "job")]),
            ("resume", [("create",), ("start", ["test.exe"], True), ("assign", "job", 4242), ("resume", 4242),
                        ("kill",), ("wait", None), ("close", "job")]),
        ]
        for fails, calls in cases:
            with self.subTest(fails):
                error, got = self.run_in_job(0, fails)
                self.assertIsInstance(error, OSError)
                self.assertIn(fails + " failed", str(error))
                self.assertEqual(calls, got)


if __name__ == "__main__":
    unittest.main()
