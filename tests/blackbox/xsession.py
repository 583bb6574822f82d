"""A private X server with a Windows program under Wine on it, driven by real X input
(xdotool, through XTEST) and judged by screen captures and X window geometry only.

    with Session([exe], Xvfb(1920, 1080), out_dir) as s:
        s.wait_for("the dialog", lambda: s.geometry() == (720, 380, 480, 320))
        s.click(845, 432)

The X server is either Xvfb (one screen, one monitor) or Xorg with its dummy video driver,
whose RandR outputs Wine 8 reports as separate monitors (DummyXorg). Everything a session
starts (the server, wine-exec.sh and the prefix's wineserver) is stopped when the `with`
block ends, however it ends; SIGTERM, SIGINT and SIGHUP end it too.
"""
import collections
import ctypes
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(REPO, "scripts"))
import xcapture  # noqa: E402

# The program's top-level window carries the application's caption.
TOP_WINDOW_NAME = "^Pixelvista"
POLL_INTERVAL = 0.05
# ctest's code for a test that cannot run here.
SKIP = 77


class TourFailure(Exception):
    pass


class _CursorImage(ctypes.Structure):
    """XFixesCursorImage: the image the pointer shows, ARGB in one unsigned long a pixel."""
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short),
                ("width", ctypes.c_ushort), ("height", ctypes.c_ushort),
                ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("cursor_serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]


def _xfixes():
    """libX11 and libXfixes, as Wine's own X driver loads them (Debian's Wine depends on both)."""
    try:
        x11, xfixes = ctypes.CDLL("libX11.so.6"), ctypes.CDLL("libXfixes.so.3")
    except OSError as e:
        raise TourFailure("cannot read the X pointer: %s" % e)
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XFree.argtypes = [ctypes.c_void_p]
    xfixes.XFixesQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
    xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(_CursorImage)
    xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
    return x11, xfixes


def pointer_image(display):
    """(width, height, opaque pixels) of the image the X pointer shows now on `display`. Wine
    shows a window's cursor of none as an X cursor without one opaque pixel."""
    x11, xfixes = _xfixes()
    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        raise TourFailure("cannot open the X display %s to read the pointer" % display)
    try:
        base, error = ctypes.c_int(), ctypes.c_int()
        if not xfixes.XFixesQueryExtension(dpy, ctypes.byref(base), ctypes.byref(error)):
            raise TourFailure("the X server has no XFixes: the pointer cannot be read")
        image = xfixes.XFixesGetCursorImage(dpy)
        if not image:
            raise TourFailure("XFixesGetCursorImage gave nothing")
        try:
            c = image.contents
            opaque = sum(1 for i in range(c.width * c.height) if c.pixels[i] >> 24)
            return c.width, c.height, opaque
        finally:
            x11.XFree(image)
    finally:
        x11.XCloseDisplay(dpy)


class Unavailable(Exception):
    """What the test needs is not installed on this machine."""


def _raise_exit(signum, _frame):
    raise SystemExit(128 + signum)


def _stop(process, timeout):
    if process is None or process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def _read_display(process, read_fd, timeout, log):
    """The display number an X server started with -displayfd writes once it takes clients."""
    number = b""
    deadline = time.monotonic() + timeout
    while not number.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([read_fd], [], [], left)[0]:
            raise TourFailure("the X server did not report its display within %.0f s%s" % (timeout, log()))
        chunk = os.read(read_fd, 16)
        if not chunk:
            raise TourFailure("the X server exited with code %s%s" % (process.wait(), log()))
        number += chunk
    return ":" + number.decode().strip()


class Xvfb:
    """One screen of width x height: one monitor."""

    def __init__(self, width, height):
        self.width, self.height = width, height
        self.process = None
        self.display = None

    def start(self):
        read_fd, write_fd = os.pipe()
        try:
            self.process = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_fd), "-screen", "0",
                 "%dx%dx24" % (self.width, self.height), "-nolisten", "tcp", "-noreset"],
                pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            os.close(write_fd)
            write_fd = None
            self.display = _read_display(
                self.process, read_fd, 20,
                lambda: ": " + self.process.stderr.read().decode(errors="replace") if self.process.poll() is not None else "")
        finally:
            os.close(read_fd)
            if write_fd is not None:
                os.close(write_fd)

    def stop(self):
        _stop(self.process, 10)


