#!/usr/bin/env bash
# Tolvaren for 64-bit Windows, built here and proven under Wine: the packages it takes, Qt for
# Windows (scripts/qt-windows.sh, built once into a cache outside the build trees), and the
# preset "windows": it cross-compiles the program and its tests with mingw-w64 into build-win/
# and makes what ships (packaging/windows):
#   build-win/tolvaren-<version>-win64/           the self-contained program folder
#   build-win/tolvaren-<version>-win64.zip        the folder, to unzip and run
#   build-win/tolvaren-<version>-win64-setup.exe  the installer
# then runs every test under CTest, as many at once as jobs (TOLVAREN_JOBS): the core and
# widget tests under Wine, the real program used with keys and clicks (tests/win), and what
# ships: its DLLs and licences, the installer, signing, and a second build that must give the
# same bytes (tests/packaging/windows). With --build-only it stops once all is built.
# A release is signed: with TOLVAREN_SIGN_CERT and TOLVAREN_SIGN_KEY (and, as needed,
# TOLVAREN_SIGN_PASS_FILE, TOLVAREN_SIGN_TIMESTAMP, TOLVAREN_SIGN_CA; packaging/windows/sign.sh)
# every program and DLL in the folder, the uninstaller and the installer are signed with
# Authenticode, each with a time stamp (TOLVAREN_SIGN_TIMESTAMP, required).
# Usage: scripts/windows.sh [--build-only]
set -euo pipefail
source "$(dirname "$0")/common.sh"
"$root/scripts/deps.sh" "${windows_packages[@]}"
utf8_locale
start=$(date +%s)
mode="${1:-}"
case "$mode" in
"" | --build-only) ;;
*) echo "usage: scripts/windows.sh [--build-only]" >&2 && exit 2 ;;
esac

dir="$root/build-win"
mkdir -p "$dir"
"$root/scripts/qt-windows.sh" | tee "$dir/qt-windows.log"
# Where it is, as the preset finds it too (packaging/windows/qt-prefix.cmake): said once here.
TOLVAREN_QT_WIN="$(tail -n 1 "$dir/qt-windows.log")"
export TOLVAREN_QT_WIN
preset_build windows
if [ "$mode" = --build-only ]; then
    exit 0
fi
preset_test windows

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$dir/CMakeCache.txt")"
name="tolvaren-$version-win64"
echo
for file in "$dir/$name-setup.exe" "$dir/$name.zip"; do
    echo "$(basename "$file"): $(du -k "$file" | cut -f1) KiB"
done
echo "$name/: $(du -sk --apparent-size "$dir/$name" | cut -f1) KiB in $(find "$dir/$name" -type f | wc -l) files"
echo "Windows stage: $(($(date +%s) - start)) s"
