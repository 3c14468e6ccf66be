#!/usr/bin/env bash
# Both ways to install, each in a Wine prefix as Windows comes and each to the end: for all
# users (/S) and for the user alone (/S /CurrentUser, no administrator rights needed). Each
# puts the program where its choice puts it, the Start-menu entry and the entry in "Apps &
# Features" in the machine's or the user's part, and nothing into the other's; the entry names
# the publisher of LICENSE and the homepage; the installer and the installed uninstaller carry
# their own descriptions and the copyright; the installed program starts and shows its main
# window; its uninstaller leaves the prefix as it was. Then the same for the user alone through
# the pages, as a user clicks through them: the choice page, the directory page with the
# user's folder and the sizes in German ("24,6 MB"), the finish page starting the program, the
# uninstaller's page naming the folder without a trailing backslash. Screenshots in WORK.
# Usage: tests/packaging/windows/test_install_modes.sh SETUP.exe FOLDER WINDOWTEXTS.exe WORK
set -euo pipefail
setup="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
folder="$2"
windowtexts="$(cd "$(dirname "$3")" && pwd)/$(basename "$3")"
work="$4"
check="install modes"
# shellcheck source-path=SCRIPTDIR source=wine-lib.sh
source "$(dirname "$0")/wine-lib.sh"
root="$(cd "$(dirname "$0")/../../.." && pwd)"
publisher="$(sed -n 's/^Copyright [0-9][-0-9, ]* //p' "$root/LICENSE" | head -n 1)"
copyright="$(grep -m1 '^Copyright ' "$root/LICENSE")"
version="$(version_text "$folder/tolvaren.exe" ProductVersion)"
if [ -z "$publisher" ] || [ -z "$version" ]; then
    fail "no publisher in LICENSE or no version in tolvaren.exe"
fi

texts() { wine "$windowtexts" "$1" 2>/dev/null | tr -d '\r'; }
press() {
    xdotool windowfocus --sync "$1" 2>/dev/null || true
    xdotool key --window "$@"
}
# The installed program, started from the folder; its main window appears, then it ends.
run_installed() {
    wine "$(winepath -w "$1/tolvaren.exe" 2>/dev/null)" >/dev/null 2>&1 &
    local main
    main="$(window Tolvaren)"
    shot "$main" "$2"
    xdotool windowactivate --sync "$main" 2>/dev/null || true
    press "$main" alt+b
    gone Tolvaren
}

# mode, switches, its folder, its registry root, the other's registry root, Start menu
modes=(
    "all-users|/S|$machine_folder|HKLM|HKCU|$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"
    "current-user|/S /CurrentUser|$user_folder|HKCU|HKLM|$drive_c/users/$wine_user/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"
)
prefix_files >"$work/files-before"
registry >"$work/registry-before"
for row in "${modes[@]}"; do
    IFS='|' read -r mode switches installed root_key other_key start_menu <<<"$row"
    read -ra args <<<"$switches"
    status="$(status_of "$setup" "${args[@]}")"
    echo "$mode: setup $switches: exit status $status"
    [ "$status" -eq 0 ] || fail "$mode: the silent install failed"
    [ -f "$installed/tolvaren.exe" ] || fail "$mode: no tolvaren.exe in $installed"
    [ -f "$start_menu/Tolvaren.lnk" ] || fail "$mode: no Start-menu entry in $start_menu"
    for other in "$machine_folder" "$user_folder"; do
        [ "$other" = "$installed" ] || [ ! -e "$other" ] || fail "$mode: installed into $other too"
    done
    values="$(reg_values "$root_key\\$uninstall_key")"
    while IFS= read -r line; do
        echo "  $root_key: $line"
    done <<<"$values"
    reg_values "$other_key\\$uninstall_key" | grep -q . &&
        fail "$mode: an entry under $other_key as well"
    location="$(winepath -w "$installed" 2>/dev/null)"
    # name, what it must say
    expected=(
        "DisplayVersion|$version"
        "Publisher|$publisher"
        "URLInfoAbout|https://tolvaren.example.org/"
        "HelpLink|https://tolvaren.example.org/"
        "InstallLocation|$location"
        "UninstallString|\"$location\\uninstall.exe\""
    )
    for pair in "${expected[@]}"; do
        name="${pair%%|*}"
        grep -qxF "$name    REG_SZ    ${pair#*|}" <<<"$values" ||
            fail "$mode: $name is not '${pair#*|}'"
    done
    run_installed "$installed" "$mode-main"
    status="$(status_of "$installed/uninstall.exe" /S)"
    sleep 3 # the copy it started in the temporary folder has run by now
    wineserver -w
    echo "$mode: uninstall.exe /S: exit status $status"
    diff "$work/files-before" <(prefix_files) || fail "$mode: the uninstaller left files behind (above)"
    [ ! -e "$installed" ] || fail "$mode: the uninstaller left $installed"
    grep -i 'tolvaren' <(registry) && fail "$mode: the registry still names Tolvaren (above)"
