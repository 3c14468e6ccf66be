#!/usr/bin/env bash
# The installer under Wine, in a prefix of its own, on the X server in DISPLAY: a silent
# install puts the program into Program Files with a Start-menu entry and an entry in "Apps &
# Features"; the installed program starts and shows its main window (screenshot); a silent
# uninstall leaves no file, Start-menu entry or registry key behind. Wine's menu builder is
# off, so nothing reaches the Linux desktop's menus.
# Usage: packaging/windows/installer-test.sh SETUP.exe WORK_FOLDER
set -euo pipefail
setup="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
work="$2"
rm -rf "$work"
mkdir -p "$work"
work="$(cd "$work" && pwd)"
export WINEPREFIX="$work/prefix" WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
trap 'wineserver -k 2>/dev/null || true' EXIT
fail() {
    echo "installer test: $*" >&2
    exit 1
}

key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tolvaren'
program_dir="$WINEPREFIX/drive_c/Program Files/Tolvaren"
entry="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Tolvaren.lnk"
# Every file of the prefix but the temporary ones, and the whole registry.
state() {
    (cd "$WINEPREFIX/drive_c" && find . -type f -not -path './users/*/Temp/*' \
        -not -path './windows/temp/*' | LC_ALL=C sort)
}
registry() { cat "$WINEPREFIX"/*.reg | grep -v '^#time=\|^\[.*\] [0-9]*$' | grep -v '^$' || true; }

"$(dirname "$0")/wine-prefix.sh"
state >"$work/files-before"

time_install=$(date +%s.%N)
wine "$setup" /S >/dev/null 2>&1
wineserver -w
echo "silent install: $(awk -v a="$time_install" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }') s"
[ -f "$program_dir/tolvaren.exe" ] || fail "no tolvaren.exe in Program Files"
[ -f "$program_dir/platforms/qwindows.dll" ] || fail "no platforms\\qwindows.dll"
[ -f "$entry" ] || fail "no Start-menu entry"
info="$(wine reg query "$key" /reg:64 2>/dev/null | tr -d '\r')"
echo "$info"
for value in DisplayName DisplayVersion Publisher DisplayIcon EstimatedSize UninstallString; do
    grep -q "^ *$value " <<<"$info" || fail "no $value under $key"
done
grep -q 'DisplayIcon.*tolvaren\.exe' <<<"$info" || fail "DisplayIcon is not the program"

# The installed program starts and shows its main window.
wine "C:\\Program Files\\Tolvaren\\tolvaren.exe" >/dev/null 2>&1 &
program=$!
for _ in $(seq 300); do
    main="$(xdotool search --onlyvisible --name '^Tolvaren$' 2>/dev/null | head -n 1)" || true
    [ -n "$main" ] && break
    sleep 0.1
done
[ -n "$main" ] || fail "the installed program showed no main window within 30 s"
sleep 1
import -window "$main" "$work/installed-main.png"
echo "screenshot $work/installed-main.png"
xdotool windowfocus --sync "$main"
xdotool key alt+b
for _ in $(seq 100); do
    kill -0 "$program" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$program" 2>/dev/null && fail "the installed program did not end on Beenden"
wineserver -w

# Uninstalling leaves the prefix as it was.
registry >"$work/registry-installed"
wine "C:\\Program Files\\Tolvaren\\uninstall.exe" /S >/dev/null 2>&1
wineserver -w
state >"$work/files-after"
if ! diff "$work/files-before" "$work/files-after"; then
    fail "the uninstaller left files behind (above)"
fi
[ ! -e "$program_dir" ] || fail "the uninstaller left $program_dir"
[ ! -e "$entry" ] || fail "the uninstaller left the Start-menu entry"
if wine reg query "$key" /reg:64 >/dev/null 2>&1; then
    fail "the uninstaller left $key"
fi
grep -qi 'Tolvaren' <(registry) && fail "the registry still names Tolvaren: $(registry | grep -i tolvaren)"
echo "installer test: passed"
