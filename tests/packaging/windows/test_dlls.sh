#!/usr/bin/env bash
# Checks that a Windows program folder is self-contained: every DLL that its programs and
# plugins import, and every DLL those import in turn, is in the folder or is one of
# Windows' own. Prints each file with what it imports; fails naming what is missing.
# Usage: tests/packaging/windows/test_dlls.sh FOLDER
set -euo pipefail
folder="$1"
objdump="${OBJDUMP:-x86_64-w64-mingw32-objdump}"

# The DLLs every 64-bit Windows 10 or 11 has in System32 that Qt and mingw-w64 import
# (lower case), and the API sets that Windows resolves itself.
system_dlls=" advapi32.dll authz.dll comctl32.dll comdlg32.dll crypt32.dll d3d11.dll d3d12.dll
 d3d9.dll dwmapi.dll dwrite.dll dxgi.dll gdi32.dll imm32.dll kernel32.dll msvcrt.dll
 mpr.dll netapi32.dll ntdll.dll ole32.dll oleaut32.dll opengl32.dll setupapi.dll shell32.dll
 shlwapi.dll user32.dll userenv.dll uxtheme.dll version.dll winmm.dll ws2_32.dll wtsapi32.dll
 d2d1.dll dcomp.dll shcore.dll secur32.dll bcrypt.dll "
system_dlls="${system_dlls//$'\n'/ }"

declare -A bundled=()
while IFS= read -r -d '' file; do
    bundled["$(basename "${file,,}")"]="$file"
done < <(find "$folder" -type f -iname '*.dll' -print0)

missing=0
declare -A seen=()
queue=()
while IFS= read -r -d '' file; do
    queue+=("$file")
done < <(find "$folder" -type f \( -iname '*.exe' -o -iname '*.dll' \) -print0 | sort -z)

while [ ${#queue[@]} -gt 0 ]; do
    file="${queue[0]}"
    queue=("${queue[@]:1}")
    [ -n "${seen[$file]:-}" ] && continue
    seen["$file"]=1
    imports="$("$objdump" -p "$file" | awk '/DLL Name:/ { print tolower($3) }' | sort -u)"
    echo "${file#"$folder"/}: $(echo "$imports" | tr '\n' ' ')"
    for dll in $imports; do
        if [ -n "${bundled[$dll]:-}" ]; then
            queue+=("${bundled[$dll]}")
        elif [[ "$system_dlls" != *" $dll "* && "$dll" != api-ms-win-* && "$dll" != ext-ms-* ]]; then
            echo "  missing: $dll (imported by ${file#"$folder"/})" >&2
            missing=1
        fi
    done
done
if [ "$missing" -ne 0 ]; then
    echo "$folder is not self-contained." >&2
    exit 1
fi
echo "Every imported DLL is in $folder or is one of Windows' own."
