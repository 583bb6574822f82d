#!/usr/bin/env bash
# Refreshes the README's pictures from the tests that take them: the dialog (weblink_test) and
# the instruction screen (panel_test), under Wine at 1920 x 1080.
#   docs/dialog.png        <- build/captures/dialog.png
#   docs/instructions.png  <- build/captures/instructions-screen.png
# (scripts/readme-pictures.py holds that list; the test command checks the pictures with it.)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

scripts/install-deps.sh test
cmake -S . -B build -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake >/dev/null
cmake --build build -j 8 --target weblink_test panel_test windows_tests_folder
# shellcheck source=scripts/wine-env.sh
source scripts/wine-env.sh
pv_ensure_prefix
rm -f build/captures/dialog.png build/captures/instructions-screen.png
python3 tests/win/run_windows_tests.py build/windows-tests --only weblink_test panel_test --out build
python3 scripts/readme-pictures.py copy build
