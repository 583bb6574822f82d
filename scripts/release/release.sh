#!/usr/bin/env bash
# Builds the release pixelvista.exe of the commit checked out (HEAD) twice, each from its own
# clean clone in a different folder, and checks that the two files are byte-identical:
#   release.sh OUT-DIR [--same-as EXE] [--repository OWNER/NAME]
# Leaves OUT-DIR/pixelvista.exe (unsigned) and OUT-DIR/pixelvista.exe.sha256 (sha256sum's
# format) and prints the SHA-256. --same-as also checks that EXE, built elsewhere from the same
# commit, has the same bytes, and names both hashes when not (skipped, with a line saying so,
# while the work tree has changes).
# Beside them go the winget and Scoop manifests of the repository's release of that file
# (scripts/release/package_manifests.py): the repository is --repository, else GITHUB_REPOSITORY.
# Exits non-zero if a build fails, the builds differ or a PE checksum is stale.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
repo=$PWD

usage() {
  echo "usage: release.sh OUT-DIR [--same-as EXE] [--repository OWNER/NAME]" >&2
  exit 2
}
[[ $# -ge 1 && $1 != -* ]] || usage
out=$1
shift
same_as=""
manifest_args=()
while [[ $# -gt 0 ]]; do
  [[ $# -ge 2 ]] || usage
  case $1 in
    --same-as) same_as=$2 ;;
    --repository) manifest_args=(--repository "$2") ;;
    *) usage ;;
  esac
  shift 2
done

# The checkout may belong to another user (a CI container); it is only read here.
git() { command git -c safe.directory="$repo" "$@"; }
commit=$(git rev-parse --verify HEAD) || { echo "release.sh: $repo is no git checkout" >&2; exit 1; }

jobs=$(nproc)
((jobs > 8)) && jobs=8
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# build DIR: a clean clone of the commit in DIR, configured as the release is, and only the
# program built.
build() {
  local dir=$1
  git clone --quiet --no-checkout --no-hardlinks "$repo" "$dir"
  git -C "$dir" checkout --quiet --detach "$commit"
  cmake -S "$dir" -B "$dir/build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
    -DBUILD_TESTING=OFF -DPV_BENCH=OFF >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log" >&2; return 1; }
  cmake --build "$dir/build" --target pixelvista -j "$jobs" >"$work/build.log" 2>&1 ||
    { cat "$work/build.log" >&2; return 1; }
}

# Two folders of different depths and name lengths, so that a path that leaks into the file
# changes its bytes.
first=$work/a
second=$work/second-clone/of-pixelvista
echo "release: building $commit in $first"
build "$first"
echo "release: building $commit in $second"
build "$second"

status=0
if cmp "$first/build/pixelvista.exe" "$second/build/pixelvista.exe"; then
  echo "release: the two builds are byte-identical"
else
  echo "release: the two builds differ" >&2
  status=1
fi
for dir in "$first" "$second"; do
  if strings -a "$dir/build/pixelvista.exe" | grep -F -e "$dir" -e "$work"; then
    echo "release: the build folder's path is inside pixelvista.exe" >&2
    status=1
  fi
done
python3 scripts/release/pe_checksum.py "$first/build/pixelvista.exe" || status=1

if [[ -n $same_as ]]; then
  if [[ -n $(git status --porcelain --untracked-files=no) ]]; then
    echo "release: the work tree has changes: $same_as not compared with the commit's build"
  elif [[ ! -f $same_as ]]; then
    echo "release: $same_as, to compare with the commit's build, is not there" >&2
    status=1
  elif cmp -s "$first/build/pixelvista.exe" "$same_as"; then
    echo "release: $same_as is the same file"
  else
    echo "release: $same_as (SHA-256 $(sha256sum <"$same_as" | cut -d' ' -f1)) differs from the" \
      "commit's clean build (SHA-256 $(sha256sum <"$first/build/pixelvista.exe" | cut -d' ' -f1))" >&2
    status=1
  fi
fi
((status == 0)) || exit "$status"

mkdir -p "$out"
cp "$first/build/pixelvista.exe" "$out/pixelvista.exe"
(cd "$out" && sha256sum pixelvista.exe >pixelvista.exe.sha256)
echo "release: SHA-256 $(cut -d' ' -f1 "$out/pixelvista.exe.sha256")  $out/pixelvista.exe"
# The commit's date, not today's: the same commit gives the same manifests.
date=$(TZ=UTC git show -s --format=%cd --date=format-local:%Y-%m-%d "$commit")
python3 scripts/release/package_manifests.py "$out" --date "$date" "${manifest_args[@]}"
