#!/usr/bin/env bash
# The signing path, tried with a throwaway self-signed certificate (a real one does not
# exist here): a copy of the program folder is signed as a release is (sign.sh), the installer
# made from it with its uninstaller signed, each signature verifies against that certificate
# and breaks when a byte changes, and the signed installer installs and uninstalls silently
# under Wine, in a prefix of its own, on the X server in DISPLAY.
# Usage: tests/packaging/windows/test_signing.sh FOLDER VERSION WORK_FOLDER
set -euo pipefail
folder="$(cd "$1" && pwd)"
version="$2"
work="$3"
check="signing test"
# shellcheck source-path=SCRIPTDIR source=wine-lib.sh
source "$(dirname "$0")/wine-lib.sh"

# The certificate and key, made for this test and removed with it.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Tolvaren test signature" \
    -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" \
    -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
chmod 600 "$work/key.pem"
export TOLVAREN_SIGN_CERT="$work/cert.pem" TOLVAREN_SIGN_KEY="$work/key.pem"
export TOLVAREN_SIGN_CA="$work/cert.pem"
# Without a time-stamping server here, whatever a release build was given (its server would
# answer for another root than this certificate); a release signature's time stamp is tried
# in tests/packaging/windows/test_release_signature.sh.
unset TOLVAREN_SIGN_TIMESTAMP TOLVAREN_SIGN_TSA_CA TOLVAREN_SIGN_PASS_FILE
export TOLVAREN_SIGN_TEST_ONLY=1

cp -a "$folder" "$work/folder"
"$windows_scripts/sign.sh" "$work/folder" >/dev/null
"$windows_scripts/installer.sh" "$work/folder" "$version" "$work/setup.exe" >/dev/null
verify() { osslsigncode verify -in "$1" -CAfile "$work/cert.pem" >/dev/null 2>&1; }
for program in "$work/folder/tolvaren.exe" "$work/setup.exe"; do
    verify "$program" || fail "$(basename "$program") does not verify"
    echo "verified: $(basename "$program")"
done
# A signature that did not break when the file changes would prove nothing.
cp "$work/setup.exe" "$work/changed.exe"
printf 'x' | dd of="$work/changed.exe" bs=1 seek=4096 conv=notrunc 2>/dev/null
verify "$work/changed.exe" && fail "a changed installer still verifies"

wine "$work/setup.exe" /S >/dev/null 2>&1 || fail "the signed installer failed"
wineserver -w
installed="$machine_folder"
for program in tolvaren.exe uninstall.exe; do
    [ -f "$installed/$program" ] || fail "the signed installer installed no $program"
    verify "$installed/$program" || fail "the installed $program does not verify"
    echo "verified, installed: $program"
done
wine "$installed/uninstall.exe" /S >/dev/null 2>&1
wineserver -w
[ ! -e "$installed" ] || fail "the signed uninstaller left $installed"
echo "signing test: passed"
