#!/usr/bin/env bash
# A release signature, made as a release makes it, with a throwaway code-signing certificate
# valid for two days and a time-stamping server of its own on 127.0.0.1 (RFC 3161, answered by
# openssl ts): every program and DLL of a copy of the folder is signed (packaging/windows/sign.sh
# on the folder, as scripts/windows.sh signs it), the installer made from it with its
# uninstaller signed, and the signed installer installs under Wine. Each shipped PE file, the
# installer and the installed uninstaller, carries a signature with a time stamp that
# verifies, now and a month on, long after the certificate has expired. Without a time
# stamp a release signature is refused and the file stays as it was; a test-only signature
# says so in its description and no longer verifies a month on.
# Usage: tests/packaging/windows/test_release_signature.sh FOLDER VERSION WORK
set -euo pipefail
folder="$(cd "$1" && pwd)"
version="$2"
work="$3"
check="release signature"
# shellcheck source-path=SCRIPTDIR source=wine-lib.sh
source "$(dirname "$0")/wine-lib.sh"

# The certificate, and the time-stamping server's own, made for this test.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Tolvaren test signature" \
    -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" \
    -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=Tolvaren test time stamps" \
    -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=critical,timeStamping" \
    -keyout "$work/tsa-key.pem" -out "$work/tsa.pem" 2>/dev/null
chmod 600 "$work/key.pem" "$work/tsa-key.pem"
echo 01 >"$work/tsa-serial"
cat >"$work/tsa.cnf" <<EOF
[ tsa ]
default_tsa = tsa_config
[ tsa_config ]
serial = $work/tsa-serial
signer_cert = $work/tsa.pem
signer_key = $work/tsa-key.pem
signer_digest = sha256
default_policy = 1.3.6.1.4.1.4146.2.3
digests = sha256, sha384, sha512
accuracy = secs:1
ess_cert_id_alg = sha256
EOF
# The server: one answer per request, from openssl ts; it ends with this test, and serves
# no more than a few hundred requests.
cat >"$work/tsa.py" <<'EOF'
import http.server, subprocess, sys, tempfile

class Stamp(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        query = self.rfile.read(int(self.headers["Content-Length"]))
        with tempfile.TemporaryDirectory() as scratch:
            with open(scratch + "/query", "wb") as f:
                f.write(query)
            subprocess.run(["openssl", "ts", "-reply", "-config", sys.argv[1], "-queryfile",
                            scratch + "/query", "-out", scratch + "/reply"],
                           check=True, capture_output=True)
            with open(scratch + "/reply", "rb") as f:
                reply = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    def log_message(self, *args):
        pass

server = http.server.HTTPServer(("127.0.0.1", 0), Stamp)
print(server.server_address[1], flush=True)
for _ in range(500):
    server.handle_request()
EOF
python3 "$work/tsa.py" "$work/tsa.cnf" >"$work/tsa-port" &
tsa_server=$!
trap 'kill "$tsa_server" 2>/dev/null || true; wineserver -k 2>/dev/null || true' EXIT
for _ in $(seq 50); do
    [ -s "$work/tsa-port" ] && break
    sleep 0.1
done
[ -s "$work/tsa-port" ] || fail "the time-stamping server did not start"
export TOLVAREN_SIGN_CERT="$work/cert.pem" TOLVAREN_SIGN_KEY="$work/key.pem"
export TOLVAREN_SIGN_CA="$work/cert.pem" TOLVAREN_SIGN_TSA_CA="$work/tsa.pem"
TOLVAREN_SIGN_TIMESTAMP="http://127.0.0.1:$(cat "$work/tsa-port")/"
export TOLVAREN_SIGN_TIMESTAMP
unset TOLVAREN_SIGN_TEST_ONLY TOLVAREN_SIGN_PASS_FILE

month_on=$(($(date +%s) + 30 * 24 * 3600))
# Signed, with a time stamp that verifies, and valid a month on; prints the file's description.
check_release_signature() {
    local report
    report="$(osslsigncode verify -in "$1" -CAfile "$work/cert.pem" -TSA-CAfile "$work/tsa.pem" 2>&1)" ||
        fail "$2: the signature does not verify: $(tail -n 3 <<<"$report")"
    grep -q '^Timestamp Server Signature verification: ok' <<<"$report" ||
        fail "$2: no time stamp that verifies"
    osslsigncode verify -in "$1" -CAfile "$work/cert.pem" -TSA-CAfile "$work/tsa.pem" \
        -time "$month_on" >/dev/null 2>&1 || fail "$2: no longer verifies once the certificate expired"
}

cp -a "$folder" "$work/folder"
"$windows_scripts/sign.sh" "$work/folder" >/dev/null
"$windows_scripts/installer.sh" "$work/folder" "$version" "$work/setup.exe" >/dev/null
shipped=0
while IFS= read -r -d '' file; do
    check_release_signature "$file" "${file#"$work/folder/"}"
    shipped=$((shipped + 1))
done < <(find "$work/folder" -type f \( -iname '*.exe' -o -iname '*.dll' \) -print0 | sort -z)
check_release_signature "$work/setup.exe" setup.exe
echo "signed with a time stamp, valid after the certificate: the installer and the $shipped programs and DLLs of the folder"

status="$(status_of "$work/setup.exe" /S)"
[ "$status" -eq 0 ] || fail "the signed installer failed: exit status $status"
installed=0
while IFS= read -r -d '' file; do
    check_release_signature "$file" "installed ${file#"$machine_folder/"}"
    installed=$((installed + 1))
done < <(find "$machine_folder" -type f \( -iname '*.exe' -o -iname '*.dll' \) -print0 | sort -z)
[ -f "$machine_folder/uninstall.exe" ] || fail "the signed installer installed no uninstaller"
[ "$installed" -eq $((shipped + 1)) ] ||
    fail "$installed programs and DLLs installed, not the $shipped of the folder and the uninstaller"
echo "installed: all $installed programs and DLLs, the uninstaller too, signed with a time stamp"

# Without a time stamp: refused for a release, the file as it was.
cp "$folder/tolvaren.exe" "$work/unsigned.exe"
if env -u TOLVAREN_SIGN_TIMESTAMP "$windows_scripts/sign.sh" "$work/unsigned.exe" 2>"$work/refused.txt"; then
    fail "a release signature without a time stamp was made"
fi
cmp -s "$folder/tolvaren.exe" "$work/unsigned.exe" || fail "the refused signing changed the file"
echo "without a time stamp: $(cat "$work/refused.txt")"
# A test-only signature says what it is, and lasts only as long as its certificate.
env -u TOLVAREN_SIGN_TIMESTAMP TOLVAREN_SIGN_TEST_ONLY=1 "$windows_scripts/sign.sh" \
    "$work/unsigned.exe" >/dev/null 2>&1 || fail "the test-only signature failed"
osslsigncode verify -in "$work/unsigned.exe" -CAfile "$work/cert.pem" 2>&1 |
    grep -q 'Text description: .*Testsignatur ohne Zeitstempel' ||
    fail "the test-only signature does not say so"
if osslsigncode verify -in "$work/unsigned.exe" -CAfile "$work/cert.pem" -time "$month_on" >/dev/null 2>&1; then
    fail "a signature without a time stamp still verifies once its certificate has expired"
fi
echo "test-only, without a time stamp: says so, and stops verifying when the certificate expires"
echo "release signature: passed"
