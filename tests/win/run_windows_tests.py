#!/usr/bin/env python3
"""Runs the Windows tests of windows_tests.json against a folder that holds pixelvista.exe, the test
programs and the list (the build's windows-tests folder, or the CI artifact):

    run_windows_tests.py FOLDER [--out DIR] [--desktop WxH] [--platform NAME] [--only NAME ...]
                         [--launcher CMD] [--desktop-only] [--expect-sha256 HEX] [--check]
                         [-- PROGRAM-ARGS...]

--only takes entries' names, or a program's (pixels_test or pixels_test.exe; a script's, tour or
tests/blackbox/tour.py) for every entry that runs it. What follows "--" goes to every test program
the run starts, after its entry's own arguments (one GoogleTest case: -- --gtest_filter=PATTERN);
the black-box scripts take none.

On Windows each program runs directly on this desktop, at its size and DPI (physical pixels), in
a job object of its own from its first instruction: when it ends or times out, every process it
started ends with it.
Elsewhere it runs under Wine through the launcher (scripts/wine-exec.sh --screen WxH --dpi N
PROGRAM ARGS...), with paths as Wine sees them (Z:...); entries that take the desktop's size get
--desktop (default 1920x1080) at 96 dpi. An entry that cannot run here (it needs X, a desktop of
another size, a DPI other than the desktop's...) is skipped by name, with the reason.

Prints a line per test (PASS with its GoogleTest cases and those that skipped themselves, FAIL
with the reason and the test's output, SKIP with the reason), then the cases skipped inside
passing entries and the failed entries with their logs, then `N passed, N failed, N skipped` as
the last line; exits 1 if any failed, 2 on a usage error. A test fails whatever its exit code when
its log shows that a process crashed (Wine's "Unhandled page fault" or "Unhandled exception"; on
Windows an exit status of NTSTATUS' error kind, from the program or any process it started).
Each test's output is kept in OUT/logs/NAME.log, its captures in OUT/captures/ ({out}); a passing
test's line is followed by the paths of both. --check only checks the list against the folder
and the repository: every program, file and repository file it names is there, and every program
there has an entry.
Needs only Python 3's standard library.
"""
import argparse
import collections
import difflib
import hashlib
import json
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import time

LIST_NAME = "windows_tests.json"
EXE_NAME = "pixelvista.exe"
DEFAULT_TIMEOUT = 120
WINE_DESKTOP = "1920x1080"
# Wine's prefix is made at 96 dpi; the launcher sets any other for one run.
WINE_DESKTOP_DPI = 96
# A timed-out test gets this long to clean up (wine-exec.sh stops wineserver and Xvfb) before
# its whole process group is killed.
GRACE_SECONDS = 30
# Of a failing test's output, the end is printed; the whole of it stays in its log.
OUTPUT_LINES = 200

ENTRY_KEYS = {"name", "about", "program", "script", "via", "args", "wine_args", "screen", "dpi",
              "min_screen", "timeout", "needs", "skip_code", "skip_on"}
NEEDS = {
    "x": "an X server and xdotool (Linux only)",
    "wine": "Wine's own mechanisms",
}
# What the black-box scripts run besides Python.
X_TOOLS = ("Xvfb", "xdotool", "xwd", "xwininfo")
SIZE = re.compile(r"^([1-9][0-9]*)x([1-9][0-9]*)$")
PLACEHOLDER = re.compile(r"\{([^{}]*)\}")
NAME = re.compile(r"^[A-Za-z0-9_.-]+$")


class ListError(Exception):
    """The list is malformed: nothing runs."""


class UsageError(Exception):
    pass


class EntryError(Exception):
    """One entry cannot be run as the list gives it: it fails, the others run."""


def parse_size(text):
    m = SIZE.match(text) if isinstance(text, str) else None
    return (int(m.group(1)), int(m.group(2))) if m else None


def size_text(size):
    return "%dx%d" % size


# ---- the list ----

def _check_args(where, values, has_screen):
    if not isinstance(values, list) or not all(isinstance(v, str) for v in values):
        raise ListError("%s: must be a list of strings" % where)
    for value in values:
        if PLACEHOLDER.sub("", value).count("{") or PLACEHOLDER.sub("", value).count("}"):
            raise ListError("%s: unbalanced braces in %r" % (where, value))
        for key in PLACEHOLDER.findall(value):
            kind, _, arg = key.partition(":")
            if key in ("exe", "out", "dpi"):
                continue
            if key == "screen":
                if not has_screen:
                    raise ListError("%s: {screen} in an entry whose screen is its own" % where)
                continue
            if kind == "file" and NAME.match(arg):
                continue
            if kind == "repo" and arg and not arg.startswith("/") and ".." not in arg.split("/"):
                continue
            raise ListError("%s: unknown placeholder {%s}" % (where, key))


