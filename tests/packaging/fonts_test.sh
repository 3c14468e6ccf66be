#!/usr/bin/env bash
# The fonts the windows are drawn in and the translation of the dialogs' texts must come
# with the package: each file the report names belongs to a package that the .deb depends on
# directly, not to one that happens to be installed here.
# Usage: fonts_test.sh FONTREPORT DEB_DIR
set -euo pipefail
report_program="$1"
dir="$2"

debs=("$dir"/tolvaren_*_*.deb)
[ -f "${debs[0]}" ] || { echo "no .deb in $dir: run scripts/deb.sh" >&2; exit 1; }
# Package names out of "a (>= 1), b | c, d:any".
mapfile -t depends < <(dpkg-deb -f "${debs[0]}" Depends | tr ',|' '\n\n' |
    sed -e 's/(.*)//' -e 's/:.*//' -e 's/[[:space:]]//g' | sed '/^$/d' | sort -u)
echo "Depends: ${depends[*]}"

report="$("$report_program")"
mapfile -t files < <(sed -n -e 's/^font \([^\t]*\)\t.*/\1/p' -e 's/^translation //p' <<<"$report" |
    sort -u)
[ ${#files[@]} -gt 0 ] || { echo "the report names no file" >&2; exit 1; }

status=0
for file in "${files[@]}"; do
    # "pkg: path", or "pkg1, pkg2: path" for a file several packages share.
    owners="$(dpkg-query -S "$file" 2>/dev/null | sed -n 's/: .*//p' | tr ',' '\n' |
        sed 's/[[:space:]]//g; s/:.*//' | sort -u)"
    needed=""
    for owner in $owners; do
        if printf '%s\n' "${depends[@]}" | grep -qxF "$owner"; then
            needed="$owner"
        fi
    done
    if [ -n "$needed" ]; then
        echo "ok   $file ($needed)"
    else
        echo "FAIL $file belongs to ${owners:-no package}, which the package does not depend on:" >&2
        grep -F "$file" <<<"$report" | cut -f2 | sed 's/^/       used by /' >&2
        status=1
    fi
done
exit "$status"
