#!/usr/bin/env python3
"""pixelvista.exe on two monitors, from outside: two_monitors.py EXE OUT_DIR

Xorg's dummy driver presents a 1280x1024 monitor at the left (Windows coordinates
(-1280, 55): left of and lower than the primary one) and the primary 1920x1080 monitor
right of it. The dialog starts centred on the primary; the test covers the primary. The
dialog is then dragged by its caption onto the other monitor: the test covers exactly that
monitor, the checkerboard starts at that monitor's top-left pixel, the panel is centred on
it and only its resolution line differs from the primary's; Esc brings the dialog back to
where it was dragged. Exits with 77 (skipped) when Xorg or its dummy driver is missing.
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tour import COLOURS, DIALOG_SIZE, Tour, centred, panel_rect  # noqa: E402
from xsession import SKIP, TWO_MONITORS, DummyXorg, Session, TourFailure, Unavailable  # noqa: E402

# The odd y offset of the other monitor: a checkerboard anchored anywhere but the monitor's
# corner shows inverted there.
SECOND, PRIMARY = TWO_MONITORS["left"]
# The resolution line's rows inside the panel: its stored top and height.
RESOLUTION_ROWS = (25, 18)


def rect(m):
    return (m.x, m.y, m.width, m.height)


def compare_panels(first, second):
    """The two panels' pixels differ, and only in the rows of the resolution line."""
    stride = first.width * 3
    top, height = RESOLUTION_ROWS
    changed = [y for y in range(first.height)
               if first.rgb[y * stride:(y + 1) * stride] != second.rgb[y * stride:(y + 1) * stride]]
    if not changed:
        raise TourFailure("the panel on the second monitor looks the same as on the primary: "
                          "its resolution line should give the other size")
    outside = [y for y in changed if not top <= y < top + height]
    if outside:
        raise TourFailure("the panels differ outside the resolution line, at panel rows %s" % outside[:10])


def run(tour):
    s = tour.s
    tour.step("the dialog centred on the primary monitor; the test covers the primary")
    s.move(*tour.neutral_point())
    tour.dialog_look = tour.wait_dialog(timeout=90)
    button = [b - d for b, d in zip(tour.button_centre(tour.dialog_look), tour.dialog[:2])]
    s.click(tour.dialog[0] + button[0], tour.dialog[1] + button[1])
    on_primary = tour.wait_checkerboard()
    panel_on_primary = on_primary.crop(*panel_rect(on_primary.width, on_primary.height))
    s.key("Escape")
    tour.expect_dialog_as_before("after Esc on the primary")

    tour.step("drag the dialog by its caption onto the second monitor")
    target = centred(rect(SECOND), DIALOG_SIZE)
    grab = (tour.dialog[0] + DIALOG_SIZE[0] // 3, tour.dialog[1] + 8)
    drop = (grab[0] + target[0] - tour.dialog[0], grab[1] + target[1] - tour.dialog[1])
    s.drag(grab, drop, lambda: (s.geometry() == target, "geometry %s" % (s.geometry(),)))
    tour.dialog = target
    s.move(*tour.neutral_point())
    moved_look = tour.wait_dialog()
    s.save(s.capture(), "dialog-on-second")

    tour.step("start: the test covers the second monitor only")
    s.click(target[0] + button[0], target[1] + button[1])
    tour.full = rect(SECOND)
    on_second = tour.wait_checkerboard()
    s.save(s.capture(), "checkerboard-on-second")
    compare_panels(panel_on_primary, on_second.crop(*panel_rect(SECOND.width, SECOND.height)))
    s.key("space")
    tour.wait_colour(*COLOURS[0])

    tour.step("Esc: the dialog where it was dragged")
    s.key("Escape")
    s.move(*tour.neutral_point())
    if tour.wait_dialog().rgb != moved_look.rgb:
        raise TourFailure("after Esc the dialog does not look as before the start")

    tour.end_program()


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: two_monitors.py EXE OUT_DIR")
    exe, out_dir = sys.argv[1:]
    started = time.monotonic()
    try:
        DummyXorg.check_available()
        with Session([os.path.abspath(exe)], DummyXorg([SECOND, PRIMARY]), out_dir,
                     tag="two-monitors") as session:
            run(Tour(session, primary=rect(PRIMARY)))
    except Unavailable as missing:
        print("SKIP: %s" % missing)
        return SKIP
    except TourFailure as failure:
        print("FAIL: %s" % failure, file=sys.stderr)
        return 1
    print("two-monitor test passed in %.1f s" % (time.monotonic() - started))
    return 0


if __name__ == "__main__":
    sys.exit(main())
