#!/usr/bin/env python3
"""The display changes under the running test: display_changes.py EXE SETTINGS_EXE OUT_DIR

On Xorg's dummy driver, changes made with xrandr while the test shows:
- one monitor, its frame buffer declared at 1920x1080 and shrunk with `xrandr --fb`:
  1920x1080 -> 1280x1024 and back, on the checkerboard and on a solid colour. The test covers
  the new screen exactly, ring and checkerboard parity right, the panel centred and pixel for
  pixel the panel of a fresh start at that size; a solid colour stays that colour, and the
  next advance shows the next colour;
- two monitors, the test on the 1280x1024 one, which is then switched off, once right of the
  primary and once left of it (negative Windows coordinates): the test moves to the primary
  and covers it; Esc puts the dialog wholly on the primary with the focus on the check button
  (it looks as at the start, and Space starts the test);
- two monitors, the test on the primary, and the monitor left of it switched off: the primary
  keeps its Windows place but moves in X, and the test window moves with it (under Wine 8;
  skipped, by name, under Wine 10, which passes no such move on to X).
Wine 8 sends no WM_DISPLAYCHANGE for a change made outside it; SETTINGS_EXE (display_settings.exe)
waits until Wine reports the new monitors and broadcasts it, as Windows does. One more change of
the table goes through ChangeDisplaySettingsEx, which Wine applies and announces itself.
Exits with 77 (skipped) when Xorg or its dummy driver is missing.
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tour import COLOURS, DIALOG_SIZE, Tour, centred, check_solid, panel_rect  # noqa: E402
from xsession import (SKIP, TWO_MONITORS, DummyXorg, Monitor, Session, TourFailure,  # noqa: E402
                      Unavailable)

BIG = Monitor(0, 0, 1920, 1080, True)
SMALL = Monitor(0, 0, 1280, 1024, True)
WHITE = COLOURS[1]

# The resolution table: the screen shown, then the monitor it changes to.
RESOLUTION_CASES = [
    ("checkerboard", SMALL),
    ("checkerboard", BIG),
    ("white", SMALL),
    ("white", BIG),
]


def rect(m):
    return (m.x, m.y, m.width, m.height)


class DisplayChanges:
    def __init__(self, session, server, settings):
        self.s, self.server, self.settings = session, server, settings
        self.measured = []

    def change(self, monitors, why):
        """Sets the outputs with xrandr, then has the change announced once Wine sees it."""
        primary = next(m for m in monitors if m and m.primary)
        self.server.set_layout(monitors)
        layout = ["%dx%d%+d%+d" % (m.width, m.height, m.x - primary.x, m.y - primary.y)
                  for m in monitors if m]
        code = self.s.run_windows(self.settings, "announce", *layout)
        if code != 0:
            raise TourFailure("%s: Wine did not report the monitors %s (exit code %d)" % (why, layout, code))

    def record(self, tour, what):
        g = self.s.geometry()
        self.measured.append((what, g))
        tour.step("%s: window %s" % (what, g))

    def panel(self, tour):
        look = tour.wait_checkerboard()
        return look.crop(*panel_rect(look.width, look.height))

    def expect_panel(self, tour, fresh, what):
        panel = self.panel(tour)
        if panel.rgb != fresh.rgb:
            self.s.save(panel, "panel-differs")
            raise TourFailure("%s: the panel differs from a fresh start's panel at that size" % what)


def start_from_dialog(tour, button):
    s = tour.s
    s.move(*tour.neutral_point())
    tour.wait_dialog()
    s.click(*button)


def resolution_table(tour, changes):
    s = tour.s
    tour.step("the dialog on one 1920x1080 monitor")
    s.move(*tour.neutral_point())
    tour.dialog_look = tour.wait_dialog(timeout=90)
    button = tour.button_centre(tour.dialog_look)

    tour.step("fresh starts at both sizes: their panels")
    fresh = {}
    for monitor in (BIG, SMALL):
        if (s.width, s.height) != (monitor.width, monitor.height):
            changes.change([monitor], "in the dialog")
            s.width, s.height = monitor.width, monitor.height
        tour.full = rect(monitor)
        start_from_dialog(tour, button)
        fresh[monitor] = changes.panel(tour)
        s.key("Escape")
        tour.expect_dialog_as_before("after a fresh start at %dx%d" % (monitor.width, monitor.height))
    changes.change([BIG], "in the dialog")
    tour.full = rect(BIG)

    tour.step("the test on the checkerboard at 1920x1080")
    start_from_dialog(tour, button)
    tour.wait_checkerboard()
    shown = "checkerboard"
    for screen, monitor in RESOLUTION_CASES:
        what = "%s, changed to %dx%d" % (screen, monitor.width, monitor.height)
        if screen != shown:
            s.key("space")
            tour.wait_colour(*COLOURS[0])
            s.key("space")
            tour.wait_colour(*WHITE)
            shown = screen
        changes.change([monitor], what)
        tour.full = rect(monitor)
        s.wait_for("%s: the window over the new screen" % what,
                   lambda: (s.geometry() == tour.full, "geometry %s" % (s.geometry(),)))
        if screen == "checkerboard":
            changes.expect_panel(tour, fresh[monitor], what)
        else:
            tour.wait_colour(*WHITE)
        changes.record(tour, what)
        s.save(s.capture(), "%s-%dx%d" % (screen, monitor.width, monitor.height))

    what = "white, set to 1280x1024 through ChangeDisplaySettingsEx"
    code = s.run_windows(changes.settings, "set", "1280x1024")
    if code != 0:
        raise TourFailure("%s: exit code %d" % (what, code))
    tour.full = rect(SMALL)
    s.wait_for("%s: the window over the new screen" % what,
               lambda: (s.geometry() == tour.full, "geometry %s" % (s.geometry(),)))
    tour.wait_colour(*WHITE)
    changes.record(tour, what)

    tour.step("the next advance shows the next colour: red")
    s.key("space")
    tour.wait_colour(*COLOURS[2])
    tour.step("Esc: the dialog as before")
    s.key("Escape")
    tour.expect_dialog_as_before("after the changes")
    tour.end_program()


def secondary_switched_off(tour, changes, side):
    s = tour.s
    secondary = next(m for m in changes.server.monitors if not m.primary)
    primary = next(m for m in changes.server.monitors if m.primary)
    tour.step("%s: the dialog centred on the primary; a fresh start there" % side)
    s.move(*tour.neutral_point())
    tour.dialog_look = tour.wait_dialog(timeout=90)
    offset = [b - d for b, d in zip(tour.button_centre(tour.dialog_look), tour.dialog[:2])]
    s.click(tour.dialog[0] + offset[0], tour.dialog[1] + offset[1])
    fresh = changes.panel(tour)
    s.key("Escape")
    tour.expect_dialog_as_before("after the start on the primary")

    tour.step("%s: the dialog dragged onto the other monitor, the test started there" % side)
    target = centred(rect(secondary), DIALOG_SIZE)
    grab = (tour.dialog[0] + DIALOG_SIZE[0] // 3, tour.dialog[1] + 8)
    drop = (grab[0] + target[0] - tour.dialog[0], grab[1] + target[1] - tour.dialog[1])
    s.drag(grab, drop, lambda: (s.geometry() == target, "geometry %s" % (s.geometry(),)))
    tour.dialog = target
    s.move(*tour.neutral_point())
    tour.wait_dialog()
    s.click(target[0] + offset[0], target[1] + offset[1])
    tour.full = rect(secondary)
    tour.wait_checkerboard()

    tour.step("%s: the other monitor switched off" % side)
    # What a desktop does on unplugging: the primary alone, at the origin.
    alone = Monitor(0, 0, primary.width, primary.height, True)
    changes.change([alone if m.primary else None for m in changes.server.monitors],
                   "%s monitor off" % side)
    tour.full = rect(alone)
    s.wait_for("the test moved onto the primary",
               lambda: (s.geometry() == tour.full, "geometry %s" % (s.geometry(),)))
    changes.expect_panel(tour, fresh, "after the %s monitor was switched off" % side)
    changes.record(tour, "%s monitor off, the test" % side)
    s.save(s.capture(), "%s-off" % side)

    tour.step("%s: Esc puts the dialog wholly on the primary" % side)
    s.move(tour.full[2] // 2, tour.full[3] // 2)
    s.key("Escape")

    def on_primary():
        g = s.geometry()
        ok = g is not None and g[2:] == DIALOG_SIZE and g[0] >= 0 and g[1] >= 0 and \
            g[0] + g[2] <= alone.width and g[1] + g[3] <= alone.height
        return ok, "geometry %s" % (g,)
    s.wait_for("the dialog wholly on the primary", on_primary)
    tour.dialog = s.geometry()
    changes.record(tour, "%s monitor off, the dialog after Esc" % side)
    s.move(*tour.neutral_point())
    tour.expect_dialog_as_before("after Esc (focus on the check button)")
    s.key("space")
    tour.wait_checkerboard()
    s.key("Escape")
    tour.expect_dialog_as_before("after the start from the focused button")
    tour.end_program()


def primary_moved(tour, changes):
    """The test on the primary while the monitor left of it goes: the primary keeps its Windows
    place (0, 0), but the X server moves it to its own origin. Wine's record of the window is
    then unchanged and the X window stays where it was, unless the program moves it all the same.
    """
    s = tour.s
    primary = next(m for m in changes.server.monitors if m.primary)
    tour.step("primary moved: the test started on the primary")
    s.move(*tour.neutral_point())
    tour.dialog_look = tour.wait_dialog(timeout=90)
    s.click(*tour.button_centre(tour.dialog_look))
    tour.full = rect(primary)
    fresh = changes.panel(tour)

    tour.step("primary moved: the monitor left of it switched off")
    alone = Monitor(0, 0, primary.width, primary.height, True)
    changes.change([alone if m.primary else None for m in changes.server.monitors], "left monitor off")
    tour.full = rect(alone)
    s.wait_for("the test over the primary at its new X place",
               lambda: (s.geometry() == tour.full, "geometry %s" % (s.geometry(),)))
    changes.expect_panel(tour, fresh, "after the primary moved")
    changes.record(tour, "primary moved, the test")
    s.key("Escape")
    tour.dialog = centred(tour.full, DIALOG_SIZE)
    tour.expect_dialog_as_before("after Esc")
    tour.end_program()


def wine_major():
    """The major version of the Wine that runs the program ("wine-8.0" gives 8)."""
    version = subprocess.run(["wine", "--version"], capture_output=True, text=True).stdout
    digits = version.strip().partition("-")[2].split(".")[0]
    return int(digits) if digits.isdigit() else 0


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: display_changes.py EXE SETTINGS_EXE OUT_DIR")
    exe, settings, out_dir = (os.path.abspath(a) for a in sys.argv[1:])
    started = time.monotonic()
    measured = []
    try:
        DummyXorg.check_available()
        server = DummyXorg([BIG], virtual=(BIG.width, BIG.height))
        with Session([exe], server, out_dir, tag="display-change") as session:
            changes = DisplayChanges(session, server, settings)
            resolution_table(Tour(session, primary=rect(BIG)), changes)
            measured += changes.measured
        for side in ("right", "left"):
            server = DummyXorg(TWO_MONITORS[side])
            with Session([exe], server, out_dir, tag="monitor-off-%s" % side) as session:
                changes = DisplayChanges(session, server, settings)
                primary = next(m for m in server.monitors if m.primary)
                secondary_switched_off(Tour(session, primary=rect(primary)), changes, side)
                measured += changes.measured
        if wine_major() >= 10:
            # Wine 10 passes no move to the place it has on record on to the X server (nor the
            # move one pixel away and back), so no program can put its window right there.
            print("SKIP: primary moved: Wine %d leaves the X window where the X server moved it"
                  % wine_major())
        else:
            server = DummyXorg(TWO_MONITORS["left"])
            with Session([exe], server, out_dir, tag="primary-moved") as session:
                changes = DisplayChanges(session, server, settings)
                primary = next(m for m in server.monitors if m.primary)
                primary_moved(Tour(session, primary=rect(primary)), changes)
                measured += changes.measured
    except Unavailable as missing:
        print("SKIP: %s" % missing)
        return SKIP
    except TourFailure as failure:
        print("FAIL: %s" % failure, file=sys.stderr)
        return 1
    for what, geometry in measured:
        print("measured: %s: %s" % (what, geometry))
    print("display-change test passed in %.1f s" % (time.monotonic() - started))
    return 0


if __name__ == "__main__":
    sys.exit(main())
