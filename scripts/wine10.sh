#!/usr/bin/env bash
# Wine 10 (Debian 13, trixie) beside the host's Wine 8, in a chroot under build/wine10-root.
# Wine 10 honours the program's DPI manifest, where Wine 8 makes every process per-monitor aware.
#   wine10.sh ensure           make the chroot once (a quick no-op when it is there)
#   wine10.sh run CMD ARGS...  run CMD in it, in the current directory; exits with CMD's code
# Root makes it with debootstrap and enters it with private mount and pid namespaces. Anyone
# else does both in an unprivileged user namespace, as its root: mmdebstrap --mode=unshare makes
# it (with newuidmap), unpacked so that every file is the user's own, and unshare --user
# --map-root-user enters it, in a pid namespace of its own so nothing outlives the command.
# Either refuses a chroot, or what an attempt left of one, that is another user's: root would run
# its programs as root. A run holds the lock of ensure shared, so runs go side by side but never
# beside a rebuild, and it ends, with the command, on TERM, INT or HUP (scripts/wine10_init.py).
# The repository is at the same absolute path inside, so build paths (and Wine's Z:) match.
# Wine 10 gets a prefix of its own, build/wineprefix-wine10 (PV_WINE10_PREFIX chooses another, for
# runs side by side): Wine 8's is never touched. The chroot comes from the Debian archive the host's
# apt uses (scripts/debian_archive.py; PV_DEBIAN_MIRROR names another). When ensure cannot make
# it, its last line says why.
set -euo pipefail

self=$(readlink -f "${BASH_SOURCE[0]}")
repo=$(cd "$(dirname "$self")/.." && pwd)
root=${PV_WINE10_ROOT:-$repo/build/wine10-root}
marker=$root/.pixelvista-wine10
suite=trixie

# Bump when the packages or the setup below change: older chroots are then rebuilt.
version=3
packages=(
  # wine64 for 64-bit prefixes (PV_WINEARCH=win64), where the 32-bit programs run under WOW64
  wine wine32:i386 wine64 fonts-wine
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

is_root() { [[ $(id -u) -eq 0 ]]; }

# Hardened kernels and some containers switch unprivileged user namespaces off, and AppArmor may
# allow them but no mounts in them: try what run does, a mount namespace and a bind mount.
userns_or_die() {
  unshare --user --map-root-user --mount --propagation private mount --bind "$repo" "$repo" 2>/dev/null ||
    die "user namespaces, or mounts in them, are not available: run as root, or set" \
      "kernel.unprivileged_userns_clone=1 (where AppArmor restricts them," \
      "kernel.apparmor_restrict_unprivileged_userns=0)"
}

# owned_or_die PATH...: stops, with one line naming the owner as check-owner.sh does, at a PATH
# that exists, or something directly in it, of another user's than this one. As root, the chroot's
# programs run as root, and whoever owns its tree decides what they are; a link among the paths
# counts as its own owner's, for root writes through it.
owned_or_die() {
  local path other owner
  for path; do
    [[ -e $path || -L $path ]] || continue
    other=$(find "$path" -maxdepth 1 ! -user "$(id -u)" -print -quit 2>/dev/null || true)
    [[ -n $other ]] || continue
    owner=$(stat -c %U "$other")
    [[ $owner != UNKNOWN ]] || owner="uid $(stat -c %u "$other")"
    die "$other belongs to $owner, made by an earlier run as $owner: remove it, or run as $owner"
  done
}

# "wine10.sh __inside DIR CMD...", run in a private mount namespace (and for run, first in a pid
# namespace): mounts /dev, /proc, /sys, a fresh /tmp and the repository in the chroot DIR and runs
# CMD there with a clean environment, behind the init. Every mount ends with the namespace, so
# nothing is left to unmount.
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
  # Wine's debug channels, as the caller chose them (+loaddll, say).
  [[ -n ${WINEDEBUG:-} ]] && env+=("WINEDEBUG=$WINEDEBUG")
  # The tests' own knobs (PV_SOAK_CYCLES...); not the prefix nor a display of the host.
  local name
  while IFS= read -r name; do
    [[ $name == PV_WINEPREFIX || $name == PV_DISPLAY || $name == PV_WINE10_* ]] || env+=("$name=${!name}")
  done < <(compgen -e | grep '^PV_' || true)
  # chroot is in sbin, which a user's PATH on Debian lacks.
  local chroot_cmd
  chroot_cmd=$(PATH=$PATH:/usr/sbin:/sbin command -v chroot) || die "no chroot command (coreutils)"
  # shellcheck disable=SC2016  # expanded by the shell inside
  exec python3 "$repo/scripts/wine10_init.py" \
    "$chroot_cmd" "$dir" /usr/bin/env -i "${env[@]}" /bin/sh -c 'cd "$0" && exec "$@"' "$PWD" "$@"
}

