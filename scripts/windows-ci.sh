#!/usr/bin/env bash
# Builds the Windows program and its tests and runs them, the Windows workflow's one step:
#   windows-ci.sh [BUILD-DIR]        (default: build-windows)
# In MSYS2's MINGW32 shell on Windows it installs the toolchain with pacman, builds natively
# with CMake and Ninja, and ctest runs the test programs directly on the desktop (the tests
# that need X are listed as not run). On Linux it cross-compiles, and ctest runs them under
# Wine, as scripts/test.sh does. The program and the screenshots are in BUILD-DIR afterwards.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
dir=${1:-build-windows}

args=(-G Ninja)
case ${MSYSTEM:-} in
  MINGW32)
    pacman -S --needed --noconfirm \
      mingw-w64-i686-gcc mingw-w64-i686-cmake mingw-w64-i686-ninja mingw-w64-i686-zlib \
      mingw-w64-i686-gtest mingw-w64-i686-python
    ;;
  "")
    scripts/install-deps.sh
    command -v ninja >/dev/null || args=()
    args+=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake)
    # shellcheck source=scripts/wine-env.sh
    source scripts/wine-env.sh
    pv_ensure_prefix
    ;;
  *)
    echo "windows-ci.sh: run it in MSYS2's MINGW32 shell (this is $MSYSTEM)" >&2
    exit 2
    ;;
esac

cmake -S . -B "$dir" -DPV_BENCH=OFF "${args[@]}"
cmake --build "$dir" -j 8
(cd "$dir" && ctest --output-on-failure)
