#!/usr/bin/env python3
"""Saves the whole screen of $DISPLAY as a PNG: screenshot.py OUT.png"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xcapture import capture  # noqa: E402


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: screenshot.py OUT.png")
    capture().save_png(sys.argv[1])


if __name__ == "__main__":
    main()
