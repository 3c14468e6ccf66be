#!/usr/bin/env bash
# Whether the Windows zip and installer build reproducibly: the preset "windows" configures and
# builds only what ships (the target windows_package: the program, its folder, the zip and the
# installer) in copies of the checkout (as it is, committed or not, without build folders) at
# paths of different lengths, the second with another umask and time zone and so, by the time
# it runs, another clock; the zip, the installer and the program of both must be the same to
# the bit, and diffoscope shows where they are not. Both copies reuse the Qt for Windows that
# scripts/qt-windows.sh keeps in its cache; each builds tolvaren.exe itself.
# With --against BUILD_WIN, a build folder whose zip and installer are made (the build's own),
# only the second copy is built and compared with that one; unless that build was signed: a
# signature carries the time it was made, and then two unsigned copies are compared instead.
# Usage: tests/packaging/windows/test_reproducible.sh [--against BUILD_WIN] WORK_FOLDER
set -euo pipefail
root="$(cd "$(dirname "$0")/../../.." && pwd)"
version="$(sed -n 's/^project(Tolvaren VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
name="tolvaren-$version-win64"
against=""
if [ "${1:-}" = --against ]; then
    against="$(cd "$2" && pwd)"
    shift 2
    if grep -qx 'signed=yes' "$against/package-environment.txt"; then
        against=""
    fi
fi
work="$1"
rm -rf "$work"
mkdir -p "$work"
work="$(cd "$work" && pwd)"

# The copies are not repositories: they take the time a build in the checkout itself takes.
source "$root/scripts/common.sh"
SOURCE_DATE_EPOCH="$(build_epoch)"
export SOURCE_DATE_EPOCH
unset TOLVAREN_SIGN_CERT TOLVAREN_SIGN_KEY TOLVAREN_SIGN_PASS_FILE TOLVAREN_SIGN_TIMESTAMP
# copy FOLDER: the checkout's files there; build FOLDER: what ships, built there.
copy() {
    mkdir -p "$1"
    (cd "$root" && git ls-files -z --cached --others --exclude-standard |
        xargs -0 -r sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh |
        tar --null -T - -cf -) | tar -xf - -C "$1"
    chmod -R go+rX "$1"
}
build() {
    (cd "$1" && cmake --preset windows && cmake --build --preset windows -j "$jobs" \
        --target windows_package) >"$1.log" 2>&1 ||
        { tail -n 40 "$1.log"; echo "the build in $1 failed" >&2; exit 1; }
}
first="$work/a"
second="$work/a-much-longer-folder-for-the-second-build/b"
copy "$second"
if [ -n "$against" ]; then
    first_win="$against"
else
    copy "$first"
    build "$first"
    first_win="$first/build-win"
fi
(umask 0002 && TZ=Pacific/Kiritimati build "$second")

status=0
for file in "$name.zip" "$name-setup.exe" "$name/tolvaren.exe"; do
    if cmp -s "$first_win/$file" "$second/build-win/$file"; then
        echo "same $file"
    else
        echo "FAIL $file differs between the builds:" >&2
        diffoscope --text - --no-progress --max-text-report-size=200000 \
            "$first_win/$file" "$second/build-win/$file" 2>&1 | head -n 300 >&2 || true
        status=1
    fi
done
exit "$status"