def load_list(path):
    """The list's entries, checked, with the defaults filled in."""
    try:
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
    except (OSError, ValueError) as e:
        raise ListError("%s: %s" % (path, e))
    if not isinstance(data, dict) or not isinstance(data.get("tests"), list):
        raise ListError("%s: expected an object with a list \"tests\"" % path)
    unknown = set(data) - {"about", "tests"}
    if unknown:
        raise ListError("%s: unknown keys %s" % (path, sorted(unknown)))
    entries, names = [], set()
    for i, raw in enumerate(data["tests"]):
        if not isinstance(raw, dict) or not isinstance(raw.get("name"), str) or not NAME.match(raw["name"]):
            raise ListError("%s: entry %d needs a name of letters, digits, '_', '-', '.'" % (path, i))
        name = raw["name"]
        where = "%s: %s" % (path, name)
        if name in names:
            raise ListError("%s: a second entry of that name" % where)
        names.add(name)
        unknown = set(raw) - ENTRY_KEYS
        if unknown:
            raise ListError("%s: unknown keys %s" % (where, sorted(unknown)))
        e = dict(raw)
        if ("program" in e) == ("script" in e):
            raise ListError("%s: give either program (a file of the folder) or script" % where)
        if "program" in e and not (isinstance(e["program"], str) and NAME.match(e["program"])):
            raise ListError("%s: program must be a file name of the folder" % where)
        if "script" in e and not (isinstance(e["script"], str) and e["script"].endswith(".py")
                                  and not e["script"].startswith("/")):
            raise ListError("%s: script must be a .py file of the repository, relative to its root" % where)
        if "via" in e:
            via = e["via"]
            if "program" not in e or not isinstance(via, list) or not via or \
                    not all(isinstance(v, str) for v in via) or not via[0].endswith(".py"):
                raise ListError("%s: via is [SCRIPT.py, ARGS...] and goes with a program" % where)
        e.setdefault("screen", "desktop")
        e.setdefault("dpi", "desktop")
        e.setdefault("timeout", DEFAULT_TIMEOUT)
        e.setdefault("needs", [])
        e.setdefault("skip_on", {})
        e.setdefault("args", [])
        e.setdefault("wine_args", [])
        screen = e["screen"]
        if screen not in ("desktop", "own") and not parse_size(screen):
            raise ListError("%s: screen must be \"desktop\", \"own\" or WxH, not %r" % (where, screen))
        if screen == "own" and "script" not in e and "via" not in e:
            raise ListError("%s: only a script makes its own screen" % where)
        dpi = e["dpi"]
        if dpi != "desktop" and (not isinstance(dpi, int) or isinstance(dpi, bool) or dpi <= 0):
            raise ListError("%s: dpi must be \"desktop\" or a positive number" % where)
        if "min_screen" in e and (screen != "desktop" or not parse_size(e["min_screen"])):
            raise ListError("%s: min_screen is WxH and goes with screen \"desktop\"" % where)
        timeout = e["timeout"]
        if not isinstance(timeout, (int, float)) or isinstance(timeout, bool) or timeout <= 0:
            raise ListError("%s: timeout must be a positive number of seconds" % where)
        if not isinstance(e["needs"], list) or not set(e["needs"]) <= set(NEEDS):
            raise ListError("%s: needs is a list of %s" % (where, sorted(NEEDS)))
        if "skip_code" in e and (not isinstance(e["skip_code"], int) or not 0 < e["skip_code"] < 256):
            raise ListError("%s: skip_code must be an exit code, 1 to 255" % where)
        if not isinstance(e["skip_on"], dict) or \
                not all(isinstance(k, str) and isinstance(v, str) and v for k, v in e["skip_on"].items()):
            raise ListError("%s: skip_on maps a platform to the reason" % where)
        for key in ("args", "wine_args"):
            _check_args("%s: %s" % (where, key), e[key], screen != "own")
        entries.append(e)
    return entries


def named_files(entry):
    """The files of the folder an entry uses."""
    files = {entry["program"]} if "program" in entry else set()
    for value in entry["args"] + entry["wine_args"]:
        for key in PLACEHOLDER.findall(value):
            if key.startswith("file:"):
                files.add(key[5:])
            elif key == "exe":
                files.add(EXE_NAME)
    return files


def repo_files(entry):
    """The files of the repository an entry uses: its script, its via, its {repo:PATH}s."""
    files = {entry["script"]} if "script" in entry else set()
    if "via" in entry:
        files.add(entry["via"][0])
    for value in entry["args"] + entry["wine_args"]:
        for key in PLACEHOLDER.findall(value):
            if key.startswith("repo:"):
                files.add(key[5:])
    return files


def check_folder(folder, entries, repo):
    """What is wrong between the list and the folder (and the repository's scripts)."""
    problems = []
    if not os.path.isfile(os.path.join(folder, EXE_NAME)):
        problems.append("%s is not in %s" % (EXE_NAME, folder))
    used = {EXE_NAME}
    for e in entries:
        for f in sorted(named_files(e)):
            used.add(f)
            if not os.path.isfile(os.path.join(folder, f)):
                problems.append("%s: %s is not in the folder" % (e["name"], f))
        for path in sorted(repo_files(e)):
            if not repo:
                problems.append("%s: names %s of the repository, and no repository is known (--repo)"
                                % (e["name"], path))
            elif not os.path.isfile(os.path.join(repo, *path.split("/"))):
                problems.append("%s: the repository has no %s" % (e["name"], path))
    for f in sorted(os.listdir(folder)):
        if f.lower().endswith((".exe", ".dll")) and f not in used:
            problems.append("%s is in the folder but no entry runs or names it" % f)
    return problems


# ---- where we run ----

def find_repo(start):
    """The repository this runner lies in (or was built from), if any."""
    d = os.path.dirname(os.path.realpath(start))
    while True:
        if os.path.isfile(os.path.join(d, "scripts", "wine-exec.sh")) and \
                os.path.isfile(os.path.join(d, "tests", "win", LIST_NAME)):
            return d
        parent = os.path.dirname(d)
        if parent == d:
            return None
        d = parent


