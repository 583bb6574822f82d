# shellcheck shell=bash
# Sourced by the other scripts: Pixelvista's private Wine prefix and private X servers.
# Provides pv_ensure_prefix, pv_start_xvfb and pv_stop_xvfb.

PV_REPO=$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/.." && pwd)
# PV_WINEPREFIX lets several checkouts or engineers keep separate prefixes on one machine.
export WINEPREFIX="${PV_WINEPREFIX:-$PV_REPO/build/wineprefix}"
# PV_WINEARCH=win64 makes (with a prefix of its own) a 64-bit prefix, where the 32-bit program and
# its tests run under WOW64 as on 64-bit Windows; Wine 8 needs the wine64 package for it.
export WINEARCH="${PV_WINEARCH:-win32}"
case $WINEARCH in
  win32 | win64) ;;
  *) echo "wine-env: PV_WINEARCH must be win32 or win64, not '$WINEARCH'" >&2; return 2 ;;
esac
# A WINEDEBUG of the caller's (+loaddll, say) is kept; Wine's own messages are off otherwise.
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko: their installers would otherwise pop up on first start.
export WINEDLLOVERRIDES="mscoree,mshtml="

# Starts Xvfb of size WxH (24-bit) on the first free display; sets DISPLAY and PV_XVFB_PID.
pv_start_xvfb() {
  local size=${1:-1920x1080} dir display=""
  dir=$(mktemp -d)
  mkfifo "$dir/fd"
  # -displayfd writes the chosen display number once the server accepts clients.
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$dir/fd" 2>"$dir/log" &
  PV_XVFB_PID=$!
  read -r -t 20 display <"$dir/fd" || true
  if [[ -z $display ]]; then
    echo "Xvfb did not start:" >&2
    cat "$dir/log" >&2
    kill "$PV_XVFB_PID" 2>/dev/null || true
    rm -rf "$dir"
    PV_XVFB_PID=""
    return 1
  fi
  rm -rf "$dir"
  export DISPLAY=":$display"
}

pv_stop_xvfb() {
  if [[ -n ${PV_XVFB_PID:-} ]]; then
    kill "$PV_XVFB_PID" 2>/dev/null || true
    wait "$PV_XVFB_PID" 2>/dev/null || true
    PV_XVFB_PID=""
  fi
}

# The prefix's system DPI as Wine reads it (HKCU\Control Panel\Desktop\LogPixels); 96 when unset.
pv_prefix_dpi() {
  local value
  value=$(awk '/^\[/ { desktop = ($0 ~ /^\[Control Panel\\\\Desktop\]/) }
               desktop && /^"LogPixels"=dword:/ { sub(/^"LogPixels"=dword:/, ""); print; exit }' \
          "$WINEPREFIX/user.reg" 2>/dev/null)
  echo $((16#${value:-60}))
}

# Sets the prefix's system DPI. Wine reads it when its server starts, so a change stops the
# server (which writes the registry back as it ends); the next program starts a new one.
pv_set_dpi() {
  local dpi=$1
  [[ $(pv_prefix_dpi) == "$dpi" ]] && return 0
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
  wineserver -k 2>/dev/null || true
  wineserver -w
  if [[ $(pv_prefix_dpi) != "$dpi" ]]; then
    echo "wine-env: cannot set the prefix's DPI to $dpi" >&2
    return 1
  fi
}

# Bump when the prefix setup below changes: older prefixes are then rebuilt.
PV_PREFIX_VERSION=2

# PV_WINE_SMOOTHING=1 gives a prefix the text of the CI's Windows runner: ClearType (Windows'
# FontSmoothing "2" and FontSmoothingType 2, and fontconfig's subpixel order, which Wine follows:
# without it Wine smooths in grey, and not its Tahoma at these sizes), and Verdana, which Wine
# lacks, in DejaVu Sans rather than Tahoma. Use it with a prefix of its own.
if [[ -n ${PV_WINE_SMOOTHING:-} ]]; then
  export FONTCONFIG_FILE="$PV_REPO/scripts/fontconfig-cleartype.conf"
fi

# Creates the prefix once (under its own Xvfb) and reuses it afterwards.
# Serialised with a lock so parallel callers never build it twice.
pv_ensure_prefix() {
  local marker="$WINEPREFIX/.pixelvista-prefix"
  local setup="$PV_PREFIX_VERSION${PV_WINE_SMOOTHING:+ smoothed}"
  # A prefix's architecture is fixed when it is made: one of the other kind is made anew.
  [[ $WINEARCH == win64 ]] && setup+=" win64"
  # Wine refuses a prefix of another user's with its own message in every test: one line instead.
  "$PV_REPO/scripts/check-owner.sh" wine-env "$WINEPREFIX" || return 1
  # Debian's Wine keeps the name of its server's folder in $TMPDIR in the prefix's file
  # "wineserver". Another user's folder there (a prefix handed over) would stop every program
  # with "not owned by you": forget it, and Wine makes one of this user's.
  local server_dir
  server_dir=$(cat "$WINEPREFIX/wineserver" 2>/dev/null) || true
  [[ -z $server_dir || $server_dir == /* ]] || server_dir=${TMPDIR:-/tmp}/$server_dir
  if [[ -n $server_dir && -e $server_dir && ! -O $server_dir ]]; then
    rm -f "$WINEPREFIX/wineserver"
  fi
  [[ $(cat "$marker" 2>/dev/null) == "$setup" ]] && return 0
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    set -euo pipefail
    flock 9
    [[ $(cat "$marker" 2>/dev/null) == "$setup" ]] && exit 0
    echo "wine-env: creating Wine prefix $WINEPREFIX" >&2
    rm -rf "$WINEPREFIX"
    trap 'wineserver -k 2>/dev/null || true; pv_stop_xvfb' EXIT
    pv_start_xvfb 1024x768
    wine wineboot --init >"$WINEPREFIX.log" 2>&1
    # Debian's Wine does not load the fonts of fonts-wine from where that package puts
    # them; in the prefix's Fonts folder it does. Tahoma comes from here.
    cp /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/"
    # Wine draws the window frames itself: under Xvfb there is no window manager to draw
    # them, and captures then show the whole window as Windows would.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >>"$WINEPREFIX.log" 2>&1
    # With no window manager to answer, Wine waits two seconds for one on every hide of a
    # managed window; unmanaged windows hide at once.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >>"$WINEPREFIX.log" 2>&1
    if [[ -n ${PV_WINE_SMOOTHING:-} ]]; then
      wine reg add 'HKCU\Control Panel\Desktop' /v FontSmoothing /d 2 /f >>"$WINEPREFIX.log" 2>&1
      wine reg add 'HKCU\Control Panel\Desktop' /v FontSmoothingType /t REG_DWORD /d 2 /f >>"$WINEPREFIX.log" 2>&1
      wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Verdana /d 'DejaVu Sans' /f >>"$WINEPREFIX.log" 2>&1
    else
      # No Verdana here, and the fallback fontconfig picks varies by machine (DejaVu Sans
      # when present, drawn grey and blurred at 11 px). Tahoma is Verdana's narrower sibling.
      wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' \
        /v Verdana /d Tahoma /f >>"$WINEPREFIX.log" 2>&1
    fi
    wineserver -w
    echo "$setup" >"$marker"
  ) 9>"$WINEPREFIX.lock"
}
