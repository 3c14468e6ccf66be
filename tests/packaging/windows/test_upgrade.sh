#!/usr/bin/env bash
# Upgrades under Wine, in a prefix of its own: an installer of an older version (made here
# from the folder with two files more, a plugin imageformats\qico.dll and a text, and the
# version 0.9.0) is installed, then this installer over it, silently: none of the older
# version's files is left, the folder holds exactly what this version ships, the entry in
# "Apps & Features" gives this version. The older installer then refuses to replace the newer
# version: silently with exit status 3 and nothing changed, interactively by asking, and on
# "Nein" with the same; on "Ja" it replaces it as cleanly. The uninstaller then leaves the
# prefix as it was before the first install. Screenshots in WORK.
# Usage: tests/packaging/windows/test_upgrade.sh SETUP.exe FOLDER VERSION WORK
set -euo pipefail
setup="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
folder="$(cd "$2" && pwd)"
version="$3"
work="$4"
check="upgrade"
# shellcheck source-path=SCRIPTDIR source=wine-lib.sh
source "$(dirname "$0")/wine-lib.sh"
old_version=0.9.0
# The files of the older version that this one no longer ships.
extra=(imageformats/qico.dll liesmich.txt)

cp -a "$folder" "$work/old-folder"
mkdir -p "$work/old-folder/imageformats"
cp "$folder/platforms/qwindows.dll" "$work/old-folder/imageformats/qico.dll"
printf 'Tolvaren %s\r\n' "$old_version" >"$work/old-folder/liesmich.txt"
# Unsigned, whatever certificate a release build was given: a made-up version must never
# carry the release's signature.
env -u TOLVAREN_SIGN_CERT -u TOLVAREN_SIGN_KEY "$windows_scripts/installer.sh" \
    "$work/old-folder" "$old_version" "$work/old-setup.exe" >/dev/null
old_setup="$work/old-setup.exe"

# Return on COUNT pages of the installer's window: welcome, licence, the choice, the folder.
press_through() {
    for _ in $(seq "$2"); do
        xdotool windowfocus --sync "$1" 2>/dev/null || true
        xdotool key --window "$1" Return
        sleep 1
    done
}
# The message box the installer shows over its window, with the same title.
box_over() {
    for _ in $(seq 100); do
        for id in $(xdotool search --onlyvisible --name '^Installation von Tolvaren ?$' 2>/dev/null); do
            if [ "$id" != "$1" ]; then
                sleep 1
                echo "$id"
                return 0
            fi
        done
        sleep 0.1
    done
    fail "the older installer did not ask before replacing $version"
}
installed_version() { reg_values "HKLM\\$uninstall_key" | sed -n 's/^DisplayVersion *REG_SZ *//p'; }

prefix_files >"$work/files-before"
status="$(status_of "$old_setup" /S)"
[ "$status" -eq 0 ] || fail "the older installer failed: exit status $status"
for file in "${extra[@]}"; do
    [ -f "$machine_folder/$file" ] || fail "the older installer did not install $file"
done
echo "installed: $(installed_version), with ${extra[*]}"

status="$(status_of "$setup" /S)"
echo "setup $version /S over $old_version: exit status $status"
[ "$status" -eq 0 ] || fail "the upgrade failed"
[ "$(installed_version)" = "$version" ] || fail "Apps & Features gives $(installed_version)"
(cd "$machine_folder" && find . -type f | LC_ALL=C sort) >"$work/installed"
{ (cd "$folder" && find . -type f) && echo ./uninstall.exe; } | LC_ALL=C sort >"$work/shipped"
diff "$work/shipped" "$work/installed" ||
    fail "after the upgrade the folder is not what $version ships (above: < missing, > left over)"
echo "after the upgrade: exactly the files of $version"

# The older installer over the newer version: silently, refused, nothing changed.
snapshot >"$work/newer-before"
status="$(status_of "$old_setup" /S)"
echo "setup $old_version /S over $version: exit status $status"
[ "$status" -eq 3 ] || fail "the older installer, silent, gave $status, not 3"
diff "$work/newer-before" <(snapshot) || fail "the refused older installer changed the prefix (above)"

# The older installer, started with its pages, gone through them to the directory page, whose
# Installieren asks whether to replace the newer version: sets runner (its process) and box
# (the question, with the focus).
ask_older() {
    wine "$old_setup" >/dev/null 2>&1 &
    runner=$!
    local installer
    installer="$(window 'Installation von Tolvaren')"
    press_through "$installer" 4
    box="$(box_over "$installer")"
    xdotool windowfocus --sync "$box" 2>/dev/null || true
}

# Interactively: through the pages to the directory page, whose Installieren asks; Nein (the
# default) ends the installer with the same status, nothing changed.
ask_older
import -window "$box" "$work/older-asks.png"
echo "screenshot $work/older-asks.png"
xdotool key --window "$box" Return
status=0
wait "$runner" || status=$?
wineserver -w
echo "setup $old_version over $version, Nein: exit status $status"
[ "$status" -eq 3 ] || fail "the older installer, declined, gave $status, not 3"
diff "$work/newer-before" <(snapshot) || fail "the declined older installer changed the prefix (above)"

# Ja replaces the newer version, as cleanly: the older version's files, exactly, and its entry.
ask_older
xdotool key --window "$box" shift+Tab Return
for _ in $(seq 300); do
    [ "$(installed_version)" = "$old_version" ] && break
    sleep 0.1
done
sleep 2
wineserver -k 2>/dev/null || true
wait "$runner" 2>/dev/null || true
[ "$(installed_version)" = "$old_version" ] ||
    fail "Ja did not install $old_version: Apps & Features gives $(installed_version)"
(cd "$machine_folder" && find . -type f | LC_ALL=C sort) >"$work/installed"
{ (cd "$work/old-folder" && find . -type f) && echo ./uninstall.exe; } | LC_ALL=C sort >"$work/shipped"
diff "$work/shipped" "$work/installed" ||
    fail "after Ja the folder is not what $old_version ships (above: < missing, > left over)"
echo "setup $old_version over $version, Ja: exactly the files of $old_version"

status="$(status_of "$machine_folder/uninstall.exe" /S)"
sleep 3 # the copy it started in the temporary folder has run by now
wineserver -w
diff "$work/files-before" <(prefix_files) || fail "the uninstaller left files behind (above)"
[ ! -e "$machine_folder" ] || fail "the uninstaller left $machine_folder"
grep -i 'tolvaren' <(registry) && fail "the registry still names Tolvaren (above)"
echo "upgrade: passed"
