# Sourced by the installer's Wine checks in this folder: the check's work folder made anew,
# fail MESSAGE, a Wine prefix of the check's own in WORK/prefix, and what they look at in it.
# The caller sets work (the folder) and check (its name in a failure); it runs on an X server
# of its own (tests/support/own-x.sh). windows_scripts is where the scripts that make what
# ships are (packaging/windows), support the Wine helpers.
# shellcheck shell=bash disable=SC2034,SC2154  # sets what its callers use; work is theirs
rm -rf "$work"
mkdir -p "$work"
work="$(cd "$work" && pwd)"
fail() {
    echo "$check: $*" >&2
    exit 1
}
windows_scripts="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../../packaging/windows" && pwd)"
support="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../support" && pwd)"
# Wine keeps its server's folder under TMPDIR, and leaves it there: in the work folder.
export TMPDIR="$work/tmp"
mkdir -p "$TMPDIR"
export WINEPREFIX="$work/prefix" WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
trap 'wineserver -k 2>/dev/null || true' EXIT
"$support/wine-prefix.sh"
# shellcheck source-path=SCRIPTDIR source=../../support/xwindow.sh
source "$support/xwindow.sh"

uninstall_key='Software\Microsoft\Windows\CurrentVersion\Uninstall\Tolvaren'
drive_c="$WINEPREFIX/drive_c"
wine_user="$(basename "$(find "$drive_c/users" -mindepth 1 -maxdepth 1 -type d ! -name Public | head -n 1)")"
machine_folder="$drive_c/Program Files/Tolvaren"
user_folder="$drive_c/users/$wine_user/AppData/Local/Programs/Tolvaren"

# Every file of the prefix but the temporary ones.
prefix_files() {
    (cd "$drive_c" && find . -type f -not -path './users/*/Temp/*' \
        -not -path './windows/temp/*' | LC_ALL=C sort)
}
# The whole registry, without the times Wine writes into it (of its keys, and of the drivers
# it sets up for the display when a program first opens a window).
registry() {
    cat "$WINEPREFIX"/*.reg | grep -v '^#time=\|^\[.*\] [0-9]*$\|^"DriverDateData"=' |
        grep -v '^$' || true
}
# Every file of the prefix with its size and time, and the whole registry.
snapshot() {
    (cd "$drive_c" && find . -path './users/*/Temp' -prune -o -path './windows/temp' -prune \
        -o -type f -printf '%p %s %T@\n' | LC_ALL=C sort)
    registry
}
# A screenshot of window ID as WORK/NAME.png, once it is drawn: shot ID NAME.
shot() {
    sleep 1
    import -window "$1" "$work/$2.png"
    echo "screenshot $work/$2.png"
}
# Runs a Windows program to its end, with every process it started, and prints its exit status.
status_of() {
    local status=0
    wine "$@" >/dev/null 2>&1 || status=$?
    wineserver -w
    echo "$status"
}
# The values under a key of the registry's 64-bit side, one "NAME TYPE DATA" a line.
reg_values() { wine reg query "$1" /reg:64 2>/dev/null | tr -d '\r' | sed -n 's/^ \{4\}//p'; }
# One string from the version information of a PE file, read from the file itself.
version_text() {
    x86_64-w64-mingw32-windres -i "$1" -O rc 2>/dev/null |
        sed -n "s/^ *VALUE \"$2\", L\?\"\(.*\)\"\$/\1/p" | sed 's/\\x2013/–/g'
}
