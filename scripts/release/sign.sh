#!/usr/bin/env bash
# Signs a release executable in place with osslsigncode when a code-signing certificate is
# configured, and verifies the signature and its timestamp; without one it leaves the file as it
# is and says so:
#   sign.sh EXE
# From the environment (the release workflow fills them from the repository's secrets):
#   PV_SIGN_PKCS12_BASE64  the certificate with its private key, PKCS#12, in base64
#   PV_SIGN_PASSWORD       the PKCS#12 password (may be empty)
#   PV_SIGN_TIMESTAMP_URL  an RFC 3161 time-stamping server; required with a certificate, since
#                          an untimestamped signature stops validating when the certificate expires
#   PV_SIGN_CAFILE         the CA certificates the signature and its timestamp must verify
#                          against (default: the system's)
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

if [[ -z ${PV_SIGN_TIMESTAMP_URL:-} ]]; then
  echo "sign: a certificate is configured but no time-stamping server (PV_SIGN_TIMESTAMP_URL):" \
    "without a timestamp the signature would stop validating when the certificate expires" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 700 "$work"
base64 -d <<<"$PV_SIGN_PKCS12_BASE64" >"$work/cert.p12" ||
  { echo "sign: the certificate is not valid base64" >&2; exit 1; }
# The password goes through a file, out of the process list; osslsigncode refuses an empty
# file, and an empty password on the command line gives nothing away.
if [[ -n ${PV_SIGN_PASSWORD:-} ]]; then
  printf '%s' "$PV_SIGN_PASSWORD" >"$work/password"
  password=(-readpass "$work/password")
else
  password=(-pass "")
fi
cafile=${PV_SIGN_CAFILE:-/etc/ssl/certs/ca-certificates.crt}

osslsigncode sign -pkcs12 "$work/cert.p12" "${password[@]}" -h sha256 -n Pixelvista \
  -ts "$PV_SIGN_TIMESTAMP_URL" -in "$exe" -out "$work/signed.exe" >"$work/sign.log" 2>&1 ||
  { cat "$work/sign.log" >&2; echo "sign: osslsigncode could not sign $name" >&2; exit 1; }
if ! osslsigncode verify -CAfile "$cafile" -TSA-CAfile "$cafile" -in "$work/signed.exe" \
    >"$work/verify.log" 2>&1; then
  cat "$work/verify.log" >&2
  echo "sign: the signature of $name does not verify" >&2
  exit 1
fi
# osslsigncode verifies a signature without a countersignature too: insist on the timestamp.
# Its report differs by version: 2.9 lists "Countersignatures:" with "Timestamp time:" and
# "Issuer:", 2.5 (Debian 12's own) says "The signature is timestamped:", then "Timestamp
# Verified by:" with "Issuer :".
stamp=$(sed -n -E 's/^\s+Timestamp time:\s*//p; s/^The signature is timestamped:\s*//p' "$work/verify.log" |
  head -n1)
[[ -n $stamp ]] ||
  { cat "$work/verify.log" >&2; echo "sign: the signature of $name carries no timestamp" >&2; exit 1; }
# Nor does its exit status cover the timestamp: where the countersignature does not verify
# against the CAs, both versions say so on this line and verify the signature at today's date
# instead, which holds only until the certificate expires.
tsa_checks=$(grep -E '^Timestamp Server Signature verification:' "$work/verify.log" || true)
if [[ -z $tsa_checks ]] || grep -qv ': ok$' <<<"$tsa_checks"; then
  cat "$work/verify.log" >&2
  echo "sign: the timestamp of $name does not verify" >&2
  exit 1
fi
# who signed, and when by whom it was timestamped
grep -m1 -E '^\s+Subject:' "$work/verify.log" | sed 's/^\s*Subject:\s*/sign: signer /' || true
tsa=$(sed -n -E '/^(Countersignatures|Timestamp Verified by):/,/^$/s/^\s*Issuer\s*:\s*//p' "$work/verify.log" |
  head -n1)
echo "sign: timestamp $stamp by $tsa"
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
echo "sign: $name signed; SHA-256 $signed"
