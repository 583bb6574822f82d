#!/usr/bin/env python3
"""Runs a Windows program under Wine on a private desktop of two monitors:
    with_two_monitors.py left|right PROGRAM ARGS...

Xorg's dummy video driver provides the monitors (see xsession.TWO_MONITORS); the program
runs through scripts/wine-exec.sh. Exits with the program's exit code, or 77 (skipped)
when Xorg or its dummy driver is not installed. Stops everything it started.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import SKIP, TWO_MONITORS, DummyXorg, Session, TourFailure, Unavailable  # noqa: E402


def main():
    if len(sys.argv) < 3 or sys.argv[1] not in TWO_MONITORS:
        sys.exit("usage: with_two_monitors.py %s PROGRAM ARGS..." % "|".join(TWO_MONITORS))
    try:
        DummyXorg.check_available()
        with Session(sys.argv[2:], DummyXorg(TWO_MONITORS[sys.argv[1]])) as session:
            return session.exit_code(timeout=600)
    except Unavailable as missing:
        print("SKIP: %s" % missing)
        return SKIP
    except TourFailure as failure:
        print("FAIL: %s" % failure, file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