def windows_desktop():
    """The primary monitor's size in physical pixels and the system DPI."""
    import ctypes
    user32 = ctypes.WinDLL("user32")
    aware = False
    try:
        set_context = user32.SetProcessDpiAwarenessContext
        set_context.argtypes = [ctypes.c_void_p]
        aware = bool(set_context(ctypes.c_void_p(-4)))  # per monitor, version 2
    except AttributeError:
        pass
    if not aware:
        try:
            ctypes.WinDLL("shcore").SetProcessDpiAwareness(2)
        except (OSError, AttributeError):
            user32.SetProcessDPIAware()
    size = (user32.GetSystemMetrics(0), user32.GetSystemMetrics(1))
    try:
        dpi = user32.GetDpiForSystem()
    except AttributeError:
        gdi32 = ctypes.WinDLL("gdi32")
        user32.GetDC.restype = ctypes.c_void_p
        user32.GetDC.argtypes = [ctypes.c_void_p]
        user32.ReleaseDC.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        gdi32.GetDeviceCaps.argtypes = [ctypes.c_void_p, ctypes.c_int]
        dc = user32.GetDC(None)
        dpi = gdi32.GetDeviceCaps(dc, 88)  # LOGPIXELSX
        user32.ReleaseDC(None, dc)
    return size, dpi


