#!/usr/bin/env bash
# Prints the SHA-256 of a built file; in a GitHub Actions step also gives it as the step's
# output "sha256", which the Windows job compares with the file it downloaded.
#   exe-sha256.sh FILE
set -euo pipefail
[[ $# -eq 1 ]] || { echo "usage: exe-sha256.sh FILE" >&2; exit 2; }
[[ -f $1 ]] || { echo "exe-sha256: no $1 (did the build fail?)" >&2; exit 1; }
hash=$(sha256sum "$1" | cut -d' ' -f1)
echo "$1 SHA-256: $hash"
if [[ -n ${GITHUB_OUTPUT:-} ]]; then
  echo "sha256=$hash" >>"$GITHUB_OUTPUT"
fi
