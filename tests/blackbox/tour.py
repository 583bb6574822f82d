#!/usr/bin/env python3
"""The whole tour of pixelvista.exe from outside, on a private Xvfb of the given size:
    tour.py EXE WxH OUT_DIR

dialog -> button click -> checkerboard with the instruction panel, the pointer shown -> Space:
black, the pointer resting over it hidden, shown again by a move -> Space, Enter and left clicks
through the other colours -> the ninth advance wraps to black -> a double click
advances twice -> Space held down advances once -> a right-click menu closed by a left click
elsewhere, or with Esc, changes nothing -> Esc back to the dialog at the same place, looking
the same -> start again, the panel's button advances once -> right click, "Выход" chosen with
the mouse -> start with Space held on the focused button, right click on the panel, "Выход"
chosen with the keys -> Enter held on the focused button starts once and the instructions stay
-> the menu closed by a click on the panel's button does nothing, and the next click advances
once -> Alt+F4 ends the program with exit code 0.

Input is real X input (xdotool); results are read from screen captures, X window geometry and
the image the X pointer shows (XFixes) only. Captures go to OUT_DIR/blackbox-WxH-*.png.
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import Session, TourFailure, Xvfb  # noqa: E402

BLACK, WHITE = (0, 0, 0), (255, 255, 255)
# The test colours in the order they are shown, as RGB.
COLOURS = [("black", BLACK), ("white", WHITE), ("red", (255, 0, 0)), ("green", (0, 255, 0)),
           ("blue", (0, 0, 255)), ("cyan", (0, 255, 255)), ("magenta", (255, 0, 255)),
           ("yellow", (255, 255, 0))]
DIALOG_SIZE = (480, 320)
PANEL_SIZE = (640, 480)
# The dialog's start button, in client coordinates of the dialog: its stored place and size.
BUTTON = (18, 18, 203, 25)
# The panel's forward button, in the panel's coordinates.
START_BUTTON = (512, 430, 101, 25)


def first_mismatch(row, expected, y, x0=0):
    for i in range(0, len(expected), 3):
        if row[i:i + 3] != expected[i:i + 3]:
            return "pixel (%d, %d) is %s, expected %s" % (x0 + i // 3, y, tuple(row[i:i + 3]),
                                                         tuple(expected[i:i + 3]))
    return None


def check_solid(img, colour):
    """The whole screen in `colour` inside a one-pixel black ring."""
    w, h = img.width, img.height
    edge = bytes(BLACK) * w
    inner = bytes(BLACK) + bytes(colour) * (w - 2) + bytes(BLACK)
    stride = w * 3
    for y in range(h):
        row = img.rgb[y * stride:(y + 1) * stride]
        expected = edge if y in (0, h - 1) else inner
        if row != expected:
            return False, first_mismatch(row, expected, y)
    return True, ""


def panel_rect(w, h):
    pw, ph = PANEL_SIZE
    # int() truncates toward zero, as the program's halving does on small screens.
    return int((w - pw) / 2), int((h - ph) / 2), pw, ph


def check_checkerboard(img):
    """One-pixel checkerboard (black where x + y is even) inside the black ring, with the
    white instruction panel centred over it."""
    w, h = img.width, img.height
    px, py, pw, ph = panel_rect(w, h)
    stride = w * 3
    pair = {0: bytes(BLACK) + bytes(WHITE), 1: bytes(WHITE) + bytes(BLACK)}
    edge = bytes(BLACK) * w
    for y in range(h):
        row = img.rgb[y * stride:(y + 1) * stride]
        if y in (0, h - 1):
            if row != edge:
                return False, first_mismatch(row, edge, y)
            continue
        checker = (pair[y % 2] * (w // 2 + 1))[:stride]
        expected = bytes(BLACK) + checker[3:stride - 3] + bytes(BLACK)
        if py <= y < py + ph:
            # Left and right of the panel only; the panel holds text and the picture.
            spans = [(0, px), (px + pw, w)]
        else:
            spans = [(0, w)]
        for x0, x1 in spans:
            if row[x0 * 3:x1 * 3] != expected[x0 * 3:x1 * 3]:
                return False, first_mismatch(row[x0 * 3:x1 * 3], expected[x0 * 3:x1 * 3], y, x0)
    # The panel's own white: its centre, and just inside each corner.
    for x, y in [(px + pw // 2, py + ph // 2), (px, py), (px + pw - 1, py),
                 (px, py + ph - 1), (px + pw - 1, py + ph - 1), (px + 10, py + 10)]:
        if img.pixel(x, y) != WHITE:
            return False, "panel pixel (%d, %d) is %s, expected white" % (x, y, img.pixel(x, y))
    return True, ""


def centred(rect, size):
    x, y, w, h = rect
    return (x + (w - size[0]) // 2, y + (h - size[1]) // 2) + tuple(size)


class Tour:
    """The tour's steps. `full` is the monitor the test is expected to cover (in X root
    coordinates), `dialog` the dialog's expected place; both start on the primary monitor."""

    def __init__(self, session, primary=None):
        self.s = session
        self.full = primary or (0, 0, session.width, session.height)
        self.dialog = centred(self.full, DIALOG_SIZE)
        self.dialog_look = None
        self.started = time.monotonic()

    def step(self, text):
        print("[%s %5.1f s] %s" % (self.s.tag, time.monotonic() - self.started, text), flush=True)

    # ---- states, as seen on the screen ----

    def wait_dialog(self, timeout=20.0):
        s = self.s
        s.wait_for("the dialog at %s" % (self.dialog,), lambda: (s.geometry() == self.dialog,
                                                                  "geometry %s" % (s.geometry(),)),
                   timeout)
        left, top, dw, dh = self.dialog
        previous = [None]

        def painted():
            # Painted and settled: not one flat colour, and two captures in a row agree.
            area = s.capture().crop(left, top, dw, dh)
            ok = not area.is_uniform() and previous[0] is not None and area.rgb == previous[0].rgb
            previous[0] = area
            return (area if ok else None), "still painting"
        area = s.wait_for("the dialog painted", painted, timeout)
        if s.geometry() != self.dialog:
            raise TourFailure("the dialog moved while painting: %s" % (s.geometry(),))
        return area

    def wait_checkerboard(self):
        s = self.s
        s.wait_for("full screen", lambda: (s.geometry() == self.full, "geometry %s" % (s.geometry(),)))
        last = [None]

        def seen():
            last[0] = s.capture().crop(*self.full)
            return check_checkerboard(last[0])
        s.wait_for("the checkerboard with the instruction panel", seen)
        return last[0]

    def wait_colour(self, name, rgb):
        s = self.s
        s.wait_for("%s screen" % name, lambda: check_solid(s.capture().crop(*self.full), rgb))
        if s.geometry() != self.full:
            raise TourFailure("%s screen: window is %s, not the whole screen" % (name, s.geometry()))

    def wait_menu(self, x, y):
        s = self.s

        def opened():
            menus = [g for g in s.other_windows() if g[0] == x and g[1] == y]
            return (menus[0] if menus else None), "windows %s" % (s.other_windows(),)
        return self.s.wait_for("the popup menu at (%d, %d)" % (x, y), opened)

    def wait_menu_closed(self):
        self.s.wait_for("the popup menu closed", lambda: (not self.s.other_windows(),
                                                          "windows %s" % (self.s.other_windows(),)))

    def wait_pointer(self, shown, where):
        """The X pointer shows an image with opaque pixels (`shown`), or nothing to see."""
        def seen():
            image = self.s.pointer_image()
            return (image[2] > 0) == shown, "its image (width, height, opaque pixels) %s" % (image,)
        self.s.wait_for("the pointer %s %s" % ("shown" if shown else "hidden", where), seen)

    def settled(self, x, y):
        """Returns once the program has handled all input given so far: a right click at (x, y)
        opens the menu only after everything before it, and Esc closes it again."""
        self.s.click(x, y, button=3)
        self.wait_menu(x, y)
        self.s.key("Escape")
        self.wait_menu_closed()

    # ---- input ----

    def hold(self, key, taken=None):
        """Holds `key` down: pressed, then, once `taken()` has seen the press act, kept down
        until the X server has repeated it ten times, then released. How long it is held is
        the input itself, from the server's own repeat delay and rate."""
        s = self.s
        delay_ms, rate = s.autorepeat
        pressed_at = time.monotonic()
        s.key_down(key)
        try:
            if taken:
                taken()
            left = pressed_at + delay_ms / 1000.0 + 10.0 / rate - time.monotonic()
            if left > 0:
                time.sleep(left)
        finally:
            s.key_up(key)

    def button_centre(self, dialog_area):
        """The start button's centre on the screen. The client area begins where the caption
        bar ends: the first row below it (down the dialog's middle) in the client's face
        colour. A pixel or two of the frame either way still hits the button."""
        left, top, dw, dh = self.dialog
        face = dialog_area.pixel(dw // 2, dh - 10)
        column = [dialog_area.pixel(dw // 2, y) == face for y in range(dh)]
        caption = next(y for y in range(dh) if not any(column[y:y + 8]))
        client_top = next(y for y in range(caption, dh) if column[y])
        client_left = next(x for x in range(dw) if dialog_area.pixel(x, dh // 2) == face)
        bx, by, bw, bh = BUTTON
        return left + client_left + bx + bw // 2, top + client_top + by + bh // 2

    def end_program(self):
        """Alt+F4 in the dialog: the program ends, with exit code 0."""
        self.step("Alt+F4 ends the program")
        self.s.key("alt+F4")
        code = self.s.exit_code(timeout=20)
        if code != 0:
            raise TourFailure("the program exited with code %d" % code)

    def neutral_point(self):
        """A spot of the dialog's client area away from every control."""
        left, top, dw, dh = self.dialog
        return left + dw * 3 // 4, top + dh // 2

    def run(self):
        s = self.s
        self.step("the dialog, centred")
        s.move(*self.neutral_point())
        self.dialog_look = self.wait_dialog(timeout=90)  # the first start may create the prefix
        s.save(self.dialog_look, "dialog")
        button = self.button_centre(self.dialog_look)
        s.set_autorepeat(200, 50)

        self.step("click on the button: the checkerboard")
        s.click(*button)
        s.save(self.wait_checkerboard(), "checkerboard")
        self.wait_pointer(True, "on the checkerboard")

        self.step("Space: black; the pointer resting over it is hidden, a move brings it back")
        s.key("space")
        self.wait_colour(*COLOURS[0])
        self.wait_pointer(False, "resting on black")
        s.move(button[0] + 40, button[1] + 20)
        self.wait_pointer(True, "moved on black")

        self.step("the other colours and the wrap, by Enter, left clicks and Space")
        w, h = s.width, s.height
        advances = [lambda: s.key("Return"), lambda: s.click(w // 3, h // 3),
                    lambda: s.key("space")]
        shown = COLOURS + COLOURS[:1]
        for i, (name, rgb) in enumerate(shown[1:]):
            advances[i % len(advances)]()
            self.wait_colour(name, rgb)

        self.step("a quick double click is two presses: two advances")
        s.move(w // 2, h // 2)
        s.double_click()
        shown += COLOURS[1:3]
        self.wait_colour(*shown[-1])

        self.step("Space held down: one advance, however long it is held")
        mx, my = w // 4, h // 4
        shown.append(COLOURS[3])
        self.hold("space", lambda: self.wait_colour(*shown[-1]))
        self.settled(mx, my)
        self.wait_colour(*shown[-1])

        self.step("a left click that closes the menu changes nothing")
        s.click(mx, my, button=3)
        self.wait_menu(mx, my)
        s.click(w // 2, h // 2)
        self.wait_menu_closed()
        self.settled(mx, my)
        self.wait_colour(*shown[-1])

        self.step("a right click opens the menu; Esc closes it and nothing else changes")
        s.click(mx, my, button=3)
        menu = self.wait_menu(mx, my)
        s.save(s.capture().crop(mx - 40, my - 40, menu[2] + 80, menu[3] + 80), "menu")
        s.key("Escape")
        self.wait_menu_closed()
        self.wait_colour(*shown[-1])

        self.step("Esc: back to the dialog, same place, same look")
        s.key("Escape")
        s.move(*self.neutral_point())
        self.expect_dialog_as_before("after Esc")

        self.step("start again: checkerboard; the panel's button advances once: black")
        s.click(*button)
        self.wait_checkerboard()
        px, py, pw, ph = panel_rect(w, h)
        bx, by, bw, bh = START_BUTTON
        start_button = (px + bx + bw // 2, py + by + bh // 2)
        s.click(*start_button)
        self.wait_colour(*COLOURS[0])
        s.key("space")
        self.wait_colour(*COLOURS[1])

        self.step("right click, the menu's item chosen with the mouse")
        s.click(mx, my, button=3)
        menu = self.wait_menu(mx, my)
        s.click(menu[0] + menu[2] // 2, menu[1] + menu[3] // 2)
        self.wait_menu_closed()
        s.move(*self.neutral_point())
        self.expect_dialog_as_before("after the menu's item (mouse)")

        self.step("Space held on the focused button starts once; right click on the panel; item by keys")
        self.hold("space")
        self.wait_checkerboard()
        self.settled(mx, my)
        self.wait_checkerboard()
        mx, my = px + 10, py + 10
        s.click(mx, my, button=3)
        self.wait_menu(mx, my)
        s.key("Down")
        s.key("Return")
        self.wait_menu_closed()
        s.move(*self.neutral_point())
        self.expect_dialog_as_before("after the menu's item (keys)")

        self.step("Enter held on the focused button starts once: the instructions stay")
        mx, my = w // 4, h // 4
        self.hold("Return", self.wait_checkerboard)
        self.settled(mx, my)
        self.wait_checkerboard()

        self.step("a click on the panel's button that closes the menu does nothing; the next "
                  "click advances once")
        s.click(mx, my, button=3)
        self.wait_menu(mx, my)
        s.click(*start_button)
        self.wait_menu_closed()
        s.click(mx, my)
        self.wait_colour(*COLOURS[0])
        self.settled(mx, my)
        self.wait_colour(*COLOURS[0])
        s.key("Escape")
        s.move(*self.neutral_point())
        self.expect_dialog_as_before("after the menu closed on the panel's button")

        self.end_program()

    def expect_dialog_as_before(self, when):
        look = self.wait_dialog()
        if look.rgb != self.dialog_look.rgb:
            self.s.save(look, "dialog-differs")
            raise TourFailure("%s the dialog does not look as it did at the start" % when)


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: tour.py EXE WxH OUT_DIR")
    exe, screen, out_dir = sys.argv[1:]
    started = time.monotonic()
    try:
        width, height = (int(v) for v in screen.split("x"))
        with Session([os.path.abspath(exe)], Xvfb(width, height), out_dir) as session:
            Tour(session).run()
    except TourFailure as failure:
        print("FAIL: %s" % failure, file=sys.stderr)
        return 1
    print("tour passed at %s in %.1f s" % (screen, time.monotonic() - started))
    return 0


if __name__ == "__main__":
    sys.exit(main())
