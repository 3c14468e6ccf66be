#!/usr/bin/env bash
# Whether the Windows zip and installer build reproducibly: scripts/windows.sh --package-only
# (the program, its folder, the zip and the installer; no test) runs in two
# copies of the checkout (as it is, committed or not, without build folders) at paths of
# different lengths, one after the other, the second with another umask and time zone and
# so, by the time it runs, another clock; the zip and the setup program of both must be the
# same to the bit, and diffoscope shows where they are not. Both copies reuse the Qt for
# Windows that scripts/qt-windows.sh keeps in its cache; each builds tolvaren.exe itself.
# With --against BUILD_WIN, a build folder whose unsigned zip and installer are already made
# (scripts/windows.sh's own), only the second copy is built and compared with that one.
# Usage: tests/packaging/windows_reproducible.sh [--against BUILD_WIN] [KEEP_FOLDER]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
version="$(sed -n 's/^project(Tolvaren VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
name="tolvaren-$version-win64"
against=""
if [ "${1:-}" = --against ]; then
    against="$(cd "$2" && pwd)"
    shift 2
fi
if [ -n "${1:-}" ]; then
    work="$1"
    mkdir -p "$work"
else
    work="$(mktemp -d)"
    trap 'rm -rf "$work"' EXIT
fi

copy() {
    mkdir -p "$1"
    (cd "$root" && git ls-files -z --cached --others --exclude-standard |
        xargs -0 -r sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh |
        tar --null -T - -cf -) | tar -xf - -C "$1"
    chmod -R go+rX "$1"
}
# The copies are not repositories: they take the time a build in the checkout itself takes.
source "$root/scripts/common.sh"
SOURCE_DATE_EPOCH="$(build_epoch)"
export SOURCE_DATE_EPOCH
# A signature carries the time it was made: the unsigned build is the one to reproduce.
unset TOLVAREN_SIGN_CERT TOLVAREN_SIGN_KEY TOLVAREN_SIGN_PASS_FILE TOLVAREN_SIGN_TIMESTAMP
first="$work/a"
second="$work/a-much-longer-folder-for-the-second-build/b"
copy "$second"
if [ -n "$against" ]; then
    first_win="$against"
else
    copy "$first"
    "$first/scripts/windows.sh" --package-only >"$work/first.log" 2>&1 ||
        { tail -n 40 "$work/first.log"; echo "the first build failed" >&2; exit 1; }
    first_win="$first/build-win"
fi
(umask 0002 && TZ=Pacific/Kiritimati "$second/scripts/windows.sh" --package-only) >"$work/second.log" 2>&1 ||
    { tail -n 40 "$work/second.log"; echo "the second build failed" >&2; exit 1; }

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