def detect_platform():
    if os.name == "nt":
        return "windows"
    try:
        version = subprocess.run(["wine", "--version"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                 universal_newlines=True, timeout=60).stdout
    except (OSError, subprocess.SubprocessError):
        return "linux"
    m = re.match(r"wine-(\d+)", version.strip())
    return "wine" + m.group(1) if m else "linux"


class Context:
    def __init__(self, folder, out, platform, desktop, dpi, launcher, launcher_is_wine, repo, desktop_only):
        self.folder, self.out, self.platform = folder, out, platform
        self.desktop, self.dpi = desktop, dpi
        self.launcher, self.launcher_is_wine = launcher, launcher_is_wine
        self.repo, self.desktop_only = repo, desktop_only
        self.windows = os.name == "nt"
        self.captures = os.path.join(out, "captures")
        self.program_args = []

    def as_seen(self, path, host):
        """A path as a Windows program sees it (Wine: drive Z:), or as the host does."""
        if host or self.windows:
            return path
        return "Z:" + path

    def screen(self, entry):
        return None if entry["screen"] == "own" else \
            self.desktop if entry["screen"] == "desktop" else parse_size(entry["screen"])

    def entry_dpi(self, entry):
        return self.dpi if entry["dpi"] == "desktop" else entry["dpi"]


def skip_reason(entry, ctx):
    """Why an entry cannot run here, or None."""
    if ctx.platform in entry["skip_on"]:
        return "not on %s: %s" % (ctx.platform, entry["skip_on"][ctx.platform])
    for need in entry["needs"]:
        if ctx.windows:
            return "needs %s; this is Windows" % NEEDS[need]
        if need == "x":
            missing = [t for t in X_TOOLS if not shutil.which(t)]
            if missing:
                return "needs %s; not installed: %s" % (NEEDS[need], ", ".join(missing))
    # As a Windows desktop of this size would: a fixed screen of just that size runs too.
    if ctx.desktop_only and (entry["screen"] == "own" or ctx.screen(entry) != ctx.desktop
                             or ctx.entry_dpi(entry) != ctx.dpi):
        if entry["screen"] == "own":
            why = "makes its own screen"
        elif entry["screen"] != "desktop":
            why = "fixed screen " + entry["screen"]
        else:
            why = "fixed %d dpi" % entry["dpi"]
        return "%s; --desktop-only runs the tests at the desktop's size" % why
    if ctx.windows and entry["screen"] not in ("desktop", "own") and parse_size(entry["screen"]) != ctx.desktop:
        return "needs a %s desktop; this one is %s" % (entry["screen"], size_text(ctx.desktop))
    if "min_screen" in entry:
        w, h = parse_size(entry["min_screen"])
        if ctx.desktop[0] < w or ctx.desktop[1] < h:
            return "needs a desktop of at least %s; this one is %s" % (entry["min_screen"], size_text(ctx.desktop))
    if ctx.windows and entry["dpi"] != "desktop" and entry["dpi"] != ctx.dpi:
        return "needs %d dpi; the desktop has %d" % (entry["dpi"], ctx.dpi)
    return None


def expand(value, entry, ctx, host):
    def one(m):
        key = m.group(1)
        if key == "exe":
            return ctx.as_seen(os.path.join(ctx.folder, EXE_NAME), host)
        if key == "out":
            return ctx.as_seen(ctx.captures, host)
        if key == "screen":
            return size_text(ctx.screen(entry))
        if key == "dpi":
            return str(ctx.entry_dpi(entry))
        kind, _, arg = key.partition(":")
        if kind == "file":
            path = os.path.join(ctx.folder, arg)
            if not os.path.isfile(path):
                raise EntryError("%s is not in the folder" % arg)
            return ctx.as_seen(path, host)
        if not ctx.repo:
            raise EntryError("{%s} needs the repository (--repo)" % key)
        return os.path.join(ctx.repo, *arg.split("/"))
    return PLACEHOLDER.sub(one, value)


def command(entry, ctx):
    """The command line that runs an entry here, and whether it runs through Wine."""
    host = "script" in entry
    args = entry["args"] + ([] if ctx.windows else entry["wine_args"])
    args = [expand(a, entry, ctx, host) for a in args] + ([] if host else ctx.program_args)
    if "script" in entry or "via" in entry:
        if not ctx.repo:
            raise EntryError("its script is in the repository (--repo)")
        script = entry["script"] if host else entry["via"][0]
        cmd = [sys.executable, os.path.join(ctx.repo, *script.split("/"))]
        if host:
            return cmd + args, True
        program = os.path.join(ctx.folder, entry["program"])
        return cmd + entry["via"][1:] + [program] + args, True
    program = os.path.join(ctx.folder, entry["program"])
    if not os.path.isfile(program):
        raise EntryError("%s is not in the folder" % entry["program"])
    if ctx.windows:
        return [program] + args, False
    screen = size_text(ctx.screen(entry))
    return ctx.launcher + ["--screen", screen, "--dpi", str(ctx.entry_dpi(entry)), program] + args, \
        ctx.launcher_is_wine


# ---- running one program, and everything it starts ----

# Windows' process creation flags (subprocess names only some of them, and only on Windows).
CREATE_SUSPENDED = 0x00000004
CREATE_NEW_PROCESS_GROUP = 0x00000200
# What the runner writes into a log on Windows for each process of the test that crashed.
CRASHED = "run_windows_tests: crashed"


class WindowsJobs:
    """The Windows calls behind run_in_job: a job object that ends every process in it when its
    last handle closes, and the resumption of a process created suspended. Each failure raises
    OSError with the system's error."""

    def __init__(self):
        import ctypes
        from ctypes import wintypes
        self.ctypes = ctypes
        k32 = ctypes.WinDLL("kernel32", use_last_error=True)
        handle = wintypes.HANDLE
        for name, restype, argtypes in (
                ("CreateJobObjectW", handle, [ctypes.c_void_p, wintypes.LPCWSTR]),
                ("SetInformationJobObject", wintypes.BOOL, [handle, ctypes.c_int, ctypes.c_void_p, wintypes.DWORD]),
                ("OpenProcess", handle, [wintypes.DWORD, wintypes.BOOL, wintypes.DWORD]),
                ("AssignProcessToJobObject", wintypes.BOOL, [handle, handle]),
                ("CreateToolhelp32Snapshot", handle, [wintypes.DWORD, wintypes.DWORD]),
                ("Thread32First", wintypes.BOOL, [handle, ctypes.c_void_p]),
                ("Thread32Next", wintypes.BOOL, [handle, ctypes.c_void_p]),
                ("OpenThread", handle, [wintypes.DWORD, wintypes.BOOL, wintypes.DWORD]),
                ("ResumeThread", wintypes.DWORD, [handle]),
                ("TerminateJobObject", wintypes.BOOL, [handle, wintypes.UINT]),
                ("CreateIoCompletionPort", handle, [handle, handle, ctypes.c_size_t, wintypes.DWORD]),
                ("GetQueuedCompletionStatus", wintypes.BOOL,
                 [handle, ctypes.POINTER(wintypes.DWORD), ctypes.POINTER(ctypes.c_size_t),
                  ctypes.POINTER(ctypes.c_void_p), wintypes.DWORD]),
                ("CloseHandle", wintypes.BOOL, [handle])):
            f = getattr(k32, name)
            f.restype, f.argtypes = restype, argtypes
        self.k32 = k32
        self.ports = {}

    def _error(self, what):
        """The system's error of the call just made, before another call replaces it."""
        error = self.ctypes.get_last_error()
        return OSError("%s failed: %s" % (what, self.ctypes.FormatError(error).strip() or "error %d" % error))

    def _fail(self, what):
        raise self._error(what)

    def create(self):
        """A new job whose processes end when its last handle closes (this runner's, at the latest)."""
        from ctypes import wintypes
        c = self.ctypes
        job = self.k32.CreateJobObjectW(None, None)
        if not job:
            self._fail("CreateJobObject")

        class BasicLimits(c.Structure):
            _fields_ = [("PerProcessUserTimeLimit", c.c_int64), ("PerJobUserTimeLimit", c.c_int64),
                        ("LimitFlags", wintypes.DWORD), ("MinimumWorkingSetSize", c.c_size_t),
                        ("MaximumWorkingSetSize", c.c_size_t), ("ActiveProcessLimit", wintypes.DWORD),
                        ("Affinity", c.c_size_t), ("PriorityClass", wintypes.DWORD),
                        ("SchedulingClass", wintypes.DWORD)]

        class IoCounters(c.Structure):
            _fields_ = [(name, c.c_uint64) for name in ("ReadOperationCount", "WriteOperationCount",
                                                        "OtherOperationCount", "ReadTransferCount",
                                                        "WriteTransferCount", "OtherTransferCount")]

        class ExtendedLimits(c.Structure):
            _fields_ = [("BasicLimitInformation", BasicLimits), ("IoInfo", IoCounters),
                        ("ProcessMemoryLimit", c.c_size_t), ("JobMemoryLimit", c.c_size_t),
                        ("PeakProcessMemoryUsed", c.c_size_t), ("PeakJobMemoryUsed", c.c_size_t)]

        limits = ExtendedLimits()
        limits.BasicLimitInformation.LimitFlags = 0x2000  # JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE
        # JobObjectExtendedLimitInformation
        if not self.k32.SetInformationJobObject(job, 9, c.byref(limits), c.sizeof(limits)):
            error = self._error("SetInformationJobObject")
            self.close(job)
            raise error
        # The job's messages come to a port of its own: among them, each process of the job that
        # ends by an exception (JOB_OBJECT_MSG_ABNORMAL_EXIT_PROCESS), the test's or any it started.
        port = self.k32.CreateIoCompletionPort(wintypes.HANDLE(-1).value, None, 0, 1)
        if not port:
            error = self._error("CreateIoCompletionPort")
            self.close(job)
            raise error
        self.ports[job] = port

        class AssociatePort(c.Structure):
            _fields_ = [("CompletionKey", c.c_void_p), ("CompletionPort", wintypes.HANDLE)]

        associate = AssociatePort(None, port)
        # JobObjectAssociateCompletionPortInformation
        if not self.k32.SetInformationJobObject(job, 7, c.byref(associate), c.sizeof(associate)):
            error = self._error("SetInformationJobObject (completion port)")
            self.close(job)
            raise error
        return job

    def assign(self, job, pid):
        process = self.k32.OpenProcess(0x0100 | 0x0001, False, pid)  # PROCESS_SET_QUOTA | PROCESS_TERMINATE
        if not process:
            self._fail("OpenProcess")
        try:
            if not self.k32.AssignProcessToJobObject(job, process):
                self._fail("AssignProcessToJobObject")
        finally:
            self.k32.CloseHandle(process)

    def resume(self, pid):
        """Resumes the one thread of a process created suspended."""
        from ctypes import wintypes
        c = self.ctypes

        class ThreadEntry(c.Structure):
            _fields_ = [("dwSize", wintypes.DWORD), ("cntUsage", wintypes.DWORD),
                        ("th32ThreadID", wintypes.DWORD), ("th32OwnerProcessID", wintypes.DWORD),
                        ("tpBasePri", c.c_long), ("tpDeltaPri", c.c_long), ("dwFlags", wintypes.DWORD)]

        snapshot = self.k32.CreateToolhelp32Snapshot(0x00000004, 0)  # TH32CS_SNAPTHREAD
        if not snapshot or snapshot == wintypes.HANDLE(-1).value:
            self._fail("CreateToolhelp32Snapshot")
        try:
            entry = ThreadEntry()
            entry.dwSize = c.sizeof(entry)
            more = self.k32.Thread32First(snapshot, c.byref(entry))
            while more and entry.th32OwnerProcessID != pid:
                more = self.k32.Thread32Next(snapshot, c.byref(entry))
        finally:
            self.k32.CloseHandle(snapshot)
        if not more:
            raise OSError("process %d has no thread to resume" % pid)
        thread = self.k32.OpenThread(0x0002, False, entry.th32ThreadID)  # THREAD_SUSPEND_RESUME
        if not thread:
            self._fail("OpenThread")
        try:
            if self.k32.ResumeThread(thread) == 0xFFFFFFFF:
                self._fail("ResumeThread")
        finally:
            self.k32.CloseHandle(thread)

    def terminate(self, job):
        self.k32.TerminateJobObject(job, 1)

    def crashed(self, job):
        """The ids of the job's processes that ended by an exception, as its port heard so far."""
        from ctypes import wintypes
        c = self.ctypes
        port = self.ports.get(job)
        message, key, overlapped = wintypes.DWORD(), c.c_size_t(), c.c_void_p()
        pids = []
        while port and self.k32.GetQueuedCompletionStatus(port, c.byref(message), c.byref(key),
                                                          c.byref(overlapped), 0):
            if message.value == 8:  # JOB_OBJECT_MSG_ABNORMAL_EXIT_PROCESS: the id in place of the OVERLAPPED
                pids.append(overlapped.value or 0)
        return pids

    def close(self, job):
        port = self.ports.pop(job, None)
        if port:
            self.k32.CloseHandle(port)
        self.k32.CloseHandle(job)


def wait_then_end(process, timeout, end):
    """The process's exit code, or None if it did not exit within timeout seconds. Then end()
    ends whatever it started, also on a normal exit: nothing a test started outlives it."""
    try:
        return process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        return None
    finally:
        end()


def test_environment(log=None):
    """What each test gets: this runner's whole environment, on every platform (Wine hands it on
    to the Windows program), so switches such as PV_TEST_INPUT_DELAY_MS reach the harness; and
    PV_TEST_LOG, its log as the program sees it, beside which the harness keeps the capture of a
    failed comparison of pixels."""
    env = dict(os.environ)
    if log:
        env["PV_TEST_LOG"] = log
    return env


def run_in_job(cmd, log, timeout, jobs, popen=subprocess.Popen, env=None):
    """Runs cmd in a job object of its own from its first instruction: created suspended, put in
    the job, then resumed, so that every process it starts is in the job too. When it ends or
    times out, the job ends them all; closing the job ends them as well, should this runner die.
    Returns the exit code, or None if it timed out; raises OSError if it cannot run so."""
    job = jobs.create()
    try:
        process = popen(cmd, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                        env=env or test_environment(), creationflags=CREATE_SUSPENDED | CREATE_NEW_PROCESS_GROUP)
        try:
            jobs.assign(job, process.pid)
            jobs.resume(process.pid)
        except BaseException:
            process.kill()  # it has run nothing yet
            process.wait()
            raise

        def end():
            jobs.terminate(job)
            process.wait()
        code = wait_then_end(process, timeout, end)
        # Windows prints nothing when a process crashes: the log says so, as Wine's would.
        for pid in jobs.crashed(job):
            log.write(("%s: process %d ended by an exception\n" % (CRASHED, pid)).encode())
        return code
    finally:
        jobs.close(job)


def _end_group(process, grace):
    """SIGTERM to the process group, then SIGKILL to whatever is left of it."""
    for sig, wait in ((signal.SIGTERM, grace), (signal.SIGKILL, None)):
        try:
            os.killpg(process.pid, sig)
        except (ProcessLookupError, PermissionError):
            pass
        try:
            process.wait(timeout=wait)
        except subprocess.TimeoutExpired:
            pass


def run_process(cmd, log_path, timeout, env=None):
    """Runs cmd with its output to log_path. Returns its exit code, or None if it timed out."""
    env = env or test_environment()
    with open(log_path, "wb") as log:
        if os.name == "nt":
            return run_in_job(cmd, log, timeout, WindowsJobs(), env=env)
        process = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                                   env=env, start_new_session=True)

        def end():
            if process.poll() is None:
                _end_group(process, GRACE_SECONDS)
            else:
                try:
                    os.killpg(process.pid, signal.SIGKILL)
                except (ProcessLookupError, PermissionError):
                    pass
        return wait_then_end(process, timeout, end)


