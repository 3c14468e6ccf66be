#!/usr/bin/env bash
# Signs Windows programs and DLLs in place with Authenticode (osslsigncode, SHA-256), with the
# certificate and key the build was given (package.sh):
#   TOLVAREN_SIGN_CERT       the certificate chain, PEM (or DER/SPC)
#   TOLVAREN_SIGN_KEY        its private key, PEM
#   TOLVAREN_SIGN_PASS_FILE  a file holding the key's password, when it has one (read from the
#                            file, never given on a command line, where others could see it)
#   TOLVAREN_SIGN_TIMESTAMP  a time-stamping server's URL (RFC 3161). Required: a signature
#                            without a time stamp stops verifying when the certificate
#                            expires, and every copy shipped until then with it.
#   TOLVAREN_SIGN_TEST_ONLY  1 for a signature that is only for a test: it may go without a
#                            time stamp, and then says so in its description and here
#   TOLVAREN_SIGN_CA         the root certificate the chain leads to, PEM, for the check of
#                            the signature made (default: Debian's ca-certificates; for a
#                            self-signed certificate, the certificate itself)
#   TOLVAREN_SIGN_TSA_CA     the root certificate of the time-stamping server's chain, for
#                            the same check (default: TOLVAREN_SIGN_CA's)
# Each signature is checked once made, its time stamp too; a file is replaced only by a
# signed copy that verifies. A folder stands for every program and DLL in it.
# Usage: packaging/windows/sign.sh FILE.exe|FILE.dll|FOLDER...
set -euo pipefail
: "${TOLVAREN_SIGN_CERT:?no certificate}" "${TOLVAREN_SIGN_KEY:?no key}"
description=Tolvaren
homepage="$(cmake -DPRINT=HOMEPAGE -P "$(dirname "$0")/texts.cmake")"
options=(-certs "$TOLVAREN_SIGN_CERT" -key "$TOLVAREN_SIGN_KEY" -h sha256 -i "$homepage")
if [ -n "${TOLVAREN_SIGN_PASS_FILE:-}" ]; then
    options+=(-readpass "$TOLVAREN_SIGN_PASS_FILE")
fi
if [ -n "${TOLVAREN_SIGN_TIMESTAMP:-}" ]; then
    options+=(-ts "$TOLVAREN_SIGN_TIMESTAMP")
elif [ "${TOLVAREN_SIGN_TEST_ONLY:-}" = 1 ]; then
    description="Tolvaren (Testsignatur ohne Zeitstempel)"
    echo "sign.sh: a test-only signature without a time stamp: it stops verifying when the" \
        "certificate expires" >&2
else
    echo "sign.sh: no TOLVAREN_SIGN_TIMESTAMP: a release signature needs a time stamp" \
        "(TOLVAREN_SIGN_TEST_ONLY=1 signs without one, for a test only)" >&2
    exit 1
fi
ca="${TOLVAREN_SIGN_CA:-/etc/ssl/certs/ca-certificates.crt}"
verify=(-CAfile "$ca" -TSA-CAfile "${TOLVAREN_SIGN_TSA_CA:-$ca}")
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
files=()
for path in "$@"; do
    if [ -d "$path" ]; then
        while IFS= read -r -d '' file; do
            files+=("$file")
        done < <(find "$path" -type f \( -iname '*.exe' -o -iname '*.dll' \) -print0 | LC_ALL=C sort -z)
    else
        files+=("$path")
    fi
done
for file in "${files[@]}"; do
    signed="$scratch/$(basename "$file")"
    osslsigncode sign "${options[@]}" -n "$description" -in "$file" -out "$signed" >/dev/null
    if ! report="$(osslsigncode verify "${verify[@]}" -in "$signed" 2>&1)"; then
        echo "$report" >&2
        echo "sign.sh: the signature of $file does not verify" >&2
        exit 1
    fi
    if [ -n "${TOLVAREN_SIGN_TIMESTAMP:-}" ] && ! grep -q '^Timestamp Server Signature verification: ok' <<<"$report"; then
        echo "$report" >&2
        echo "sign.sh: the signature of $file carries no time stamp that verifies" >&2
        exit 1
    fi
    chmod --reference="$file" "$signed"
    mv "$signed" "$file"
    echo "signed $file"
done
