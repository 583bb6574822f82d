#!/usr/bin/env bash
# Signs a release executable in place with osslsigncode when a code-signing certificate is
# configured, and verifies the signature; without one it leaves the file as it is and says so:
#   sign.sh EXE
# From the environment (the release workflow fills them from the repository's secrets):
#   PV_SIGN_PKCS12_BASE64  the certificate with its private key, PKCS#12, in base64
#   PV_SIGN_PASSWORD       the PKCS#12 password (may be empty)
#   PV_SIGN_TIMESTAMP_URL  an RFC 3161 time-stamping server; without it the signature has no
#                          timestamp and ends with the certificate
#   PV_SIGN_CAFILE         the CA certificates the signature must verify against (default: the
#                          system's)
# When it signs it rewrites EXE.sha256 beside EXE, if there is one, and the package manifests
# beside it (scripts/release/package_manifests.py), for the signed bytes.
set -euo pipefail

if [[ $# -ne 1 || ! -f $1 ]]; then
  echo "usage: sign.sh EXE" >&2
  exit 2
fi
exe=$1
name=$(basename "$exe")

if [[ -z ${PV_SIGN_PKCS12_BASE64:-} ]]; then
  echo "sign: no code-signing certificate configured: $name is published unsigned"
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 700 "$work"
base64 -d <<<"$PV_SIGN_PKCS12_BASE64" >"$work/cert.p12" ||
  { echo "sign: the certificate is not valid base64" >&2; exit 1; }
printf '%s' "${PV_SIGN_PASSWORD:-}" >"$work/password"
cafile=${PV_SIGN_CAFILE:-/etc/ssl/certs/ca-certificates.crt}

timestamp=()
if [[ -n ${PV_SIGN_TIMESTAMP_URL:-} ]]; then
  timestamp=(-ts "$PV_SIGN_TIMESTAMP_URL")
else
  echo "sign: no time-stamping server configured: the signature carries no timestamp"
fi

osslsigncode sign -pkcs12 "$work/cert.p12" -readpass "$work/password" -h sha256 \
  -n Pixelvista "${timestamp[@]}" -in "$exe" -out "$work/signed.exe"
verify=(-CAfile "$cafile")
[[ -n ${PV_SIGN_TIMESTAMP_URL:-} ]] && verify+=(-TSA-CAfile "$cafile")
if ! osslsigncode verify "${verify[@]}" -in "$work/signed.exe" >"$work/verify.log" 2>&1; then
  cat "$work/verify.log" >&2
  echo "sign: the signature of $name does not verify" >&2
  exit 1
fi
# who signed, and the timestamp when there is one
grep -m1 -E '^\s+Subject:' "$work/verify.log" | sed 's/^\s*/sign: signer /' || true
grep -E '^Timestamp' "$work/verify.log" | sed 's/^/sign: /' || true
unsigned=$(sha256sum "$exe" | cut -d' ' -f1)
cp "$work/signed.exe" "$exe"
signed=$(sha256sum "$exe" | cut -d' ' -f1)
if [[ -f $exe.sha256 ]]; then
  (cd "$(dirname "$exe")" && sha256sum "$name" >"$name.sha256")
fi
# winget's manifests give the hash in capitals, Scoop's in small letters.
while IFS= read -r manifest; do
  sed -i -e "s/$unsigned/$signed/g" -e "s/${unsigned^^}/${signed^^}/g" "$manifest"
done < <(grep -rilF "$unsigned" "$(dirname "$exe")/pixelvista.json" "$(dirname "$exe")/manifests" 2>/dev/null)
echo "sign: $name signed; SHA-256 $(sha256sum "$exe" | cut -d' ' -f1)"
