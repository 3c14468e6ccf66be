#!/usr/bin/env bash
# The installer under Wine, in a prefix of its own, on the X server in DISPLAY: a silent
# install puts the program into Program Files with a Start-menu entry and an entry in "Apps &
# Features", and the licence texts beside it; the installed program starts and shows its main
# window (screenshot). While it runs, a reinstall and an uninstall, silent (/S) or
# interactive, change nothing and do not report success: silently they exit non-zero,
# interactively they ask to close the program, and cancelled they exit non-zero; retried once
# it is closed, the interactive install goes through its pages (licence page in German) and
# its finish page starts the program. A silent uninstall then leaves no file, Start-menu entry
# or registry key behind. Wine's menu builder is off, so nothing reaches the Linux desktop's
# menus. Screenshots are left in WORK_FOLDER.
# Usage: tests/packaging/windows/test_installer.sh SETUP.exe WORK_FOLDER
set -euo pipefail
setup="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
work="$2"
check="installer test"
# shellcheck source-path=SCRIPTDIR source=wine-lib.sh
source "$(dirname "$0")/wine-lib.sh"

key="HKLM\\$uninstall_key"
program_dir="$machine_folder"
entry="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Tolvaren.lnk"
prefix_files >"$work/files-before"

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
"$(dirname "$0")/test_licences.sh" "$program_dir" >/dev/null

key() {
    xdotool windowfocus --sync "$1" 2>/dev/null || true
    xdotool key --window "$1" "$2"
}
# The installed program, started as the Start-menu entry starts it; its main window's id.
start_program() {
    wine "C:\\Program Files\\Tolvaren\\tolvaren.exe" >/dev/null 2>&1 &
    disown
    main="$(window Tolvaren)"
}
# Ends it with Beenden: its window is gone from this private X server.
end_program() {
    # A click activates it first, as the installer's box in front may hold the focus; with
    # no window manager the box may lie over it, so it is moved into the corner first.
    xdotool windowmove --sync "$main" 0 0 2>/dev/null || true
    sleep 0.5
    xdotool mousemove --window "$main" 20 20 click 1
    sleep 0.5
    key "$main" alt+b
    for _ in $(seq 100); do
        xdotool search --onlyvisible --name '^Tolvaren$' >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    import -window root "$work/not-ended.png"
    fail "the installed program did not end on Beenden; windows: $(xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null | tr '\n' '|')"
}
# Runs a Windows program and prints its exit status, not waiting for the installed program,
# which runs meanwhile.
status_while_running() {
    local status=0
    wine "$@" >/dev/null 2>&1 || status=$?
    echo "$status"
}

# The installed program starts and shows its main window.
start_program
shot "$main" installed-main

# While it runs: silent reinstall and uninstall stop with a failure and change nothing. The
# uninstaller is given _?= so that its status is its own (without it, it copies itself to
# the temporary folder, starts that copy and exits 0 at once, as under "Apps & Features").
# _?= must come last and unquoted, which only a command line written out whole gives: a
# batch file, whose status is the uninstaller's.
snapshot >"$work/running-before"
uninstall='C:\Program Files\Tolvaren\uninstall.exe'
printf '"%s" %%*%s\r\nexit %%errorlevel%%\r\n' "$uninstall" ' _?=C:\Program Files\Tolvaren' \
    >"$work/uninstall-here.bat"
uninstall_here=(cmd /c "$(winepath -w "$work/uninstall-here.bat" 2>/dev/null)")
check_unchanged() {
    snapshot >"$work/running-after"
    diff "$work/running-before" "$work/running-after" ||
        fail "$1 changed the prefix while the program ran (above)"
}
status="$(status_while_running "$setup" /S)"
echo "while running: setup /S: exit status $status"
[ "$status" -ne 0 ] || fail "a silent reinstall reported success while the program ran"
check_unchanged "a silent reinstall"
status="$(status_while_running "${uninstall_here[@]}" /S)"
echo "while running: uninstall.exe /S _?=...: exit status $status"
[ "$status" -ne 0 ] || fail "a silent uninstall reported success while the program ran"
check_unchanged "a silent uninstall"
status_while_running "$uninstall" /S >/dev/null
sleep 5  # the copy it started in the temporary folder has run by now
check_unchanged "a silent uninstall as Apps & Features starts it"

# Interactively: the box asking to close the program; Abbrechen ends with a failure, nothing
# changed.
for program_file in "$setup" "$uninstall"; do
    if [ "$program_file" = "$uninstall" ]; then
        wine "${uninstall_here[@]}" >/dev/null 2>&1 &
    else
        wine "$program_file" >/dev/null 2>&1 &
    fi
    runner=$!
    box="$(window '(Installation|Deinstallation) von Tolvaren')"
    shot "$box" "running-box-$(basename "${program_file//\\//}" .exe)"
    key "$box" Escape
    status=0
    wait "$runner" || status=$?
    echo "while running, interactive, cancelled: exit status $status"
    [ "$status" -ne 0 ] || fail "$program_file reported success when cancelled"
    check_unchanged "$program_file, cancelled,"
done

# Retried once the program is closed, the installer goes on through its pages (for all users,
# the choice page's default where the user may); the finish page's "Tolvaren ausführen" starts
# the program (through Explorer, as the logged-in user).
wine "$setup" >/dev/null 2>&1 &
runner=$!
box="$(window 'Installation von Tolvaren')"
end_program
key "$box" Return
sleep 2
installer="$(window 'Installation von Tolvaren')"
for page in welcome license mode directory; do
    shot "$installer" "page-$page"
    key "$installer" Return
    sleep 1
done
# The files, then the finish page.
for _ in $(seq 300); do
    [ -f "$program_dir/uninstall.exe" ] && break
    sleep 0.1
done
sleep 3
shot "$installer" page-finish
key "$installer" Return
status=0
wait "$runner" || status=$?
[ "$status" -eq 0 ] || fail "the interactive install failed: exit status $status"
main="$(window Tolvaren)"
echo "the finish page started the program"
shot "$main" finish-page-started
end_program
wineserver -w

# Uninstalling leaves the prefix as it was.
registry >"$work/registry-installed"
wine "C:\\Program Files\\Tolvaren\\uninstall.exe" /S >/dev/null 2>&1
wineserver -w
prefix_files >"$work/files-after"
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
