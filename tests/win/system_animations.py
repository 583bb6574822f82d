#!/usr/bin/env python3
"""The system's animations that the Windows tests cannot switch off for their own windows: menus
that slide or fade open, the chosen menu item fading out, controls easing into their hover states
(client-area animation), and windows' own (minimize and restore, which on Windows 10 and 11 also
govern the fade of a window shown, a message box's among them). A capture that catches a frame of
a fade sees neither the old state nor the new, so the CI's Windows job runs the tests with them
off, and puts them back after.

    python system_animations.py off [--state FILE]      keeps them in FILE, then switches them off
    python system_animations.py restore [--state FILE]  puts back those kept in FILE

Each prints the settings it found and those then in effect. Only the session's settings change:
nothing is written to the user's profile. FILE defaults to animations.json beside this script.
Windows only (ctypes and user32); the Windows job runs it with the runner's Python.
"""
import argparse
import ctypes
import json
import os
import sys

# Each flag by its SPI_GET... action; its SPI_SET... is the next number, and takes the flag as
# the pointer argument's value.
FLAGS = [
    ("MenuAnimation", 0x1002),        # SPI_GETMENUANIMATION
    ("MenuFade", 0x1012),             # SPI_GETMENUFADE
    ("SelectionFade", 0x1014),        # SPI_GETSELECTIONFADE
    ("ClientAreaAnimation", 0x1042),  # SPI_GETCLIENTAREAANIMATION
]
WINDOW_ANIMATION = "WindowAnimation"  # SPI_GETANIMATION / SPI_SETANIMATION, an ANIMATIONINFO
SPI_GETANIMATION, SPI_SETANIMATION = 0x0048, 0x0049
# Set with no flags: neither written to the profile (SPIF_UPDATEINIFILE) nor broadcast
# (SPIF_SENDCHANGE, which can wait on a program that does not answer); the tests start after.
SET_FLAGS = 0
NAMES = [name for name, _ in FLAGS] + [WINDOW_ANIMATION]


class ANIMATIONINFO(ctypes.Structure):
    _fields_ = [("cbSize", ctypes.c_uint), ("iMinAnimate", ctypes.c_int)]


class Failed(Exception):
    pass


def system_parameters_info():
    """user32's SystemParametersInfoW, and the last error it set."""
    user32 = ctypes.WinDLL("user32", use_last_error=True)
    return user32.SystemParametersInfoW, ctypes.get_last_error


class Animations:
    def __init__(self, spi, last_error):
        self.spi, self.last_error = spi, last_error

    def _call(self, what, action, param, pointer, win_ini):
        if not self.spi(action, param, pointer, win_ini):
            raise Failed("SystemParametersInfo could not %s (error %d)" % (what, self.last_error()))

    def read(self):
        settings = {}
        for name, get in FLAGS:
            value = ctypes.c_int(0)
            self._call("read " + name, get, 0, ctypes.byref(value), 0)
            settings[name] = value.value != 0
        info = ANIMATIONINFO(ctypes.sizeof(ANIMATIONINFO), 0)
        self._call("read " + WINDOW_ANIMATION, SPI_GETANIMATION, ctypes.sizeof(info), ctypes.byref(info), 0)
        settings[WINDOW_ANIMATION] = info.iMinAnimate != 0
        return settings

    def write(self, settings):
        for name, get in FLAGS:
            self._call("set " + name, get + 1, 0, ctypes.c_void_p(1 if settings[name] else 0), SET_FLAGS)
        info = ANIMATIONINFO(ctypes.sizeof(ANIMATIONINFO), 1 if settings[WINDOW_ANIMATION] else 0)
        self._call("set " + WINDOW_ANIMATION, SPI_SETANIMATION, ctypes.sizeof(info), ctypes.byref(info), SET_FLAGS)


def describe(settings):
    return ", ".join("%s %s" % (name, "on" if settings[name] else "off") for name in NAMES)


def run(action, state, animations, out):
    found = animations.read()
    print("system animations found: " + describe(found), file=out, flush=True)
    if action == "off":
        with open(state, "w", encoding="utf-8") as f:
            json.dump(found, f)
        animations.write({name: False for name in NAMES})
    else:
        try:
            with open(state, encoding="utf-8") as f:
                kept = json.load(f)
        except (OSError, ValueError) as e:
            raise Failed("no settings to restore in %s: %s" % (state, e))
        missing = [name for name in NAMES if not isinstance(kept.get(name), bool)]
        if missing:
            raise Failed("%s lacks %s" % (state, ", ".join(missing)))
        animations.write(kept)
    now = animations.read()
    print("system animations in effect now: " + describe(now), file=out, flush=True)
    still = [name for name in NAMES if now[name]] if action == "off" else []
    if still:
        raise Failed("still on after switching off: " + ", ".join(still))


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("action", choices=["off", "restore"])
    parser.add_argument("--state", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "animations.json"),
                        help="where the settings found are kept (default: animations.json beside this script)")
    opts = parser.parse_args(argv)
    try:
        run(opts.action, opts.state, Animations(*system_parameters_info()), sys.stdout)
    except Failed as e:
        print("system_animations.py: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
