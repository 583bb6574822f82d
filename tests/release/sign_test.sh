#!/usr/bin/env bash
# The release's signing step (scripts/release/sign.sh) with a throwaway self-made certificate: the
# signed copy verifies, a changed byte breaks the signature, the checksum file and the package
# manifests follow the signed bytes; and without a certificate the file stays as it was, with a
# line that says so.
#   sign_test.sh EXE
set -euo pipefail
[[ $# -eq 1 ]] || { echo "usage: sign_test.sh EXE" >&2; exit 2; }
exe=$1
sign=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/scripts/release/sign.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAILED: $*" >&2; exit 1; }

openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2 \
  -subj "/CN=Pixelvista test signer" -addext "keyUsage=digitalSignature" \
  -addext "extendedKeyUsage=codeSigning" 2>/dev/null
openssl pkcs12 -export -inkey key.pem -in cert.pem -out cert.p12 -passout pass:throwaway

# Without a certificate: unchanged, and said so.
cp "$exe" unsigned.exe
log=$(env -u PV_SIGN_PKCS12_BASE64 "$sign" unsigned.exe)
echo "$log"
grep -q 'published unsigned' <<<"$log" || fail "no line saying the file is published unsigned"
cmp "$exe" unsigned.exe || fail "sign.sh changed the file without a certificate"

# With one, beside the package manifests of a release.
cp "$exe" pixelvista.exe
sha256sum pixelvista.exe >pixelvista.exe.sha256
python3 "$(dirname "$sign")/package_manifests.py" . --date 2026-01-01 \
  --repository pixelvista-project/pixelvista >/dev/null
PV_SIGN_PKCS12_BASE64=$(base64 -w0 cert.p12) PV_SIGN_PASSWORD=throwaway PV_SIGN_CAFILE=cert.pem \
  "$sign" pixelvista.exe
osslsigncode verify -CAfile cert.pem -in pixelvista.exe >verify.log 2>&1 ||
  { cat verify.log; fail "the signed file does not verify"; }
grep -q 'Subject: /CN=Pixelvista test signer' verify.log || fail "not signed by the test certificate"
sha256sum -c --quiet pixelvista.exe.sha256 || fail "pixelvista.exe.sha256 is not of the signed file"
signed=$(sha256sum pixelvista.exe | cut -d' ' -f1)
grep -q "\"hash\": \"$signed\"" pixelvista.json || fail "pixelvista.json is not of the signed file"
grep -rq "InstallerSha256: ${signed^^}" manifests || fail "the winget installer manifest is not of the signed file"
python3 "$(dirname "$sign")/pe_checksum.py" pixelvista.exe || fail "the signed file's PE checksum is stale"

# A byte of the code changed after signing: the signature no longer verifies.
cp pixelvista.exe tampered.exe
offset=$((0x600))
printf '\xcc' | dd of=tampered.exe bs=1 seek=$offset conv=notrunc status=none
cmp -s pixelvista.exe tampered.exe && fail "the tampered copy is unchanged"
if osslsigncode verify -CAfile cert.pem -in tampered.exe >tampered.log 2>&1; then
  fail "a changed byte still verifies"
fi
# And against other CAs than the signer's own, the self-made certificate is not trusted.
openssl req -x509 -newkey rsa:2048 -nodes -keyout other.key -out other.pem -days 2 \
  -subj "/CN=Someone else" 2>/dev/null
if osslsigncode verify -CAfile other.pem -in pixelvista.exe >other.log 2>&1; then
  fail "the signature verifies against an unrelated CA"
fi
echo "signing: signed, verified, tampering and a foreign CA detected"
