#!/usr/bin/env bash
# Installs what building and testing Pixelvista needs on Debian 12 (run as root), then Wine 10's
# chroot (scripts/wine10.sh).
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
  # Wine 10 in a Debian 13 chroot (scripts/wine10.sh)
  debootstrap
  # the release: clean clones, signing and its throwaway certificate
  git osslsigncode openssl ca-certificates
  # the page behind the dialog's link, rendered headless (DejaVu for its Cyrillic)
  chromium fonts-dejavu-core
)
# Node.js and npm for the workflow linter; a machine may have them from elsewhere than Debian.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  packages+=(nodejs npm)
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null || true)
  [[ $status == ii* ]] || missing+=("$p")
done

# The workflow linter, at the versions of its lock file, under tools/workflow-lint.
install_linter() {
  local dir
  dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../tools/workflow-lint" && pwd)
  if ! cmp -s "$dir/package-lock.json" "$dir/node_modules/.pixelvista-lock"; then
    echo "install-deps: installing the workflow linter (npm ci in $dir)" >&2
    (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
    cp "$dir/package-lock.json" "$dir/node_modules/.pixelvista-lock"
  fi
}

if [[ ${#missing[@]} -eq 0 ]]; then
  install_linter
  "$(dirname "${BASH_SOURCE[0]}")/wine10.sh" ensure
  exit 0
fi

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
install_linter
"$(dirname "${BASH_SOURCE[0]}")/wine10.sh" ensure
