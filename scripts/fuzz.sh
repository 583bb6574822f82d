#!/usr/bin/env bash
# Fuzzes the form-description reader or the PNG decoder with libFuzzer, ASan and UBSan:
#   scripts/fuzz.sh form|png|all [SECONDS]
# SECONDS defaults to $PV_FUZZ_SECONDS, else 60; with "all" each target gets that long.
# Builds with clang++-14 into $PV_FUZZ_BUILD_DIR (default build/fuzz), runs on a fresh copy of
# the seeds (the repository's seed folders are never written), and fails on any crash, leak,
# undefined behaviour, hang (-timeout) or memory blow-up. A failing input is kept in
# $PV_FUZZ_BUILD_DIR/artifacts/<target>/. Once it is fixed, keep it as a unit test case and copy it
# to tests/fuzz/regressions/<target>/: every later run starts from it.
# PV_FUZZ_JOBS=N runs N fuzzing processes side by side for longer runs by hand.
set -euo pipefail

repo=$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/.." && pwd)
usage() { echo "usage: fuzz.sh form|png|all [SECONDS]" >&2; exit 2; }

[[ $# -ge 1 && $# -le 2 ]] || usage
target=$1
seconds=${2:-${PV_FUZZ_SECONDS:-60}}
[[ $seconds =~ ^[0-9]+$ && $seconds -gt 0 ]] || { echo "fuzz.sh: bad SECONDS '$seconds'" >&2; exit 2; }
case $target in
  form | png) ;;
  all)
    "$0" form "$seconds"
    exec "$0" png "$seconds"
    ;;
  *) usage ;;
esac

cxx=${PV_FUZZ_CXX:-clang++-14}
command -v "$cxx" >/dev/null || { echo "fuzz.sh: $cxx not found (apt-get install clang-14 libclang-rt-14-dev)" >&2; exit 2; }
out=${PV_FUZZ_BUILD_DIR:-$repo/build/fuzz}
mkdir -p "$out"

case $target in
  form)
    sources=(src/ui/component.cpp src/ui/form_reader.cpp tests/fuzz/form_fuzz.cpp)
    headers=(src/ui/component.h src/ui/form_reader.h)
    libs=()
    seeds=(tests/fuzz/corpus/form src/main.form)
    ;;
  png)
    sources=(src/ui/png.cpp tests/fuzz/png_fuzz.cpp)
    headers=(src/ui/png.h)
    libs=(-lz)
    # the real picture, and one small image per colour type and depth (some interlaced, some
    # with transparency), so that mutations start from every decoding path
    seeds=(resources/prepare.png tests/fuzz/corpus/png)
    ;;
esac
seeds+=("tests/fuzz/regressions/$target") # inputs that once failed
dict=tests/fuzz/$target.dict

# ---- build (only when a source is newer than the binary) ----
binary=$out/${target}_fuzz
stale=0
if [[ ! -x $binary ]]; then
  stale=1
else
  for f in "${sources[@]}" "${headers[@]}" scripts/fuzz.sh; do
    [[ $repo/$f -nt $binary ]] && stale=1
  done
fi
if ((stale)); then
  echo "fuzz.sh: building $binary" >&2
  (cd "$repo" && "$cxx" -std=c++17 -g -O1 -fno-omit-frame-pointer \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
    -Isrc "${sources[@]}" "${libs[@]}" -o "$binary.tmp")
  mv "$binary.tmp" "$binary"
fi

# ---- run on a private working corpus ----
work=$(mktemp -d "${TMPDIR:-/tmp}/pv-fuzz-$target.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/corpus"
for s in "${seeds[@]}"; do
  if [[ -d $repo/$s ]]; then
    find "$repo/$s" -maxdepth 1 -type f ! -name '.*' -exec cp {} "$work/corpus/" \;
  elif [[ -f $repo/$s ]]; then
    cp "$repo/$s" "$work/corpus/"
  fi
done
artifacts=$out/artifacts/$target
mkdir -p "$artifacts"

flags=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=1024
       -print_final_stats=1 -artifact_prefix="$artifacts/")
[[ -f $repo/$dict ]] && flags+=(-dict="$repo/$dict")
jobs=${PV_FUZZ_JOBS:-1}
if ((jobs > 1)); then
  flags+=(-fork="$jobs" -ignore_crashes=0)
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
echo "fuzz.sh: $target for ${seconds}s, $(find "$work/corpus" -type f | wc -l) seeds" >&2
rc=0
(cd "$work" && "$binary" "${flags[@]}" "$work/corpus") || rc=$?
if ((rc != 0)); then
  echo "fuzz.sh: $target FAILED (exit $rc); failing input(s) in $artifacts/" >&2
  exit 1
fi
echo "fuzz.sh: $target passed" >&2
