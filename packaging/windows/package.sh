#!/usr/bin/env bash
# Makes what ships for Windows from a build (the target windows_package, deploy.cmake): the
# program folder as `cmake --install` lays it out, each of its programs and DLLs signed where a
# certificate is given (TOLVAREN_SIGN_CERT and TOLVAREN_SIGN_KEY; sign.sh), and from it
#   BUILD/NAME.zip        the folder, to unzip and run
#   BUILD/NAME-setup.exe  the installer (installer.sh)
# Both are reproducible: every file gets the one time SOURCE_DATE_EPOCH gives, else that of
# the last commit, and fixed modes, whatever the umask.
# With --inputs FILE, writes instead what of the environment goes into them (that time, and
# whether they are signed, and with a time stamp), changing FILE only when that changed.
# Usage: packaging/windows/package.sh BUILD NAME VERSION | --inputs FILE
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../../scripts/common.sh"
epoch="$(build_epoch)"
export SOURCE_DATE_EPOCH="$epoch"
if [ "$1" = --inputs ]; then
    # Signed with a time stamp or, for a test only, without: the signatures differ.
    printf 'SOURCE_DATE_EPOCH=%s\nsigned=%s\ntime-stamped=%s\n' "$epoch" "${TOLVAREN_SIGN_CERT:+yes}" \
        "${TOLVAREN_SIGN_TIMESTAMP:+yes}" >"$2.new"
    cmp -s "$2.new" "$2" 2>/dev/null || mv "$2.new" "$2"
    rm -f "$2.new"
    exit 0
fi
dir="$1"
name="$2"
version="$3"
folder="$dir/$name"

rm -rf "$folder"
cmake --install "$dir" --prefix "$folder" >/dev/null
if [ -n "${TOLVAREN_SIGN_CERT:-}" ]; then
    # Every program and DLL that ships, Qt's and the runtime's too.
    "$here/sign.sh" "$folder" >/dev/null
fi
# One time and fixed modes for every file and folder, so that neither the zip nor the
# installer (which keeps each file's time) carries the build's clock or umask.
find "$folder" -type d -exec chmod 0755 {} +
find "$folder" -type f -exec chmod 0644 {} +
find "$folder" -type f -name '*.exe' -exec chmod 0755 {} +
find "$folder" -exec touch -h -d "@$epoch" {} +
rm -f "$dir/$name.zip"
# In a fixed order, with that time in the zip's own field, which is in local time: in UTC.
# Without the extra fields of Unix times (-X), which would carry each file's ctime, the time
# the build made it.
(cd "$dir" && find "$name" | LC_ALL=C sort | TZ=UTC zip -q -X -@ "$name.zip")
"$here/installer.sh" "$folder" "$version" "$dir/$name-setup.exe" >/dev/null
