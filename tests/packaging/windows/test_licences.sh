#!/usr/bin/env bash
# Checks that a Windows program folder (as laid out, installed, or a zip as a user unpacks
# it) carries the licences of what it ships: licenses.txt names every program, DLL and plugin
# in the folder, each with licence texts that are in licenses\ and not empty, and names
# nothing the folder lacks. Qt's DLLs and plugins must be given the LGPL with the GPL it
# supplements.
# Usage: tests/packaging/windows/test_licences.sh FOLDER | ZIP
set -euo pipefail
folder="$1"
if [[ "$folder" == *.zip ]]; then
    unzipped="$(mktemp -d)"
    trap 'rm -rf "$unzipped"' EXIT
    zip="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
    (cd "$unzipped" && cmake -E tar xf "$zip")
    folder="$unzipped/$(basename "$1" .zip)"
fi
index="$folder/licenses.txt"
fail() {
    echo "licences: $*" >&2
    exit 1
}
[ -s "$index" ] || fail "no licenses.txt in $folder"

# The index's table: a file's Windows path, then its texts.
declare -A texts=()
while read -r file rest; do
    texts["$(tr '\\' '/' <<<"${file,,}")"]="$rest"
done < <(tr -d '\r' <"$index" | grep -Ei '^[^ ]+\.(exe|dll|qm) ')

status=0
while IFS= read -r -d '' path; do
    file="${path#"$folder"/}"
    key="${file,,}"
    # The uninstaller is the installer's own, not part of the program.
    [ "$key" = uninstall.exe ] && continue
    if [ -z "${texts[$key]:-}" ]; then
        echo "  $file: no licence named in licenses.txt" >&2
        status=1
        continue
    fi
    for text in ${texts[$key]}; do
        if [ ! -s "$folder/licenses/$text" ]; then
            echo "  $file: licenses/$text is missing or empty" >&2
            status=1
        fi
    done
    if [[ "$key" == qt6* || "$key" == */q*.dll ]] &&
        [[ " ${texts[$key]} " != *" LGPL-3.txt "* || " ${texts[$key]} " != *" GPL-3.txt "* ]]; then
        echo "  $file: a Qt file without LGPL-3.txt and GPL-3.txt" >&2
        status=1
    fi
    echo "$file: ${texts[$key]}"
    unset "texts[$key]"
done < <(find "$folder" -type f \( -iname '*.exe' -o -iname '*.dll' -o -iname '*.qm' \) -print0 |
    sort -z)
for file in "${!texts[@]}"; do
    echo "  licenses.txt names $file, which is not in the folder" >&2
    status=1
done
grep -q 'GNU LESSER GENERAL PUBLIC LICENSE' "$folder/licenses/LGPL-3.txt" 2>/dev/null ||
    { echo "  licenses/LGPL-3.txt is not the LGPL" >&2; status=1; }
grep -q 'GCC RUNTIME LIBRARY EXCEPTION' "$folder/licenses/gcc-runtime.txt" 2>/dev/null ||
    { echo "  licenses/gcc-runtime.txt lacks the GCC Runtime Library Exception" >&2; status=1; }
grep -q 'winpthreads' "$folder/licenses/mingw-w64.txt" 2>/dev/null ||
    { echo "  licenses/mingw-w64.txt lacks winpthreads' licence" >&2; status=1; }
grep -q 'snapshot.debian.org/package/qt6-base' "$index" ||
    { echo "  licenses.txt does not say where Qt's source is" >&2; status=1; }
# The LGPL notice says how the shipped Qt was built: the line naming the options must be
# followed by at least one of them.
tr -d '\r' <"$index" | awk '/configure options:$/ { getline; found = /^ +-[^ ]/ } END { exit !found }' ||
    { echo "  licenses.txt lists none of Qt's configure options" >&2; status=1; }
[ "$status" -eq 0 ] || fail "$folder does not carry the licences of what it ships (above)"
echo "Every program, DLL and plugin in $folder has its licence texts."