done

# What Windows shows about the installer and the uninstaller (read from the files themselves;
# the uninstaller as installed above, once more for the user alone).
status_of "$setup" /S /CurrentUser >/dev/null
# file, key, what it must say
resources=(
    "$setup|FileDescription|Tolvaren $version – Installation"
    "$user_folder/uninstall.exe|FileDescription|Tolvaren $version – Deinstallation"
)
for file in "$setup" "$user_folder/uninstall.exe" "$user_folder/tolvaren.exe"; do
    resources+=("$file|CompanyName|$publisher" "$file|LegalCopyright|$copyright"
        "$file|ProductVersion|$version")
done
for row in "${resources[@]}"; do
    IFS='|' read -r file key text <<<"$row"
    found="$(version_text "$file" "$key")"
    echo "$(basename "$file"): $key: $found"
    [ "$found" = "$text" ] || fail "$(basename "$file"): $key is '$found', not '$text'"
done
status_of "$user_folder/uninstall.exe" /S >/dev/null
sleep 3
wineserver -w

# Through the pages, for the user alone.
wine "$setup" >/dev/null 2>&1 &
runner=$!
installer="$(window 'Installation von Tolvaren')"
for _ in welcome license; do
    press "$installer" Return
    sleep 1
done
shot "$installer" page-mode
texts 'Installation von Tolvaren' >"$work/page-mode.txt"
grep -q 'Für &alle Benutzer dieses Computers' "$work/page-mode.txt" || fail "no choice for all users"
press "$installer" alt+m Return
sleep 1
shot "$installer" page-directory
texts 'Installation von Tolvaren' >"$work/page-directory.txt"
cat "$work/page-directory.txt"
size_kb="$(find "$folder" -type f -printf '%s\n' | awk '{ b += $1 } END { print int((b + 1023) / 1024) }')"
required="$(awk -v kb="$size_kb" 'BEGIN { t = int(kb * 10 / 1024); printf "%d,%d MB", t / 10, t % 10 }')"
grep -qxF "Benötigter Speicher: $required" "$work/page-directory.txt" ||
    fail "the directory page does not say 'Benötigter Speicher: $required'"
grep -qE '^Verfügbarer Speicher: [0-9]+(,[0-9])? [KMG]B$' "$work/page-directory.txt" ||
    fail "the directory page's free space is not written the German way"
grep -qxF "$(winepath -w "$user_folder" 2>/dev/null)" "$work/page-directory.txt" ||
    fail "the directory page does not offer the user's own programs folder"
press "$installer" Return
for _ in $(seq 300); do
    [ -f "$user_folder/uninstall.exe" ] && break
    sleep 0.1
done
sleep 3
shot "$installer" page-finish
press "$installer" Return
wait "$runner" || fail "the interactive install failed"
main="$(window Tolvaren)"
shot "$main" finish-page-started
xdotool windowactivate --sync "$main" 2>/dev/null || true
press "$main" alt+b
gone Tolvaren
reg_values "HKCU\\$uninstall_key" | grep -q InstallLocation || fail "no entry under HKCU"
[ ! -e "$machine_folder" ] || fail "the user's install wrote into Program Files"

# The uninstaller's page, as Apps & Features starts it.
wine "$(winepath -w "$user_folder/uninstall.exe" 2>/dev/null)" >/dev/null 2>&1 &
uninstaller="$(window 'Deinstallation von Tolvaren ?')"
shot "$uninstaller" page-uninstall
texts 'Deinstallation von Tolvaren' >"$work/page-uninstall.txt"
cat "$work/page-uninstall.txt"
grep -qxF "$(winepath -w "$user_folder" 2>/dev/null)" "$work/page-uninstall.txt" ||
    fail "the uninstall page does not name the folder as it is, without a trailing backslash"
press "$uninstaller" Return
for _ in $(seq 300); do
    [ ! -e "$user_folder" ] && break
    sleep 0.1
done
sleep 2
press "$uninstaller" Return 2>/dev/null || true
wineserver -w
diff "$work/files-before" <(prefix_files) || fail "the interactive uninstall left files behind (above)"
grep -i 'tolvaren' <(registry) && fail "the registry still names Tolvaren (above)"
echo "install modes: passed"
