#!/usr/bin/env bash
# Installs what is missing, builds the Windows program and the native tree, runs every test
# (native, and the Windows ones under Wine), and ends with one line: "N passed, N failed, N skipped".
# Exits non-zero if a build or any test failed.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

scripts/install-deps.sh

passed=0
failed=0
skipped=0
status=0
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

# Adds one ctest run's "N% tests passed, F tests failed out of M" to the totals. ctest counts
# a skipped test (its SKIP_RETURN_CODE) among the M and as not failed; a disabled one is
# outside M. Both are listed under "The following tests did not run:", and counted apart here.
count() {
  local line not_run in_total
  line=$(grep -E '[0-9]+ tests failed out of [0-9]+' "$1" | tail -n 1 || true)
  if [[ $line =~ ([0-9]+)\ tests\ failed\ out\ of\ ([0-9]+) ]]; then
    not_run=$(sed -n '/^The following tests did not run:/,/^$/p' "$1")
    in_total=$(grep -cE '^\s+[0-9]+ - .* \(Skipped\)$' <<<"$not_run" || true)
    failed=$((failed + BASH_REMATCH[1]))
    passed=$((passed + BASH_REMATCH[2] - BASH_REMATCH[1] - in_total))
    skipped=$((skipped + $(grep -cE '^\s+[0-9]+ - .* \((Skipped|Disabled)\)$' <<<"$not_run" || true)))
  elif ! grep -q 'No tests were found' "$1"; then
    echo "test.sh: no ctest summary in $2" >&2
    failed=$((failed + 1))
  fi
}

# build NAME DIR CMAKE-ARGS...: configure and build one tree; a failed build counts as a failure.
build() {
  local name=$1 dir=$2
  shift 2
  echo "=== build: $name ($dir)"
  # CMake keeps the compilers it found in its cache: a changed toolchain file needs a fresh
  # configure (the rest of the tree, the Wine prefix included, stays).
  local toolchain stamp
  toolchain=$(sha256sum cmake/mingw-i686.cmake | cut -d' ' -f1)
  stamp="$dir/.toolchain-stamp"
  if [[ -f $dir/CMakeCache.txt && $(cat "$stamp" 2>/dev/null) != "$toolchain" ]]; then
    rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
  fi
  mkdir -p "$dir"
  echo "$toolchain" >"$stamp"
  if cmake -S . -B "$dir" "$@" && cmake --build "$dir" -j "$(nproc)"; then
    return 0
  fi
  echo "test.sh: the $name build failed" >&2
  failed=$((failed + 1))
  status=1
  return 1
}

# run_tests NAME DIR CTEST-ARGS...
run_tests() {
  local name=$1 dir=$2
  shift 2
  echo "=== tests: $name"
  (cd "$dir" && ctest --output-on-failure "$@") 2>&1 | tee "$logs/$name.log" || status=1
  count "$logs/$name.log" "$name"
}

if build native build/native; then
  run_tests native build/native -j "$(nproc)"
fi
if build windows build -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake; then
  # shellcheck source=scripts/wine-env.sh
  source scripts/wine-env.sh
  pv_ensure_prefix
  # The Wine tests share one prefix: ctest runs them one at a time.
  run_tests windows build
fi

echo "$passed passed, $failed failed, $skipped skipped"
[[ $status -eq 0 && $failed -eq 0 ]]
