#!/usr/bin/env bash
# Installs what building and testing Pixelvista needs on Debian 12 (run as root).
# Quick no-op when everything is already there.
set -euo pipefail

packages=(
  g++-mingw-w64-i686-win32 mingw-w64-i686-dev binutils-mingw-w64-i686 libz-mingw-w64-dev
  wine wine32:i386 fonts-wine
  xvfb xdotool x11-apps x11-utils
  # two monitors for Wine: Xorg's dummy driver with RandR outputs
  xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils libxrandr2:i386 libxinerama1:i386
  cmake make g++ libgtest-dev googletest clang libclang-rt-14-dev
  python3 zlib1g-dev
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null || true)
  [[ $status == ii* ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "install-deps: installing ${missing[*]}" >&2
if [[ $(id -u) -ne 0 ]]; then
  echo "install-deps: missing packages and not root; install them or rerun as root" >&2
  exit 1
fi
# Wine's 32-bit binaries live in the i386 architecture.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
