#!/usr/bin/env bash
# The package builds reproducibly: scripts/deb.sh builds it a second time, varied from the
# build in DEB_DIR in everything a builder may vary: the build path, the clock (400 days on,
# through faketime), the time zone, the locale, the umask, the host name, the job count, and
# DEB_BUILD_OPTIONS=nocheck, which must leave the packages as they are. The .debs, the
# upstream tarball and the debian tarball must be the same to the bit; where they are not,
# diffoscope shows how.
# Needs root for the host name (a UTS namespace of the build's own); without, it stays.
# Usage: test_reproducible.sh DEB_DIR OUTPUT_FOLDER
set -euo pipefail
first="$(realpath "$1")"
second="$(realpath -m "$2")"
root="$(cd "$(dirname "$0")/../../.." && pwd)"
[ -f "$(echo "$first"/tolvaren_*.changes)" ] ||
    { echo "no .changes in $first: run scripts/deb.sh" >&2; exit 1; }

jobs="${TOLVAREN_JOBS:-$(nproc)}"
other_jobs=$((jobs == 1 ? 2 : 1))
paths="$(mktemp -d)"
trap 'rm -rf "$paths"' EXIT
mkdir -p "$paths/a/longer/build/path"
chmod -R 755 "$paths"  # the build user below root walks through it
uts=()
if [ "$(id -u)" -eq 0 ]; then
    uts=(unshare --uts -- sh -c 'hostname tolvaren-second-build && exec "$@"' sh)
fi
echo "second build: -j$other_jobs (first: -j$jobs), 400 days on, TZ and locale, umask 0002, nocheck"
rm -rf "$second"
(
    umask 0002
    export TMPDIR="$paths/a/longer/build/path" TOLVAREN_JOBS="$other_jobs"
    export TZ=Pacific/Kiritimati LC_ALL=C.UTF-8 LANGUAGE=de
    export DEB_BUILD_OPTIONS=nocheck DEB_BUILD_PROFILES=nocheck
    "${uts[@]}" faketime -f +400d "$root/scripts/deb.sh" "$second"
) >"$paths/build.log" 2>&1 || { cat "$paths/build.log"; echo "the second build failed" >&2; exit 1; }
grep -E '^ *(Date|Build-Date):' "$second"/tolvaren_*.buildinfo "$second"/tolvaren_*.changes || true

status=0
for file in "$first"/tolvaren*.deb "$first"/tolvaren_*.orig.tar.* "$first"/tolvaren_*.debian.tar.*; do
    name="$(basename "$file")"
    if [ ! -f "$second/$name" ]; then
        echo "FAIL $name: not made by the second build" >&2
        status=1
    elif cmp -s "$file" "$second/$name"; then
        echo "same $name ($(sha256sum <"$file" | cut -c1-16))"
    else
        echo "FAIL $name differs between the builds:" >&2
        diffoscope --text - --no-progress "$file" "$second/$name" >&2 || true
        status=1
    fi
done
exit "$status"
