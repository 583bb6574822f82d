#!/usr/bin/env bash
# Installs what is missing, builds, and starts Pixelvista under Wine: on $DISPLAY when there
# is one; otherwise on a private Xvfb, where it saves a screenshot of the dialog.
# Only what running needs: the program alone, configured as the release is, in a tree of its own
# (build/run), so neither the tests' tools nor root are needed when the packages are there.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

# The tree and the Wine prefix are the user's who made them.
scripts/check-owner.sh run.sh build
scripts/install-deps.sh run
cmake -S . -B build/run -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DBUILD_TESTING=OFF -DPV_BENCH=OFF
cmake --build build/run --target pixelvista -j
exe=build/run/pixelvista.exe

if [[ -n ${DISPLAY:-} ]]; then
  PV_DISPLAY=$DISPLAY exec scripts/wine-exec.sh "$exe"
fi

# shellcheck source=scripts/wine-env.sh
source scripts/wine-env.sh
pv_ensure_prefix
app_pid=""
# shellcheck disable=SC2317  # runs from the traps
stop_all() {
  local rc=$?
  trap - EXIT INT TERM HUP
  # wine-exec.sh ends the program and this prefix's wineserver on TERM.
  if [[ -n $app_pid ]]; then
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
  fi
  pv_stop_xvfb
  exit "$rc"
}
trap stop_all EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

pv_start_xvfb 1920x1080
PV_DISPLAY=$DISPLAY scripts/wine-exec.sh "$exe" </dev/null &
app_pid=$!

title='Pixelvista v0.91'
window=$(timeout 60 xdotool search --sync --onlyvisible --name "^${title//./\\.}\$" | head -n 1) || true
if [[ -z $window ]]; then
  echo "run.sh: no window \"$title\" appeared within 60 s" >&2
  exit 1
fi
eval "$(xdotool getwindowgeometry --shell "$window")"
shot=$PWD/build/run-dialog.png
python3 scripts/xcapture.py wait-painted "$X" "$Y" "$WIDTH" "$HEIGHT" "$shot" --timeout 30
echo "Pixelvista showed its dialog (${WIDTH}x${HEIGHT} at $X,$Y on a 1920x1080 screen); screenshot:"
echo "$shot"
