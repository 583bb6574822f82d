#!/usr/bin/env bash
# Installs what is missing, builds the Windows program and the native tree, runs every test
# (native, the cross tree's own, and the list of Windows tests under Wine 8 and Wine 10), and ends
# with one line: "N passed, N failed, N skipped". Exits non-zero if a build or any test failed.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

# The trees, the Wine prefixes and the linter's modules are the user's who made them.
scripts/check-owner.sh test.sh build tools/workflow-lint/node_modules
scripts/install-deps.sh test

passed=0
failed=0
skipped=0
status=0
summary=()
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

# Adds one ctest run's "N% tests passed, F tests failed out of M" to the totals. ctest counts
# a skipped test (its SKIP_RETURN_CODE) among the M and as not failed; a disabled one is
# outside M. Both are listed under "The following tests did not run:", and counted apart here.
count() {
  local line not_run in_total p f s
  line=$(grep -E '[0-9]+ tests failed out of [0-9]+' "$1" | tail -n 1 || true)
  if [[ $line =~ ([0-9]+)\ tests\ failed\ out\ of\ ([0-9]+) ]]; then
    not_run=$(sed -n '/^The following tests did not run:/,/^$/p' "$1")
    in_total=$(grep -cE '^\s+[0-9]+ - .* \(Skipped\)$' <<<"$not_run" || true)
    f=${BASH_REMATCH[1]}
    p=$((BASH_REMATCH[2] - f - in_total))
    s=$(grep -cE '^\s+[0-9]+ - .* \((Skipped|Disabled)\)$' <<<"$not_run" || true)
    add "$2" "$p" "$f" "$s"
  elif grep -q 'No tests were found' "$1"; then
    add "$2" 0 0 0
  else
    echo "test.sh: no ctest summary in $2" >&2
    add "$2" 0 1 0
  fi
}

# add NAME PASSED FAILED SKIPPED: one run's results, into the totals and the summary.
add() {
  passed=$((passed + $2))
  failed=$((failed + $3))
  skipped=$((skipped + $4))
  summary+=("$1: $2 passed, $3 failed, $4 skipped")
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
  # Warnings as errors: the trees build without one, so a new one stops the build.
  if cmake -S . -B "$dir" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON "$@" && cmake --build "$dir" -j "$(nproc)"; then
    return 0
  fi
  echo "test.sh: the $name build failed" >&2
  add "$name build" 0 1 0
  status=1
  return 1
}

# skip_reasons DIR CTEST-LOG: under the run's summary line, each test ctest skipped with the last
# line of its output (ctest shows a skipped test's output only in its LastTest.log).
skip_reasons() {
  local test reason
  while read -r test; do
    reason=$(awk -v t="$test" '
      $0 ~ "^[0-9]+/[0-9]+ Test: " && $3 == t { mine = 1; next }
      mine && /^<end of output>$/ { print last; exit }
      mine && NF && !/^-+$/ && !/^Output:$/ { last = $0 }' "$1/Testing/Temporary/LastTest.log" 2>/dev/null)
    summary+=("  skipped $test: ${reason:-no output}")
  done < <(sed -n '/^The following tests did not run:/,/^$/p' "$2" |
    sed -nE 's/^\s+[0-9]+ - (.*) \(Skipped\)$/\1/p')
}

# run_tests NAME DIR CTEST-ARGS...
run_tests() {
  local name=$1 dir=$2
  shift 2
  echo "=== tests: $name"
  (cd "$dir" && ctest --output-on-failure "$@") 2>&1 | tee "$logs/$name.log" || status=1
  count "$logs/$name.log" "$name"
  skip_reasons "$dir" "$logs/$name.log"
}

# run_list NAME [PREFIX-COMMAND...] -- RUNNER-ARGS...: the list of Windows tests, through
# run_windows_tests.py; its last line is its "N passed, N failed, N skipped".
run_list() {
  local name=$1 runner=()
  shift
  while [[ $1 != -- ]]; do runner+=("$1"); shift; done
  shift
  echo "=== Windows tests: $name"
  "${runner[@]}" python3 tests/win/run_windows_tests.py build/windows-tests "$@" 2>&1 |
    tee "$logs/list-$name.log" || status=1
  local line
  line=$(tail -n 1 "$logs/list-$name.log")
  if [[ $line =~ ^([0-9]+)\ passed,\ ([0-9]+)\ failed,\ ([0-9]+)\ skipped$ ]]; then
    add "$name" "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}" "${BASH_REMATCH[3]}"
  else
    echo "test.sh: no summary from the Windows tests ($name)" >&2
    add "$name" 0 1 0
  fi
  # The runner's list of GoogleTest cases that skipped themselves inside passing entries.
  local skipped_inside
  skipped_inside=$(sed -n '/^[0-9]* cases\? skipped inside passing entries:$/,/^[^ ]/p' "$logs/list-$name.log" |
    grep -E '^( |[0-9]+ cases? skipped)' || true)
  local line
  [[ -z $skipped_inside ]] || while IFS= read -r line; do summary+=("  $line"); done <<<"$skipped_inside"
}

if build native build/native; then
  run_tests native build/native -j "$(nproc)"
fi
if build windows build -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake; then
  run_tests "cross build" build -j "$(nproc)"

  # The Windows tests share one Wine prefix: the runner runs them one at a time.
  # shellcheck source=scripts/wine-env.sh
  source scripts/wine-env.sh
  pv_ensure_prefix
  # Wine 8: the desktop of 1920 x 1080 and every fixed size the list sets; then the imitation of
  # the Windows job: its desktop, 1024 x 768, for what that job runs (the tests that take the
  # desktop's size, and those fixed at 1024 x 768; the other fixed ones ran), in a 64-bit prefix
  # of its own (the 32-bit programs under WOW64) whose text is smoothed as on that runner
  # (scripts/wine-env.sh), with input that arrives late and captures one frame late, as on
  # Windows (tests/win/fixtures/harness.h).
  pictures_since=$(date +%s)
  run_list wine8 -- --out build
  # The README's pictures are captures of that run's: stale ones fail, naming the script that
  # takes them anew.
  if python3 scripts/readme-pictures.py check build --since "$pictures_since"; then
    add "README pictures" 1 0 0
  else
    add "README pictures" 0 1 0
    status=1
  fi
  run_list "wine8 at 1024x768" env PV_WINEPREFIX="$PWD/build/wineprefix-win64-smoothed" PV_WINEARCH=win64 \
    PV_WINE_SMOOTHING=1 PV_TEST_INPUT_DELAY_MS=5 PV_TEST_STALE_CAPTURES=1 -- \
    --desktop 1024x768 --desktop-only --out build/desktop-1024x768
  # Wine 10, in a Debian 13 chroot that wine10.sh makes on the first run: the whole list again.
  # When it cannot make it, its last line says why, and Wine 10 counts as one failure.
  ensure_rc=0
  scripts/wine10.sh ensure 2>&1 | tee "$logs/wine10-ensure.log" || ensure_rc=$?
  if [[ $ensure_rc -eq 0 ]]; then
    run_list wine10 scripts/wine10.sh run -- --platform wine10 --out build/wine10
  else
    reason=$(grep '^wine10.sh: ' "$logs/wine10-ensure.log" | tail -n 1 || true)
    reason=${reason#wine10.sh: }
    add "wine10 (no chroot: ${reason:-wine10.sh ensure failed})" 0 1 0
    status=1
  fi
fi

printf '%s\n' "${summary[@]}"
echo "$passed passed, $failed failed, $skipped skipped"
[[ $status -eq 0 && $failed -eq 0 ]]
