#!/usr/bin/env python3
"""system_animations.py with SystemParametersInfo faked: off keeps what it found and switches
every animation off, restore puts back exactly what was kept, each prints what is in effect, and
a call the system refuses, a setting that stays on or a missing state file fail with a message.
"""
import ctypes
import io
import json
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import system_animations as sa  # noqa: E402  (the script beside this test)


class FakeSystem:
    """The session's settings by SPI_GET... action, as SystemParametersInfoW keeps them."""

    def __init__(self, values, refuse=None, stuck=None):
        self.values = dict(values)  # get action -> int
        self.refuse, self.stuck = refuse, stuck
        self.calls = []

    def __call__(self, action, param, pointer, win_ini):
        self.calls.append((action, win_ini))
        if action == self.refuse:
            return 0
        if action == sa.SPI_GETANIMATION or action == sa.SPI_SETANIMATION:
            info = pointer._obj
            if param != ctypes.sizeof(sa.ANIMATIONINFO) or info.cbSize != param:
                return 0
            if action == sa.SPI_GETANIMATION:
                info.iMinAnimate = self.values[action]
            else:
                self.values[sa.SPI_GETANIMATION] = info.iMinAnimate
            return 1
        if action in self.values:  # a get: the flag into the BOOL pointed to
            pointer._obj.value = self.values[action]
        elif action - 1 in self.values:  # a set: the flag is the pointer's value
            if action - 1 != self.stuck:
                self.values[action - 1] = 1 if pointer.value else 0
        else:
            return 0
        return 1


ALL_ON = {get: 1 for _, get in sa.FLAGS}
ALL_ON[sa.SPI_GETANIMATION] = 1


class SystemAnimationsTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.state = os.path.join(self.dir.name, "animations.json")

    def tearDown(self):
        self.dir.cleanup()

    def run_action(self, action, system):
        out = io.StringIO()
        sa.run(action, self.state, sa.Animations(system, lambda: 5), out)
        return out.getvalue()

    def test_off_then_restore_gives_back_what_was_found(self):
        found = dict(ALL_ON)
        found[0x1012] = 0  # menus slide but do not fade
        system = FakeSystem(found)
        out = self.run_action("off", system)
        self.assertEqual({v: 0 for v in found}, system.values)
        self.assertIn("system animations found: MenuAnimation on, MenuFade off, SelectionFade on, "
                      "ClientAreaAnimation on, WindowAnimation on", out)
        self.assertIn("system animations in effect now: MenuAnimation off, MenuFade off, SelectionFade off, "
                      "ClientAreaAnimation off, WindowAnimation off", out)
        self.assertTrue(all(flags == 0 for _, flags in system.calls), "nothing written to the profile")
        with open(self.state, encoding="utf-8") as f:
            self.assertEqual(False, json.load(f)["MenuFade"])

        out = self.run_action("restore", system)
        self.assertEqual(found, system.values)
        self.assertIn("system animations in effect now: MenuAnimation on, MenuFade off", out)

    def test_failures_say_what(self):
        cases = [
            ("a read refused", "off", FakeSystem(ALL_ON, refuse=0x1014), "could not read SelectionFade (error 5)"),
            ("a set refused", "off", FakeSystem(ALL_ON, refuse=0x1043), "could not set ClientAreaAnimation (error 5)"),
            ("a flag that stays on", "off", FakeSystem(ALL_ON, stuck=0x1002), "still on after switching off: MenuAnimation"),
            ("nothing kept to restore", "restore", FakeSystem(ALL_ON), "no settings to restore in"),
        ]
        for name, action, system, message in cases:
            with self.subTest(name):
                if os.path.exists(self.state):
                    os.remove(self.state)
                with self.assertRaises(sa.Failed) as caught:
                    self.run_action(action, system)
                self.assertIn(message, str(caught.exception))

    def test_a_state_file_without_every_setting_is_refused_and_changes_nothing(self):
        with open(self.state, "w", encoding="utf-8") as f:
            json.dump({"MenuAnimation": False}, f)
        system = FakeSystem(ALL_ON)
        with self.assertRaises(sa.Failed) as caught:
            self.run_action("restore", system)
        self.assertIn("lacks MenuFade, SelectionFade, ClientAreaAnimation, WindowAnimation", str(caught.exception))
        self.assertEqual(ALL_ON, system.values)


if __name__ == "__main__":
    unittest.main()
