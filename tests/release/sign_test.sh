#!/usr/bin/env bash
# The release's signing step (scripts/release/sign.sh) with throwaway self-made certificates and
# a time-stamping server of its own on 127.0.0.1 (tsa_server.py): the signed copy verifies, with
# a password and with an empty one; its timestamp keeps it valid after the certificate expires;
# a changed byte breaks the signature; the checksum file and the package manifests follow the
# signed bytes. Without a certificate the file stays as it was, with a line that says so; with
# one but no time-stamping server, one that does not answer, or one whose timestamp does not
# verify against the CAs, sign.sh fails and leaves it.
#   sign_test.sh EXE
set -euo pipefail
[[ $# -eq 1 ]] || { echo "usage: sign_test.sh EXE" >&2; exit 2; }
exe=$(realpath "$1")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
sign=$(cd "$here/../.." && pwd)/scripts/release/sign.sh
work=$(mktemp -d)
tsa_pid=
stop_tsa() {
  if [[ -n $tsa_pid ]]; then
    kill "$tsa_pid" 2>/dev/null || true
    wait "$tsa_pid" 2>/dev/null || true
    tsa_pid=
  fi
}
trap 'stop_tsa; rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAILED: $*" >&2; exit 1; }
later=$(($(date +%s) + 3 * 86400)) # past the signer's certificate

# The signer, valid for two days, in a PKCS#12 file with a password and in one without.
openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2 \
  -subj "/CN=Pixelvista test signer" -addext "keyUsage=digitalSignature" \
  -addext "extendedKeyUsage=codeSigning" 2>/dev/null
openssl pkcs12 -export -inkey key.pem -in cert.pem -out cert.p12 -passout pass:throwaway
openssl pkcs12 -export -inkey key.pem -in cert.pem -out nopass.p12 -passout pass:

# The time-stamping authority: its certificate, longer-lived than the signer's, and the
# configuration of `openssl ts -reply`.
openssl req -x509 -newkey rsa:2048 -nodes -keyout tsa.key -out tsa.pem -days 30 \
  -subj "/CN=Pixelvista test TSA" -addext "keyUsage=critical,digitalSignature" \
  -addext "extendedKeyUsage=critical,timeStamping" 2>/dev/null
echo 01 >tsa.serial
cat >tsa.cnf <<EOF
[tsa]
default_tsa = tsa_config
[tsa_config]
serial = $work/tsa.serial
crypto_device = builtin
signer_cert = $work/tsa.pem
certs = $work/tsa.pem
signer_key = $work/tsa.key
signer_digest = sha256
default_policy = 1.3.6.1.4.1.55555.1
other_policies = 1.3.6.1.4.1.55555.2
digests = sha256, sha384, sha512
accuracy = secs:1
ordering = yes
tsa_name = yes
ess_cert_id_chain = no
ess_cert_id_alg = sha256
EOF
# sign.sh verifies the signature and its timestamp against one file.
cat cert.pem tsa.pem >cas.pem

# The server prints its URL once it listens; it stops by itself, and at the end of this test.
exec {tsa_out}< <(exec python3 "$here/tsa_server.py" tsa.cnf --lifetime 120 2>tsa.log)
tsa_pid=$!
read -r -t 10 -u "$tsa_out" tsa_url || { cat tsa.log >&2; fail "the time-stamping server did not start"; }
[[ $tsa_url == http://127.0.0.1:* ]] || fail "the time-stamping server says '$tsa_url'"
# Whatever proxy the environment names, the server is on this machine.
export no_proxy=127.0.0.1 NO_PROXY=127.0.0.1

# sign_with P12 PASSWORD TIMESTAMP_URL EXE [CAFILE]: sign.sh with a test certificate, verifying
# against CAFILE (default: the signer's and the server's certificates).
sign_with() {
  PV_SIGN_PKCS12_BASE64=$(base64 -w0 "$1") PV_SIGN_PASSWORD=$2 PV_SIGN_TIMESTAMP_URL=$3 \
    PV_SIGN_CAFILE=${5:-cas.pem} "$sign" "$4"
}
# verify EXE [UNIX_TIME]: the signature against the test's CAs, now or then, into EXE.verify.
verify() {
  osslsigncode verify -CAfile cert.pem -TSA-CAfile tsa.pem ${2:+-time "$2"} -in "$1" >"$1.verify" 2>&1
}
# has_test_timestamp EXE: EXE.verify shows a countersignature of the test's server that verified.
# (osslsigncode 2.9 lists it under "Countersignatures:", 2.5 under "Timestamp Verified by:").
has_test_timestamp() {
  grep -qE '^\s+Timestamp time: |^The signature is timestamped: ' "$1.verify" &&
    sed -n -E '/^(Countersignatures|Timestamp Verified by):/,/^$/p' "$1.verify" |
      grep -qE 'Issuer\s*: /CN=Pixelvista test TSA' &&
    grep -q '^Timestamp Server Signature verification: ok' "$1.verify"
}

# Without a certificate: unchanged, and said so.
cp "$exe" unsigned.exe
log=$(env -u PV_SIGN_PKCS12_BASE64 "$sign" unsigned.exe)
echo "$log"
grep -q 'published unsigned' <<<"$log" || fail "no line saying the file is published unsigned"
cmp "$exe" unsigned.exe || fail "sign.sh changed the file without a certificate"

# A certificate and no time-stamping server: an error, and the file stays as it was.
cp "$exe" nostamp.exe
if log=$(sign_with cert.p12 throwaway "" nostamp.exe 2>&1); then
  fail "sign.sh signed without a time-stamping server"
fi
grep -q 'PV_SIGN_TIMESTAMP_URL' <<<"$log" || fail "the error does not name PV_SIGN_TIMESTAMP_URL: $log"
cmp "$exe" nostamp.exe || fail "sign.sh changed the file without a time-stamping server"

# With one, beside the package manifests of a release.
cp "$exe" pixelvista.exe
sha256sum pixelvista.exe >pixelvista.exe.sha256
python3 "$(dirname "$sign")/package_manifests.py" . --date 2026-01-01 \
  --repository pixelvista-project/pixelvista >/dev/null
log=$(sign_with cert.p12 throwaway "$tsa_url" pixelvista.exe)
echo "$log"
verify pixelvista.exe || { cat pixelvista.exe.verify; fail "the signed file does not verify"; }
grep -q 'Subject: /CN=Pixelvista test signer' pixelvista.exe.verify || fail "not signed by the test certificate"
has_test_timestamp pixelvista.exe || { cat pixelvista.exe.verify; fail "no verified timestamp of the test server"; }
grep -q '^sign: timestamp .* by /CN=Pixelvista test TSA$' <<<"$log" || fail "sign.sh does not report the timestamp"
verify pixelvista.exe "$later" ||
  { cat pixelvista.exe.verify; fail "the timestamped signature does not verify after the certificate expired"; }
sha256sum -c --quiet pixelvista.exe.sha256 || fail "pixelvista.exe.sha256 is not of the signed file"
signed=$(sha256sum pixelvista.exe | cut -d' ' -f1)
grep -q "\"hash\": \"$signed\"" pixelvista.json || fail "pixelvista.json is not of the signed file"
grep -rq "InstallerSha256: ${signed^^}" manifests || fail "the winget installer manifest is not of the signed file"
python3 "$(dirname "$sign")/pe_checksum.py" pixelvista.exe || fail "the signed file's PE checksum is stale"

# What the timestamp is for: without one, the same signature stops verifying once the
# certificate has expired.
osslsigncode sign -pkcs12 cert.p12 -pass throwaway -h sha256 -in "$exe" -out untimestamped.exe >/dev/null
verify untimestamped.exe || { cat untimestamped.exe.verify; fail "the untimestamped copy does not verify today"; }
if verify untimestamped.exe "$later"; then
  fail "an untimestamped signature verifies after the certificate expired: the check above proves nothing"
fi

# A PKCS#12 file without a password.
cp "$exe" nopass.exe
sign_with nopass.p12 "" "$tsa_url" nopass.exe
verify nopass.exe || { cat nopass.exe.verify; fail "signed with an empty password, the file does not verify"; }
has_test_timestamp nopass.exe || { cat nopass.exe.verify; fail "signed with an empty password: no timestamp"; }

# A byte of the code changed after signing: the signature no longer verifies.
cp pixelvista.exe tampered.exe
offset=$((0x600))
printf '\xcc' | dd of=tampered.exe bs=1 seek=$offset conv=notrunc status=none
cmp -s pixelvista.exe tampered.exe && fail "the tampered copy is unchanged"
if verify tampered.exe; then
  fail "a changed byte still verifies"
fi
# And against other CAs than the signer's own, the self-made certificate is not trusted.
openssl req -x509 -newkey rsa:2048 -nodes -keyout other.key -out other.pem -days 2 \
  -subj "/CN=Someone else" 2>/dev/null
if osslsigncode verify -CAfile other.pem -TSA-CAfile tsa.pem -in pixelvista.exe >other.log 2>&1; then
  fail "the signature verifies against an unrelated CA"
fi

# CAs that trust the signer but not the time-stamping authority: the signature verifies, the
# timestamp does not, and such a signature would stop verifying when the certificate expires, so
# sign.sh fails and leaves the file.
cp "$exe" untrusted-tsa.exe
if sign_with cert.p12 throwaway "$tsa_url" untrusted-tsa.exe cert.pem >untrusted-tsa.log 2>&1; then
  cat untrusted-tsa.log
  fail "sign.sh accepted a timestamp that does not verify"
fi
grep -q '^sign: the timestamp of untrusted-tsa.exe does not verify$' untrusted-tsa.log ||
  { cat untrusted-tsa.log; fail "sign.sh does not say that the timestamp does not verify"; }
cmp "$exe" untrusted-tsa.exe || fail "sign.sh changed the file when its timestamp did not verify"

# A time-stamping server that does not answer: an error, and the file stays as it was.
stop_tsa
cp "$exe" unanswered.exe
if sign_with cert.p12 throwaway "$tsa_url" unanswered.exe >unanswered.log 2>&1; then
  fail "sign.sh signed while the time-stamping server was gone"
fi
cmp "$exe" unanswered.exe || fail "sign.sh changed the file when the time-stamping server did not answer"

echo "signing: signed and timestamped, with a password and with none, valid past the certificate;" \
  "no time-stamping server, a silent one or an untrusted one refused; tampering and a foreign CA" \
  "detected"
