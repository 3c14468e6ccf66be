#!/usr/bin/env bash
# Builds the Windows installer (packaging/windows/tolvaren.nsi) from the program folder: the
# lists of what it installs and what its uninstaller removes are made from the folder itself.
# makensis runs twice: first for the uninstaller alone, kept as it is made (with version
# information of its own), then for the installer, which installs that uninstaller. The texts
# of both (publisher, copyright, homepage) are those the program carries
# (packaging/windows/texts.cmake). With TOLVAREN_SIGN_CERT and TOLVAREN_SIGN_KEY set, the
# uninstaller and the installer are signed (packaging/windows/sign.sh).
# Usage: packaging/windows/installer.sh FOLDER VERSION OUTPUT.exe
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
folder="$(cd "$1" && pwd)"
version="$2"
output="$(cd "$(dirname "$3")" && pwd)/$(basename "$3")"
lists="$(mktemp -d)"
trap 'rm -rf "$lists"' EXIT

windows_name() { tr '/' '\\' <<<"$1"; }
{
    while IFS= read -r sub; do
        if [ "$sub" = . ]; then
            echo "SetOutPath \"\$INSTDIR\""
        else
            echo "SetOutPath \"\$INSTDIR\\$(windows_name "${sub#./}")\""
        fi
        find "$folder/$sub" -maxdepth 1 -type f | LC_ALL=C sort | while IFS= read -r file; do
            echo "File \"$file\""
        done
    done < <(cd "$folder" && find . -type d | LC_ALL=C sort)
} >"$lists/files.nsh"
{
    (cd "$folder" && find . -type f | LC_ALL=C sort) | while IFS= read -r file; do
        echo "Delete \"\$INSTDIR\\$(windows_name "${file#./}")\""
    done
} >"$lists/unfiles.nsh"
{
    # Deepest first, and each only if empty.
    (cd "$folder" && find . -mindepth 1 -type d | LC_ALL=C sort -r) | while IFS= read -r sub; do
        echo "RMDir \"\$INSTDIR\\$(windows_name "${sub#./}")\""
    done
} >"$lists/undirs.nsh"

# What "Apps & Features" shows: the files' own sizes, in KiB. Not du's figure, which counts
# folders by what the file system gives them (ext4 4 KiB, tmpfs by their entries), so that
# the same files built elsewhere would give another installer.
size_kb="$(find "$folder" -type f -printf '%s\n' | awk '{ bytes += $1 } END { print int((bytes + 1023) / 1024) }')"
sign=()
if [ -n "${TOLVAREN_SIGN_CERT:-}" ]; then
    sign=(-DSIGN="$here/sign.sh")
fi
cmake -DNSH="$lists/texts.nsh" -P "$here/texts.cmake"
nsis=(makensis "${sign[@]}" -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DTEXTS="$lists/texts.nsh"
    -DFILES="$lists/files.nsh" -DUNFILES="$lists/unfiles.nsh" -DUNDIRS="$lists/undirs.nsh"
    -DSIZE_KB="$size_kb" -DICON="$here/../../resources/tolvaren.ico"
    -DLICENSE="$folder/licenses/Tolvaren.txt" -DUNINSTALLER="$lists/uninstall.exe")
"${nsis[@]}" -DUNINSTALLER_ONLY -DOUTFILE="$lists/uninstaller-maker.exe" "$here/tolvaren.nsi"
[ -s "$lists/uninstall.exe" ] || { echo "installer.sh: makensis made no uninstaller" >&2; exit 1; }
# The installer keeps each file's time: the uninstaller's is the build's, as the folder's are.
if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
    touch -d "@$SOURCE_DATE_EPOCH" "$lists/uninstall.exe"
fi
"${nsis[@]}" -DOUTFILE="$output" "$here/tolvaren.nsi"
echo "$output"
