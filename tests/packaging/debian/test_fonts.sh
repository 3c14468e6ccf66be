#!/usr/bin/env bash
# The fonts the windows are drawn in and the translation of the dialogs' texts must come
# with the package, not from one that happens to be installed here: each face the report names
# belongs to a package that the .deb depends on directly (without it captions are cut), the
# translation to one it depends on or recommends (without it the file dialog is in English).
# Usage: test_fonts.sh FONTREPORT DEB_DIR
set -euo pipefail
report_program="$1"
dir="$2"

debs=("$dir"/tolvaren_*_*.deb)
[ -f "${debs[0]}" ] || { echo "no .deb in $dir: run scripts/deb.sh" >&2; exit 1; }
# relation FIELD: the package names out of "a (>= 1), b | c, d:any".
relation() {
    dpkg-deb -f "${debs[0]}" "$1" | tr ',|' '\n\n' |
        sed -e 's/(.*)//' -e 's/:.*//' -e 's/[[:space:]]//g' | sed '/^$/d' | sort -u
}
mapfile -t depends < <(relation Depends)
mapfile -t recommends < <(relation Recommends)
echo "Depends: ${depends[*]}"
echo "Recommends: ${recommends[*]}"

report="$("$report_program")"
mapfile -t faces < <(sed -n 's/^font \([^\t]*\)\t.*/\1/p' <<<"$report" | sort -u)
mapfile -t translations < <(sed -n 's/^translation //p' <<<"$report" | sort -u)
[ ${#faces[@]} -gt 0 ] || { echo "the report names no font" >&2; exit 1; }
[ ${#translations[@]} -gt 0 ] || { echo "the report names no translation" >&2; exit 1; }

status=0
# check FILE FIELD PACKAGE...: FILE must belong to one of the PACKAGEs, named in FIELD.
check() {
    local file="$1" field="$2" owners needed
    shift 2
    # "pkg: path", or "pkg1, pkg2: path" for a file several packages share.
    owners="$(dpkg-query -S "$file" 2>/dev/null | sed -n 's/: .*//p' | tr ',' '\n' |
        sed 's/[[:space:]]//g; s/:.*//' | sort -u)"
    needed=""
    for owner in $owners; do
        if printf '%s\n' "$@" | grep -qxF "$owner"; then
            needed="$owner"
        fi
    done
    if [ -n "$needed" ]; then
        echo "ok   $file ($needed)"
    else
        echo "FAIL $file belongs to ${owners:-no package}, which is not in $field:" >&2
        grep -F "$file" <<<"$report" | cut -f2 | sed 's/^/       used by /' >&2
        status=1
    fi
}
for file in "${faces[@]}"; do
    check "$file" Depends "${depends[@]}"
done
for file in "${translations[@]}"; do
    check "$file" "Depends or Recommends" "${depends[@]}" "${recommends[@]}"
done
exit "$status"
