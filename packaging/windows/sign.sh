#!/usr/bin/env bash
# Signs a Windows program in place with Authenticode (osslsigncode, SHA-256), with the
# certificate and key the build was given (package.sh):
#   TOLVAREN_SIGN_CERT       the certificate chain, PEM (or DER/SPC)
#   TOLVAREN_SIGN_KEY        its private key, PEM
#   TOLVAREN_SIGN_PASS_FILE  a file holding the key's password, when it has one (read from the
#                            file, never given on a command line, where others could see it)
#   TOLVAREN_SIGN_TIMESTAMP  a time-stamping server's URL (RFC 3161), so that the signature
#                            stays valid after the certificate expires; none by default
#   TOLVAREN_SIGN_CA         the root certificate the chain leads to, PEM, for the check of
#                            the signature made (default: Debian's ca-certificates; for a
#                            self-signed certificate, the certificate itself)
# Usage: packaging/windows/sign.sh FILE.exe
set -euo pipefail
file="$1"
: "${TOLVAREN_SIGN_CERT:?no certificate}" "${TOLVAREN_SIGN_KEY:?no key}"
options=(-certs "$TOLVAREN_SIGN_CERT" -key "$TOLVAREN_SIGN_KEY" -h sha256
    -n Tolvaren -i https://tolvaren.example.org/)
if [ -n "${TOLVAREN_SIGN_PASS_FILE:-}" ]; then
    options+=(-readpass "$TOLVAREN_SIGN_PASS_FILE")
fi
if [ -n "${TOLVAREN_SIGN_TIMESTAMP:-}" ]; then
    options+=(-ts "$TOLVAREN_SIGN_TIMESTAMP")
fi
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
signed="$scratch/$(basename "$file")"
osslsigncode sign "${options[@]}" -in "$file" -out "$signed" >/dev/null
if ! report="$(osslsigncode verify -in "$signed" \
    -CAfile "${TOLVAREN_SIGN_CA:-/etc/ssl/certs/ca-certificates.crt}" 2>&1)"; then
    echo "$report" >&2
    echo "sign.sh: the signature of $file does not verify" >&2
    exit 1
fi
chmod --reference="$file" "$signed"
mv "$signed" "$file"
echo "signed $file"
