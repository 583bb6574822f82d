#!/usr/bin/env bash
# check-owner.sh NAME PATH...: stops with one line, prefixed "NAME: ", when a PATH that exists, or
# something directly in it, belongs to another user than the one running this. Wine refuses a
# prefix that is not the user's own, and a build stops at files it cannot write: say whose they
# are before either happens.
set -euo pipefail

name=$1
shift
me=$(id -u)
for path in "$@"; do
  [[ -e $path ]] || continue
  other=$(find "${path%/}/" -maxdepth 1 ! -user "$me" -print -quit 2>/dev/null || true)
  [[ -n $other ]] || continue
  owner=$(stat -c %U "$other")
  [[ $owner != UNKNOWN ]] || owner="uid $(stat -c %u "$other")"
  echo "$name: $other belongs to $owner, made by an earlier run as $owner: remove it, or run as $owner" >&2
  exit 1
done
