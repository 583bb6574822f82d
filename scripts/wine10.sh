#!/usr/bin/env bash
# Wine 10 (Debian 13, trixie) beside the host's Wine 8, in a chroot under build/wine10-root.
# Wine 10 honours the program's DPI manifest, where Wine 8 makes every process per-monitor aware.
#   wine10.sh ensure           make the chroot once (root; a quick no-op when it is there)
#   wine10.sh run CMD ARGS...  run CMD in it, in the current directory; exits with CMD's code
# The repository is at the same absolute path inside, so build paths (and Wine's Z:) match.
# Wine 10 gets a prefix of its own, build/wineprefix-wine10 (PV_WINE10_PREFIX chooses another, for
# runs side by side): Wine 8's is never touched. The chroot comes from the Debian archive the host's
# apt uses (PV_DEBIAN_MIRROR names another).
set -euo pipefail

self=$(readlink -f "${BASH_SOURCE[0]}")
repo=$(cd "$(dirname "$self")/.." && pwd)
root=${PV_WINE10_ROOT:-$repo/build/wine10-root}
marker=$root/.pixelvista-wine10
suite=trixie

# Bump when the packages or the setup below change: older chroots are then rebuilt.
version=2
packages=(
  wine wine32:i386 fonts-wine
  # Without XInput2 a full-screen window of an unmanaged Wine never gets a left click; RandR and
  # Xinerama back ChangeDisplaySettingsEx and the monitor list.
  libxi6:i386 libxrandr2:i386 libxinerama1:i386
  xvfb xdotool x11-apps x11-utils x11-xserver-utils
  # two monitors: Xorg's dummy driver with RandR outputs
  xserver-xorg-core xserver-xorg-video-dummy
  # the runner of the Windows tests and the black-box scripts
  python3
)

die() {
  echo "wine10.sh: $*" >&2
  exit 1
}

# The host's main Debian archive, as apt is configured: the first source of the host's own
# release (not its -updates or -security suites), one-line or deb822 style.
host_mirror() {
  local codename files=()
  # shellcheck source=/dev/null
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  [[ -n $codename ]] || return 1
  [[ -f /etc/apt/sources.list ]] && files+=(/etc/apt/sources.list)
  shopt -s nullglob
  files+=(/etc/apt/sources.list.d/*)
  shopt -u nullglob
  local f
  for f in "${files[@]}"; do
    if [[ $f != /etc/apt/sources.list && $f != *.list && $f != *.sources ]]; then
      continue
    elif [[ $f == *.sources ]]; then
      # Stanzas are separated by blank lines; a field may go on over indented lines.
      awk -v want="$codename" '
        function flush() {
          if (!done && (" " f["types"] " ") ~ / deb / && f["enabled"] !~ /^(no|false)$/ &&
              (" " f["suites"] " ") ~ (" " want " ") && split(f["uris"], u, " ") > 0) {
            print u[1]; done = 1; exit
          }
          delete f; key = ""
        }
        /^[ \t]*#/ { next }
        /^[ \t]*$/ { flush(); next }
        /^[ \t]/ { if (key != "") f[key] = f[key] " " $0; next }
        { key = tolower($0); sub(/:.*/, "", key); v = $0; sub(/^[^:]*:/, "", v); f[key] = key == "enabled" ? tolower(v) : v
          gsub(/^[ \t]+|[ \t]+$/, "", f[key]) }
        END { flush() }' "$f"
    else
      # deb [options] URI SUITE COMPONENTS...
      awk -v want="$codename" '
        $1 == "deb" {
          i = 2
          if ($2 ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
          if ($(i + 1) == want) { print $i; exit }
        }' "$f"
    fi
  done | head -n 1
}

# "wine10.sh __inside DIR CMD...", run by unshare in a private mount namespace: mounts /dev, /proc,
# /sys, a fresh /tmp and the repository in the chroot DIR and runs CMD there with a clean
# environment. Every mount ends with the namespace, so nothing is left to unmount.
inside() {
  local dir=$1
  shift
  mount --rbind /dev "$dir/dev"
  mount -t proc proc "$dir/proc"
  mount --rbind /sys "$dir/sys"
  mount -t tmpfs -o mode=1777 tmpfs "$dir/tmp"
  mkdir -p "$dir$repo"
  mount --bind "$repo" "$dir$repo"
  local env=(PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root
             LANG=C.UTF-8 "PV_WINEPREFIX=${PV_WINE10_PREFIX:-$repo/build/wineprefix-wine10}")
  [[ -n ${CI+x} ]] && env+=("CI=$CI")
  [[ -n ${TERM:-} ]] && env+=("TERM=$TERM")
  # The tests' own knobs (PV_SOAK_CYCLES...); not the prefix nor a display of the host.
  local name
  while IFS= read -r name; do
    [[ $name == PV_WINEPREFIX || $name == PV_DISPLAY || $name == PV_WINE10_* ]] || env+=("$name=${!name}")
  done < <(compgen -e | grep '^PV_' || true)
  # shellcheck disable=SC2016  # expanded by the shell inside
  exec chroot "$dir" /usr/bin/env -i "${env[@]}" /bin/sh -c 'cd "$0" && exec "$@"' "$PWD" "$@"
}