cmd_run() {
  [[ $# -ge 1 ]] || die "usage: wine10.sh run CMD ARGS..."
  owned_or_die "$root" "$root.lock"
  [[ $(cat "$marker" 2>/dev/null) == "$version" ]] || die "no chroot at $root (run: wine10.sh ensure)"
  case $PWD/ in
    "$repo"/*) ;;
    *) die "the current directory $PWD is outside the repository, so not in the chroot" ;;
  esac
  exec 9>>"$root.lock"
  take_lock shared
  # An ensure it waited for may have replaced it, or failed halfway.
  [[ $(cat "$marker" 2>/dev/null) == "$version" ]] || die "no chroot at $root (run: wine10.sh ensure)"
  # A pid namespace of its own: when its first process ends, the kernel ends every other, so no
  # Wine server or X server outlives the command. (A user namespace may mount /proc only for
  # a pid namespace it owns.) Without --fork, which would put an unshare that blocks TERM and INT
  # in front of it: the init here forks that first process, itself an init in front of the
  # command, and holds the lock.
  local namespaces=(--mount --propagation private --pid)
  if ! is_root; then
    userns_or_die
    namespaces=(--user --map-root-user "${namespaces[@]}")
  fi
  # The interpreter itself: a python3 on PATH may be a script that forks first (pyenv's).
  local python
  python=$(python3 -c 'import sys; print(sys.executable)') || die "no python3"
  exec unshare "${namespaces[@]}" "$python" "$repo/scripts/wine10_init.py" --lock-fd 9 --child-blocked \
    "$self" __inside "$root" "$@"
}

# logged WHAT CMD...: runs CMD with its output appended to the log; when it fails, stops with
# one line: WHAT, and CMD's last error (or last line) from the log.
logged() {
  local what=$1 from reason
  shift
  from=$(($(wc -l <"$root.log") + 1))
  "$@" </dev/null >>"$root.log" 2>&1 && return 0
  reason=$(tail -n "+$from" "$root.log" | grep -E '^E: ' | tail -n 1 || true)
  [[ -n $reason ]] || reason=$(tail -n "+$from" "$root.log" | grep -v '^[[:space:]]*$' | tail -n 1 || true)
  die "$what: ${reason:-no output} (log: $root.log)"
}

# An interrupted attempt may have left a process in the chroot, or a mount (debootstrap's own,
# when it ran outside a private namespace): removing the tree then would fail halfway or reach
# into /proc and /dev, so say what holds it and stop.
ensure_unused() {
  local dir=$1 mounts pids="" p
  mounts=$(awk -v d="$dir" '$5 == d || index($5, d "/") == 1 { printf " %s", $5 }' /proc/self/mountinfo)
  [[ -z $mounts ]] || die "the unfinished $dir of an interrupted attempt still has mounts:$mounts; unmount them and run again"
  for p in /proc/[0-9]*; do
    case $(readlink "$p/root" 2>/dev/null)/ in
      "$dir"/*) pids+=" ${p#/proc/} ($(cat "$p/comm" 2>/dev/null))" ;;
    esac
  done
  [[ -z $pids ]] || die "the unfinished $dir of an interrupted attempt is still in use by pid$pids; end it and run again"
}

# put_in_place NEW: the finished chroot NEW, marked with this version, takes the place of the
# one before.
put_in_place() {
  echo "$version" >"$1/.pixelvista-wine10"
  if [[ -e $root ]]; then
    rm -rf --one-file-system "$root"
  fi
  mv "$1" "$root"
}

# Builds the chroot in a directory of its own and moves it into place only when complete, so an
# interrupted build is never taken for a chroot. The next attempt resumes one whose Debian base
# is complete (its marker .pixelvista-base), and starts one that stopped before again.
build_chroot() {
  local mirror=$1 new=$root.new
  : >"$root.log"
  if [[ -e $new ]]; then
    ensure_unused "$new"
    if [[ $(cat "$new/.pixelvista-base" 2>/dev/null) == "$suite" ]]; then
      echo "wine10.sh: resuming the chroot an interrupted attempt left in $new (its Debian base is complete)" >&2
    else
      echo "wine10.sh: replacing the unfinished $new an interrupted attempt left (it stopped before its Debian base was complete)" >&2
      rm -rf --one-file-system "$new"
    fi
  fi
  if [[ ! -e $new ]]; then
    mkdir -p "$new"
    echo "wine10.sh: debootstrap $suite from $mirror into $new" >&2
    # Its own namespace: the /proc and /sys debootstrap mounts go when it ends, however it ends.
    logged "debootstrap failed" unshare -m --propagation private \
      debootstrap --variant=minbase --arch=amd64 --include=ca-certificates "$suite" "$new" "$mirror"
    # No service may start inside.
    printf '#!/bin/sh\nexit 101\n' >"$new/usr/sbin/policy-rc.d"
    chmod +x "$new/usr/sbin/policy-rc.d"
    mkdir -p "$new/tmp"
    echo "$suite" >"$new/.pixelvista-base"
  fi
  echo "deb $mirror $suite main" >"$new/etc/apt/sources.list"
  cp /etc/resolv.conf "$new/etc/resolv.conf" 2>/dev/null || true
  cd /
  # dpkg --configure -a finishes what an interrupted install left half-done.
  logged "installing Wine 10 failed" unshare -m --propagation private "$self" __inside "$new" /bin/sh -c '
    set -e
    export DEBIAN_FRONTEND=noninteractive
    dpkg --configure -a
    dpkg --add-architecture i386
    apt-get update -q
    apt-get install -y -q --no-install-recommends "$@"
    apt-get clean
    rm -rf /var/lib/apt/lists/*' sh "${packages[@]}"
  rm "$new/.pixelvista-base"
  put_in_place "$new"
}

# The same chroot without root: mmdebstrap --mode=unshare writes it, packages and all, as a
# tarball owned by the user ($root.tar, complete only once renamed from .part), which is unpacked
# with every file the user's own: in the user namespace of "run" they are root's. Resumes from a
# complete tarball; a half-unpacked tree is replaced.
build_chroot_unprivileged() {
  local mirror=$1 new=$root.new tarball=$root.tar
  : >"$root.log"
  if [[ -e $new ]]; then
    ensure_unused "$new"
    echo "wine10.sh: replacing the unfinished $new an interrupted attempt left" >&2
    rm -rf --one-file-system "$new"
  fi
  if [[ -f $tarball ]]; then
    echo "wine10.sh: resuming from the complete $tarball an interrupted attempt left" >&2
  else
    rm -f "$tarball.part"
    echo "wine10.sh: mmdebstrap $suite from $mirror into $tarball" >&2
    local include
    include=$(IFS=,; echo "ca-certificates,${packages[*]}")
    # No service may start inside.
    # shellcheck disable=SC2016  # expanded by mmdebstrap's hook shell
    logged "mmdebstrap failed" mmdebstrap --mode=unshare --variant=minbase \
      --architectures=amd64,i386 --include="$include" --format=tar \
      --customize-hook='printf "#!/bin/sh\nexit 101\n" >"$1/usr/sbin/policy-rc.d"' \
      --customize-hook='chmod +x "$1/usr/sbin/policy-rc.d"' \
      "$suite" "$tarball.part" "$mirror"
    mv "$tarball.part" "$tarball"
  fi
  mkdir -p "$new"
  # Device nodes cannot be made without root; run binds the host's /dev over it.
  logged "unpacking the chroot failed" tar -x -p --no-same-owner --exclude='./dev/?*' \
    -f "$tarball" -C "$new"
  mkdir -p "$new/tmp" "$new/dev" "$new/proc" "$new/sys"
  put_in_place "$new"
  rm -f "$tarball"
}

# take_lock exclusive|shared: the lock on file descriptor 9, open on $root.lock: ensure's is
# exclusive, and it writes its name into the file for the next to see; a run's is shared. When it
# has to wait, it says for what.
take_lock() {
  local mode=$1 holder
  if ! flock -n "--$mode" 9; then
    if [[ $mode == exclusive ]] && flock -n --shared 9; then
      flock -u 9
      echo "wine10.sh: waiting for the runs in $root to end (they hold $root.lock)" >&2
    else
      holder=$(cat "$root.lock" 2>/dev/null)
      echo "wine10.sh: waiting for ${holder:-another wine10.sh ensure}, which holds $root.lock and is making the chroot" >&2
    fi
    flock "--$mode" 9
  fi
  [[ $mode == shared ]] || echo "wine10.sh ensure (pid $$, since $(date -u +%H:%M:%S) UTC)" >"$root.lock"
}

cmd_ensure() {
  owned_or_die "$root" "$root.new" "$root.tar" "$root.tar.part" "$root.log" "$root.lock"
  [[ $(cat "$marker" 2>/dev/null) == "$version" ]] && return 0
  local maker=debootstrap
  if ! is_root; then
    userns_or_die
    maker=mmdebstrap
  fi
  command -v "$maker" >/dev/null || die "$maker is not installed (scripts/install-deps.sh test)"
  mkdir -p "$(dirname "$root")"
  (
    take_lock exclusive
    [[ $(cat "$marker" 2>/dev/null) == "$version" ]] && exit 0
    local mirror=${PV_DEBIAN_MIRROR:-} reason
    [[ -n $mirror ]] || mirror=$(python3 "$repo/scripts/debian_archive.py" find) ||
      die "no Debian archive found in the apt sources (set PV_DEBIAN_MIRROR)"
    reason=$(python3 "$repo/scripts/debian_archive.py" check "$mirror" "$suite") ||
      die "no Debian archive reachable: $reason"
    local started=$SECONDS
    if is_root; then build_chroot "$mirror"; else build_chroot_unprivileged "$mirror"; fi
    echo "wine10.sh: made $root in $((SECONDS - started)) s ($(du -sh --one-file-system "$root" | cut -f1))" >&2
  ) 9>>"$root.lock"
}

case ${1:-} in
  ensure) cmd_ensure ;;
  run) shift; cmd_run "$@" ;;
  __inside) shift; inside "$@" ;;
  *) echo "usage: wine10.sh ensure | wine10.sh run CMD ARGS..." >&2; exit 2 ;;
esac