def stop_wineserver(repo):
    """wineserver leaves the process group: a timed-out run may leave it behind."""
    prefix = os.environ.get("PV_WINEPREFIX") or (os.path.join(repo, "build", "wineprefix") if repo else None)
    if prefix and shutil.which("wineserver"):
        subprocess.run(["wineserver", "-k"], env=dict(os.environ, WINEPREFIX=prefix),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60, check=False)


def last_line(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            lines = [line.strip() for line in f if line.strip()]
    except OSError:
        return ""
    return lines[-1] if lines else ""


def print_output(name, path):
    with open(path, encoding="utf-8", errors="replace") as f:
        lines = f.read().splitlines()
    print("---- output of %s (%s) ----" % (name, path))
    if len(lines) > OUTPUT_LINES:
        print("[... %d lines left out ...]" % (len(lines) - OUTPUT_LINES))
    for line in lines[-OUTPUT_LINES:]:
        print(line)
    print("---- end of %s ----" % name, flush=True)


def run_entry(entry, ctx, cmd, through_wine, log_path):
    """('PASS' | 'FAIL' | 'SKIP', reason, the log's Results)."""
    try:
        code = run_process(cmd, log_path, entry["timeout"],
                           test_environment(ctx.as_seen(log_path, "script" in entry)))
    except OSError as e:
        return "FAIL", "cannot start %s: %s" % (cmd[0], e), Results()
    results = read_results(log_path)
    if code is None:
        if through_wine:
            stop_wineserver(ctx.repo)
        return "FAIL", "timed out after %g s, ended with everything it started" % entry["timeout"], results
    verdict, reason = judge(code, entry.get("skip_code"), results, log_path)
    return verdict, reason, results


# ---- what a test's log says ----

GTEST_RAN = re.compile(r"^\[==========\] (\d+) tests? from \d+ test (?:suite|case)s? ran\.")
GTEST_RUN = re.compile(r"^\[ RUN      \] ")
# GTEST_SKIP() prints "FILE:LINE: Skipped", then its message, then the case's end.
GTEST_SKIP_MARK = re.compile(r"^(?:.*:\d+: )?Skipped$")
GTEST_SKIPPED = re.compile(r"^\[  SKIPPED \] (\S+) \(\d+ ms\)$")
# A process of the test crashed: Wine says so in the output it shares with the test's; on Windows
# the runner writes CRASHED into the log for each one its job saw end by an exception.
CRASH = re.compile(r"Unhandled (?:page fault|exception)|" + re.escape(CRASHED))
# An exit status of NTSTATUS' error kind (0xC0000005 an access violation, 0xC0000409 a stack
# buffer overrun...): the process ended by an exception, not by its own exit.
NTSTATUS_ERROR = 0xC0000000


class Results:
    """What a log says beyond the exit code: GoogleTest's count of cases (None when it ran none),
    the cases that skipped themselves [(name, reason)], and the first line that shows a crash."""

    def __init__(self, cases=None, skipped=(), crash=None):
        self.cases, self.skipped, self.crash = cases, list(skipped), crash


def read_results(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            lines = f.read().splitlines()
    except OSError:
        return Results()
    results = Results()
    message = None  # the lines of the skip message being read, if one is
    for line in lines:
        line = line.rstrip()
        if results.crash is None and CRASH.search(line):
            results.crash = line.strip()
        m = GTEST_RAN.match(line)
        if m:
            results.cases = (results.cases or 0) + int(m.group(1))
            continue
        m = GTEST_SKIPPED.match(line)
        if m:
            reason = " ".join(l.strip() for l in message or [] if l.strip())
            results.skipped.append((m.group(1), reason))
            message = None
        elif GTEST_RUN.match(line):
            message = None
        elif GTEST_SKIP_MARK.match(line):
            message = []
        elif message is not None:
            message.append(line)
    return results


def skip_text(skipped):
    """The reasons of skipped cases in a few words: each reason once, with how many gave it."""
    # Counted in the order each reason first came.
    reasons = collections.Counter(reason or "no reason given" for _, reason in skipped)
    if len(reasons) == 1:
        return next(iter(reasons))
    return "; ".join("%s (%d)" % given for given in reasons.items())


def judge(code, skip_code, results, log_path):
    """The verdict on a program that ended with code: ('PASS' | 'FAIL' | 'SKIP', reason)."""
    if code >= NTSTATUS_ERROR:
        return "FAIL", "crashed: exit status 0x%08X" % code
    if code < 0:
        return "FAIL", "ended by signal %d" % -code
    if results.crash:
        return "FAIL", "a process crashed: %s" % results.crash
    if code == 0:
        return "PASS", ""
    if code == skip_code:
        if results.skipped:
            return "SKIP", skip_text(results.skipped)
        reason = re.sub(r"^SKIP:?\s*", "", last_line(log_path))
        return "SKIP", reason or "exit code %d: cannot run here" % code
    return "FAIL", "exit code %d" % code


def cases_text(results):
    """'12 cases, 3 skipped: REASON' for a program that ran GoogleTest cases, else ''."""
    if results.cases is None:
        return ""
    text = "%d case%s" % (results.cases, "" if results.cases == 1 else "s")
    if results.skipped:
        text += ", %d skipped: %s" % (len(results.skipped), skip_text(results.skipped))
    return text


def print_closing(skipped_inside, failed):
    """Before the closing count: the cases that skipped inside passing entries, each with its
    entry, and the failed entries with their logs."""
    if skipped_inside:
        print("%d case%s skipped inside passing entries:" % (len(skipped_inside), "" if len(skipped_inside) == 1 else "s"))
        for entry, case, reason in skipped_inside:
            print("  %s: %s (%s)" % (entry, case, reason or "no reason given"))
    if failed:
        print("%d failed entr%s:" % (len(failed), "y" if len(failed) == 1 else "ies"))
        for name, log in failed:
            print("  %s: %s" % (name, log))


# ---- what the command line picks ----

def split_program_args(argv):
    """The runner's own arguments, and those after the first "--", for the test programs."""
    if "--" not in argv:
        return argv, []
    i = argv.index("--")
    return argv[:i], argv[i + 1:]


def _program_names(entry):
    """The names --only knows an entry by besides its own: its program's or its script's."""
    if "program" in entry:
        program = entry["program"]
        return {program, os.path.splitext(program)[0]}
    script = entry["script"]
    return {script, os.path.splitext(os.path.basename(script))[0]}


def select_entries(entries, names):
    """The entries --only names, in the list's order: an entry by its name, or every entry of a
    program or script. A name that is neither fails with the names it is close to."""
    chosen, unknown = set(), []
    for name in names:
        hits = [e for e in entries if e["name"] == name] or \
            [e for e in entries if name in _program_names(e)]
        if not hits:
            unknown.append(name)
        chosen.update(e["name"] for e in hits)
    if unknown:
        # the programs' and scripts' short names only, beside the entries'
        known = sorted({e["name"] for e in entries} |
                       {n for e in entries for n in _program_names(e) if "." not in n})
        hints = []
        for name in unknown:
            close = [k for k in known if name.lower() in k.lower()] or \
                difflib.get_close_matches(name, known, n=5, cutoff=0.6)
            if close:
                hints.append("%s: did you mean %s?" % (name, ", ".join(close[:8])))
        raise UsageError("no entries named %s%s" % (", ".join(unknown), "; " + "; ".join(hints) if hints else ""))
    return [e for e in entries if e["name"] in chosen]


# ---- where an entry's files are ----

def files_in(folder):
    """Each file of folder with its modification time and size."""
    try:
        names = os.listdir(folder)
    except OSError:
        return {}
    found = {}
    for name in names:
        try:
            st = os.stat(os.path.join(folder, name))
        except OSError:
            continue
        found[name] = (st.st_mtime_ns, st.st_size)
    return found


def shown(path):
    """A path as short as it is clear: relative to the current folder when inside it."""
    try:
        rel = os.path.relpath(path)
    except ValueError:  # Windows: another drive
        return path
    return path if rel.startswith("..") else rel


def where_lines(log_path, captures, before):
    """The lines that say where an entry's log and the captures it made or rewrote are."""
    made = sorted(n for n, seen in files_in(captures).items() if before.get(n) != seen)
    lines = ["    log: %s" % shown(log_path)]
    if made:
        lines.append("    captures in %s: %s" % (shown(captures) + os.sep, " ".join(made)))
    return lines


def sha256(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def _raise_exit(signum, _frame):
    raise SystemExit(128 + signum)


def main(argv):
    argv, program_args = split_program_args(argv)
    parser = argparse.ArgumentParser(description="Runs the Windows tests of %s against a folder." % LIST_NAME)
    parser.add_argument("folder", help="the folder with pixelvista.exe, the test programs and the list")
    parser.add_argument("--out", help="where captures and logs go (default: FOLDER/out)")
    parser.add_argument("--desktop", help="under Wine: the size of the entries that take the desktop's "
                                          "(default %s); on Windows the desktop has its own" % WINE_DESKTOP)
    parser.add_argument("--platform", help="the platform's name for the list's skip_on (default: windows, "
                                           "or wine and its major version)")
    parser.add_argument("--only", nargs="+", metavar="NAME",
                        help="run only these entries, or every entry of these programs or scripts")
    parser.add_argument("--launcher", help="under Wine: the command that runs a program "
                                           "(default: the repository's scripts/wine-exec.sh)")
    parser.add_argument("--desktop-only", action="store_true",
                        help="skip the entries of their own screen, or of a fixed screen or DPI other than "
                             "the desktop's (what a Windows desktop of that size runs)")
    parser.add_argument("--expect-sha256", metavar="HEX", help="refuse to run unless pixelvista.exe has it")
    parser.add_argument("--repo", help="the repository, for its scripts (default: the one this runner is in)")
    parser.add_argument("--list", help="the list (default: FOLDER/%s)" % LIST_NAME)
    parser.add_argument("--check", action="store_true", help="only check the list against the folder")
    parser.epilog = "Arguments after -- go to every test program run, after its entry's own " \
                    "(-- --gtest_filter=PATTERN runs the matching cases)."
    opts = parser.parse_args(argv)
    # A test's output may hold what the console's code page cannot show (Windows, in CI).
    for stream in (sys.stdout, sys.stderr):
        if hasattr(stream, "reconfigure"):
            stream.reconfigure(errors="backslashreplace")

    folder = os.path.abspath(opts.folder)
    repo = os.path.abspath(opts.repo) if opts.repo else find_repo(__file__)
    try:
        if not os.path.isdir(folder):
            raise UsageError("no folder %s" % folder)
        entries = load_list(opts.list or os.path.join(folder, LIST_NAME))
        if opts.check:
            problems = check_folder(folder, entries, repo)
            for p in problems:
                print("FAIL %s" % p)
            print("%d entries; %s" % (len(entries), "%d problems" % len(problems) if problems else
                                      "every program and file they name is in the folder or the "
                                      "repository, and every program there has an entry"))
            return 1 if problems else 0
        if opts.only:
            entries = select_entries(entries, opts.only)
        if program_args and all("script" in e for e in entries):
            raise UsageError("the arguments after -- go to test programs, and these entries run scripts only")
        if os.name == "nt":
            if opts.desktop or opts.launcher:
                raise UsageError("on Windows the tests run directly on this desktop: no --desktop, no --launcher")
            desktop, dpi = windows_desktop()
            launcher, launcher_is_wine = None, False
        else:
            desktop = parse_size(opts.desktop or WINE_DESKTOP)
            if not desktop:
                raise UsageError("--desktop takes WxH, not %r" % opts.desktop)
            dpi = WINE_DESKTOP_DPI
            if opts.launcher:
                launcher, launcher_is_wine = shlex.split(opts.launcher), False
            elif repo:
                launcher, launcher_is_wine = [os.path.join(repo, "scripts", "wine-exec.sh")], True
            else:
                raise UsageError("no repository found to launch Wine from: give --repo or --launcher")
        exe = os.path.join(folder, EXE_NAME)
        if not os.path.isfile(exe):
            raise UsageError("no %s in %s" % (EXE_NAME, folder))
    except (ListError, UsageError) as e:
        print("run_windows_tests: %s" % e, file=sys.stderr)
        return 2

    digest = sha256(exe)
    print("%s SHA-256: %s" % (exe, digest))
    if opts.expect_sha256 and digest != opts.expect_sha256.strip().lower():
        print("run_windows_tests: %s is not the file expected (SHA-256 %s)" % (EXE_NAME, opts.expect_sha256),
              file=sys.stderr)
        return 2
    out = os.path.abspath(opts.out or os.path.join(folder, "out"))
    logs = os.path.join(out, "logs")
    os.makedirs(logs, exist_ok=True)
    ctx = Context(folder, out, opts.platform or detect_platform(), desktop, dpi, launcher, launcher_is_wine,
                  repo, opts.desktop_only)
    ctx.program_args = program_args
    os.makedirs(ctx.captures, exist_ok=True)
    print("platform %s; desktop %s at %d dpi; %d tests; output in %s"
          % (ctx.platform, size_text(desktop), dpi, len(entries), out), flush=True)

    if os.name != "nt":
        for s in (signal.SIGTERM, signal.SIGHUP):
            signal.signal(s, _raise_exit)
    counts = {"PASS": 0, "FAIL": 0, "SKIP": 0}
    runs = {}
    skipped_inside, failed = [], []
    for entry in entries:
        name = entry["name"]
        log_path = os.path.join(logs, name + ".log")
        if os.path.exists(log_path):
            os.remove(log_path)
        started = time.monotonic()
        captures_before = files_in(ctx.captures)
        verdict, reason, ran = "SKIP", skip_reason(entry, ctx), False
        results = Results()
        if reason is None:
            try:
                cmd, through_wine = command(entry, ctx)
                key = (tuple(cmd), ctx.screen(entry), ctx.entry_dpi(entry))
                if key in runs:
                    reason = "the same run as %s here" % runs[key]
                else:
                    runs[key] = name
                    ran = True
                    verdict, reason, results = run_entry(entry, ctx, cmd, through_wine, log_path)
            except EntryError as e:
                verdict, reason = "FAIL", str(e)
        counts[verdict] += 1
        took = " (%.1f s)" % (time.monotonic() - started) if ran else ""
        if verdict == "PASS":
            skipped_inside += [(name, case, why) for case, why in results.skipped]
            cases = cases_text(results)
            print("PASS %s%s%s" % (name, " (%s)" % cases if cases else "", took), flush=True)
            print("\n".join(where_lines(log_path, ctx.captures, captures_before)), flush=True)
        else:
            print("%s %s%s%s" % (verdict, name, ": " + reason if reason else "", took), flush=True)
        if verdict == "FAIL":
            failed.append((name, log_path if ran else "no log: it did not start"))
            if ran:
                print_output(name, log_path)
    print_closing(skipped_inside, failed)
    print("%d passed, %d failed, %d skipped" % (counts["PASS"], counts["FAIL"], counts["SKIP"]), flush=True)
    return 1 if counts["FAIL"] else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