cmd_run() {
  [[ $# -ge 1 ]] || die "usage: wine10.sh run CMD ARGS..."
  [[ $(cat "$marker" 2>/dev/null) == "$version" ]] || die "no chroot at $root (run: wine10.sh ensure)"
  [[ $(id -u) -eq 0 ]] || die "run needs root (mounts and chroot)"
  case $PWD/ in
    "$repo"/*) ;;
    *) die "the current directory $PWD is outside the repository, so not in the chroot" ;;
  esac
  exec unshare -m --propagation private "$self" __inside "$root" "$@"
}

# Builds the chroot in a directory of its own and moves it into place only when complete, so an
# interrupted build is never taken for a chroot: the next ensure starts it again.
build_chroot() {
  local mirror=$1 new=$root.new
  if [[ -e $new ]]; then
    echo "wine10.sh: removing the unfinished $new" >&2
    rm -rf --one-file-system "$new"
  fi
  mkdir -p "$new"
  echo "wine10.sh: debootstrap $suite from $mirror into $new" >&2
  # Its own namespace: the /proc and /sys debootstrap mounts go when it ends, however it ends.
  unshare -m --propagation private \
    debootstrap --variant=minbase --arch=amd64 --include=ca-certificates "$suite" "$new" "$mirror" \
    </dev/null >"$root.log" 2>&1 || { tail -n 20 "$root.log" >&2; die "debootstrap failed (log: $root.log)"; }
  echo "deb $mirror $suite main" >"$new/etc/apt/sources.list"
  cp /etc/resolv.conf "$new/etc/resolv.conf" 2>/dev/null || true
  # No service may start inside.
  printf '#!/bin/sh\nexit 101\n' >"$new/usr/sbin/policy-rc.d"
  chmod +x "$new/usr/sbin/policy-rc.d"
  mkdir -p "$new/tmp"
  cd /
  unshare -m --propagation private "$self" __inside "$new" /bin/sh -c '
    set -e
    export DEBIAN_FRONTEND=noninteractive
    dpkg --add-architecture i386
    apt-get update -q
    apt-get install -y -q --no-install-recommends "$@"
    apt-get clean
    rm -rf /var/lib/apt/lists/*' sh "${packages[@]}" \
    </dev/null >>"$root.log" 2>&1 || { tail -n 20 "$root.log" >&2; die "installing Wine 10 failed (log: $root.log)"; }
  echo "$version" >"$new/.pixelvista-wine10"
  if [[ -e $root ]]; then
    rm -rf --one-file-system "$root"
  fi
  mv "$new" "$root"
}

cmd_ensure() {
  [[ $(cat "$marker" 2>/dev/null) == "$version" ]] && return 0
  [[ $(id -u) -eq 0 ]] || die "making the chroot needs root"
  command -v debootstrap >/dev/null || die "debootstrap is not installed (scripts/install-deps.sh)"
  mkdir -p "$(dirname "$root")"
  (
    flock 9
    [[ $(cat "$marker" 2>/dev/null) == "$version" ]] && exit 0
    local mirror=${PV_DEBIAN_MIRROR:-}
    [[ -n $mirror ]] || mirror=$(host_mirror) || true
    [[ -n $mirror ]] || die "no Debian archive found in the apt sources (set PV_DEBIAN_MIRROR)"
    local started=$SECONDS
    build_chroot "$mirror"
    echo "wine10.sh: made $root in $((SECONDS - started)) s ($(du -sh --one-file-system "$root" | cut -f1))" >&2
  ) 9>"$root.lock"
}

case ${1:-} in
  ensure) cmd_ensure ;;
  run) shift; cmd_run "$@" ;;
  __inside) shift; inside "$@" ;;
  *) echo "usage: wine10.sh ensure | wine10.sh run CMD ARGS..." >&2; exit 2 ;;
esac
