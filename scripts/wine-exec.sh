#!/usr/bin/env bash
# Runs a Windows program under Wine in the project's prefix, on a private Xvfb:
#   wine-exec.sh [--screen WxH] [--dpi N] PROGRAM ARGS...
# --dpi sets the prefix's system DPI for this run (default 96, so a run after another DPI finds
# the prefix as it was made). Exits with the program's exit code. With PV_DISPLAY set, uses that display instead of
# starting Xvfb (a driver that captures the screen starts it). Stops wineserver and Xvfb
# on every way out, and returns once they have ended, so nothing is left running.
set -euo pipefail

screen=1920x1080
if [[ ${1:-} == --screen ]]; then
  [[ $# -ge 2 ]] || { echo "wine-exec.sh: --screen needs WxH" >&2; exit 2; }
  screen=$2
  shift 2
fi
dpi=96
if [[ ${1:-} == --dpi ]]; then
  [[ $# -ge 2 ]] || { echo "wine-exec.sh: --dpi needs a number" >&2; exit 2; }
  dpi=$2
  shift 2
fi
if [[ $# -lt 1 ]]; then
  echo "usage: wine-exec.sh [--screen WxH] [--dpi N] PROGRAM ARGS..." >&2
  exit 2
fi
[[ $screen =~ ^[0-9]+x[0-9]+$ ]] || { echo "wine-exec.sh: bad screen size '$screen'" >&2; exit 2; }
[[ $dpi =~ ^[1-9][0-9]*$ ]] || { echo "wine-exec.sh: bad DPI '$dpi'" >&2; exit 2; }

# shellcheck source=scripts/wine-env.sh
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"

wine_pid=""
# shellcheck disable=SC2317  # runs from the traps
cleanup() {
  local rc=$?
  trap - EXIT INT TERM HUP
  if [[ -n $wine_pid ]]; then kill "$wine_pid" 2>/dev/null || true; fi
  # Ends every process of this prefix, explorer.exe and services included, and waits until they
  # have gone: only then has the program ended.
  wineserver -k 2>/dev/null || true
  if ! timeout 30 wineserver -w 2>/dev/null; then
    echo "wine-exec.sh: Wine's processes had not ended 30 s after wineserver -k" >&2
  fi
  if [[ -n $wine_pid ]]; then wait "$wine_pid" 2>/dev/null || true; fi
  pv_stop_xvfb
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

pv_ensure_prefix
if [[ -n ${PV_DISPLAY:-} ]]; then
  export DISPLAY=$PV_DISPLAY
else
  pv_start_xvfb "$screen"
fi
export PV_DISPLAY=$DISPLAY
pv_set_dpi "$dpi"

# In the background so a signal reaches our trap at once, not after the program ends;
# stdin from /dev/null, as CI may run us with none at all.
wine "$@" </dev/null &
wine_pid=$!
rc=0
wait "$wine_pid" || rc=$?
wine_pid=""
exit "$rc"