# A monitor in X root coordinates. Wine puts the primary one at (0, 0) of the Windows
# desktop, so the others' Windows coordinates are these less the primary's.
Monitor = collections.namedtuple("Monitor", "x y width height primary")

# Two desktops of two monitors: a 1280x1024 one left of the primary 1920x1080 one, lower by
# an odd 55 pixels (Windows coordinates (-1280, 55)), or right of it, tops aligned.
TWO_MONITORS = {
    "left": [Monitor(0, 55, 1280, 1024, False), Monitor(1280, 0, 1920, 1080, True)],
    "right": [Monitor(0, 0, 1920, 1080, True), Monitor(1920, 0, 1280, 1024, False)],
}

DUMMY_DRIVER = "/usr/lib/xorg/modules/drivers/dummy_drv.so"
XORG_CONF = """\
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam {videoram}
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual {width} {height}
  EndSubSection
EndSection
"""


def _bounding_size(monitors):
    return (max(m.x + m.width for m in monitors if m), max(m.y + m.height for m in monitors if m))


class DummyXorg:
    """Xorg with the dummy video driver: one X screen whose RandR outputs DUMMY0, DUMMY1, ...
    are set to `monitors`. Wine 8 (with the 32-bit libXrandr) reports each as a monitor.
    Xorg's own Xinerama with two screens does not work with Wine 8, nor Xvfb's.
    `virtual` (width, height) declares the largest frame buffer that set_layout may grow to;
    by default the bounding box of `monitors`."""

    def __init__(self, monitors, virtual=None):
        self.monitors = list(monitors)
        self.width, self.height = _bounding_size(self.monitors)
        self.virtual = virtual or (self.width, self.height)
        self.process = None
        self.display = None
        self.dir = None
        self._modes = set()
        self._added = set()

    @staticmethod
    def check_available():
        missing = [what for what, ok in (("Xorg (xserver-xorg-core)", shutil.which("Xorg")),
                                         ("the dummy driver (xserver-xorg-video-dummy)", os.path.exists(DUMMY_DRIVER)),
                                         ("xrandr (x11-xserver-utils)", shutil.which("xrandr")))
                   if not ok]
        if missing:
            raise Unavailable("not installed: " + ", ".join(missing))

    def _log(self):
        path = os.path.join(self.dir, "Xorg.log")
        try:
            with open(path, errors="replace") as f:
                errors = [line.rstrip() for line in f if "(EE)" in line]
        except OSError:
            return ""
        return "; Xorg errors: " + " | ".join(errors[-5:]) if errors else ""

    def start(self):
        self.check_available()
        self.dir = tempfile.mkdtemp(prefix="pv-xorg-")
        conf = os.path.join(self.dir, "xorg.conf")
        # Video memory for the whole root at 32 bits a pixel, in KiB, with room to spare.
        width, height = self.virtual
        videoram = max(65536, width * height * 4 // 1024 * 2)
        with open(conf, "w") as f:
            f.write(XORG_CONF.format(videoram=videoram, width=width, height=height))
        read_fd, write_fd = os.pipe()
        try:
            self.process = subprocess.Popen(
                ["Xorg", "-displayfd", str(write_fd), "-config", conf,
                 "-logfile", os.path.join(self.dir, "Xorg.log"), "-noreset", "-nolisten", "tcp",
                 "-novtswitch", "-sharevts"],
                pass_fds=(write_fd,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL)
            os.close(write_fd)
            write_fd = None
            self.display = _read_display(self.process, read_fd, 30, self._log)
        finally:
            os.close(read_fd)
            if write_fd is not None:
                os.close(write_fd)
        self.set_layout(self.monitors)

    def _xrandr(self, *args):
        done = subprocess.run(["xrandr"] + list(args), env=dict(os.environ, DISPLAY=self.display),
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True,
                              timeout=30)
        if done.returncode != 0:
            raise TourFailure("xrandr %s: %s" % (" ".join(args), done.stderr.strip()))
        return done.stdout

    def set_layout(self, monitors):
        """Sets output DUMMYi to monitors[i] (None turns it off) and the frame buffer to their
        bounding box, in one xrandr call, as a change of display settings does; waits until
        RandR lists exactly those monitors."""
        layout = ["--fb", "%dx%d" % _bounding_size(monitors)]
        for i, m in enumerate(monitors):
            output = "DUMMY%d" % i
            if m is None:
                layout += ["--output", output, "--off"]
                continue
            name = "pv%dx%d" % (m.width, m.height)
            if name not in self._modes:
                # A plain 60 Hz timing; the dummy outputs accept any mode they are given.
                htotal, vtotal = m.width + 160, m.height + 30
                clock = 60.0 * htotal * vtotal / 1e6
                self._xrandr("--newmode", name, "%.2f" % clock,
                             str(m.width), str(m.width + 48), str(m.width + 80), str(htotal),
                             str(m.height), str(m.height + 3), str(m.height + 8), str(vtotal))
                self._modes.add(name)
            if (output, name) not in self._added:
                self._xrandr("--addmode", output, name)
                self._added.add((output, name))
            layout += ["--output", output, "--mode", name, "--pos", "%dx%d" % (m.x, m.y)]
            if m.primary:
                layout.append("--primary")
        self._xrandr(*layout)
        listed = self._xrandr("--listmonitors")
        seen = sorted((int(x), int(y), int(w), int(h)) for w, h, x, y in
                      re.findall(r"(\d+)/\d+x(\d+)/\d+\+(\d+)\+(\d+)", listed))
        wanted = sorted((m.x, m.y, m.width, m.height) for m in monitors if m)
        if seen != wanted:
            raise TourFailure("RandR monitors are %s, not %s" % (seen, wanted))
        self.monitors = list(monitors)
        self.width, self.height = _bounding_size(self.monitors)

    def stop(self):
        _stop(self.process, 20)
        if self.dir:
            shutil.rmtree(self.dir, ignore_errors=True)


class Session:
    """`command` (a Windows program and its arguments) run by wine-exec.sh on `server`."""

    def __init__(self, command, server, out_dir=None, tag=None):
        self.command = list(command)
        self.server = server
        self.width, self.height = server.width, server.height
        self.out_dir = out_dir
        self.tag = tag or "%dx%d" % (self.width, self.height)
        self.display = None
        self.program = None
        # The same prefix wine-exec.sh chooses, so that its wineserver can be stopped here too.
        self.prefix = os.environ.get("PV_WINEPREFIX") or os.path.join(REPO, "build", "wineprefix")

    # ---- lifetime ----

    def __enter__(self):
        self._old_handlers = {s: signal.signal(s, _raise_exit)
                              for s in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)}
        try:
            self.server.start()
            self.display = self.server.display
            env = dict(os.environ, PV_DISPLAY=self.display, DISPLAY=self.display,
                       PV_WINEPREFIX=self.prefix)
            self.program = subprocess.Popen(
                [os.path.join(REPO, "scripts", "wine-exec.sh")] + self.command,
                env=env, stdin=subprocess.DEVNULL)
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *_exc):
        try:
            # wine-exec.sh's trap ends the program and the prefix's wineserver.
            _stop(self.program, 30)
            if self.program is not None:
                env = dict(os.environ, WINEPREFIX=self.prefix)
                subprocess.run(["wineserver", "-k"], env=env, stderr=subprocess.DEVNULL,
                               timeout=30, check=False)
        finally:
            self.server.stop()
            for s, h in self._old_handlers.items():
                signal.signal(s, h)
        return False

    def run_windows(self, *command, timeout=60):
        """Runs another Windows program beside the one under test, in the same prefix and on
        the same display; returns its exit code. Not through wine-exec.sh: its exit stops
        the prefix's wineserver, and with it the program under test."""
        env = dict(os.environ, DISPLAY=self.display, WINEPREFIX=self.prefix,
                   WINEARCH=os.environ.get("PV_WINEARCH") or "win32",
                   WINEDEBUG=os.environ.get("WINEDEBUG") or "-all", WINEDLLOVERRIDES="mscoree,mshtml=")
        return subprocess.run(["wine"] + list(command), env=env, stdin=subprocess.DEVNULL,
                              timeout=timeout).returncode

    def exit_code(self, timeout):
        """Waits for the program (through wine-exec.sh) to end; returns its exit code."""
        try:
            return self.program.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise TourFailure("the program did not exit within %.0f s" % timeout)

    # ---- looking ----

    def _x(self, *args, check=False):
        env = dict(os.environ, DISPLAY=self.display)
        done = subprocess.run(list(args), env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              universal_newlines=True, timeout=30)
        if check and done.returncode != 0:
            raise TourFailure("%s failed: %s" % (" ".join(args), done.stderr.strip()))
        return done

    def capture(self):
        return xcapture.capture(self.display)

    def top_window(self):
        """The program's visible top-level X window, or None."""
        out = self._x("xdotool", "search", "--onlyvisible", "--name", TOP_WINDOW_NAME).stdout.split()
        return int(out[0]) if len(out) == 1 else None

    def window_geometry(self, window):
        info = self._x("xwininfo", "-id", str(window))
        if info.returncode != 0:
            return None
        fields = {}
        for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height", "Map State"):
            m = re.search(r"^\s*%s:\s*(\S+)" % re.escape(key), info.stdout, re.M)
            if not m:
                return None
            fields[key] = m.group(1)
        if fields["Map State"] != "IsViewable":
            return None
        return tuple(int(fields[k]) for k in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))

    def geometry(self):
        """(left, top, width, height) of the program's top-level window, or None."""
        window = self.top_window()
        return self.window_geometry(window) if window else None

    def other_windows(self):
        """Geometry of the program's other mapped windows bigger than 1x1 (popup menus)."""
        main = self.top_window()
        found = []
        for w in self._x("xdotool", "search", "--onlyvisible", "--class", "pixelvista.exe").stdout.split():
            if int(w) == main:
                continue
            g = self.window_geometry(int(w))
            if g and g[2] > 1 and g[3] > 1:
                found.append(g)
        return found

    def save(self, image, name):
        path = os.path.join(self.out_dir, "blackbox-%s-%s.png" % (self.tag, name))
        image.save_png(path)
        return path

    def wait_for(self, what, condition, timeout=20.0):
        """Polls `condition()` until it returns a true value (returned) or `timeout` passes.
        `condition` may return (ok, detail): the last detail goes into the failure message.
        On failure the last screen goes to blackbox-<tag>-FAIL.png."""
        deadline = time.monotonic() + timeout
        detail = ""
        while True:
            result = condition()
            if isinstance(result, tuple):
                result, detail = result
            if result:
                return result
            if self.program.poll() is not None:
                raise TourFailure("waiting for %s: the program exited with code %d"
                                  % (what, self.program.returncode))
            if time.monotonic() >= deadline:
                shot = self.save(self.capture(), "FAIL")
                raise TourFailure("%s not seen within %.0f s%s (screen: %s)"
                                  % (what, timeout, ": " + detail if detail else "", shot))
            time.sleep(POLL_INTERVAL)

    # ---- input: real X events through XTEST ----

    def pointer_image(self):
        """(width, height, opaque pixels) of what the pointer shows now."""
        return pointer_image(self.display)

    def pointer(self):
        m = re.search(r"x:(-?\d+) y:(-?\d+)", self._x("xdotool", "getmouselocation", check=True).stdout)
        return (int(m.group(1)), int(m.group(2))) if m else None

    def move(self, x, y):
        # Not --sync: that waits forever when the pointer is already there.
        self._x("xdotool", "mousemove", str(x), str(y), check=True)
        self.wait_for("the pointer at (%d, %d)" % (x, y), lambda: self.pointer() == (x, y), timeout=5)

    def click(self, x, y, button=1):
        self.move(x, y)
        self._x("xdotool", "click", str(button), check=True)

    def double_click(self, button=1):
        """Two presses well within the double-click time, where the pointer is."""
        self._x("xdotool", "click", "--repeat", "2", "--delay", "40", str(button), check=True)

    def drag(self, start, end, done):
        """Presses the left button at `start`, moves to `end` in steps and releases there.
        `done()` says when the program has followed the pointer; it is awaited before release."""
        self.move(*start)
        self._x("xdotool", "mousedown", "1", check=True)
        try:
            steps = 8
            for i in range(1, steps + 1):
                self.move(start[0] + (end[0] - start[0]) * i // steps,
                          start[1] + (end[1] - start[1]) * i // steps)
            self.wait_for("the drag followed to %s" % (end,), done, timeout=10)
        finally:
            self._x("xdotool", "mouseup", "1", check=True)

    def key_down(self, name):
        self._x("xdotool", "keydown", name, check=True)

    def key_up(self, name):
        self._x("xdotool", "keyup", name, check=True)

    def set_autorepeat(self, delay_ms, rate):
        """A held key repeats after `delay_ms`, then `rate` times a second."""
        self._x("xset", "r", "rate", str(delay_ms), str(rate), check=True)
        self.autorepeat = (delay_ms, rate)

    def key(self, name):
        # No window manager: the keyboard focus follows the pointer (PointerRoot), so keys go
        # to the window under it.
        self._x("xdotool", "key", name, check=True)
