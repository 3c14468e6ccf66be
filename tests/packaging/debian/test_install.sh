#!/usr/bin/env bash
# The package as a user gets it: installed with apt (its recommendations too), the installed
# /usr/bin/tolvaren started on a private X server with a desktop session's environment, its
# main window looked at (mapped, title, the class its menu entry names, its icon, the frame
# it asks for), ended the way a user can right after start (Enter presses the focused
# Beenden); with TOUR, the installed program is then checked natively on Wayland, which the
# recommended qt6-wayland brings (wayland_check.sh); and the package removed again.
# Afterwards nothing of it may be left, and the machine must be as it was: the installed
# packages are compared before and after, and exactly those the install added are purged.
# Needs root (or sudo without a password) and Debian's archive for the recommendations.
# Usage: test_install.sh DEB_DIR [TOUR WAYLAND_OUTPUT_FOLDER]
set -euo pipefail
dir="$1"
tour="${2:-}"
wayland_out="${3:-}"
here="$(cd "$(dirname "$0")" && pwd)"
debs=("$dir"/tolvaren_*_*.deb)
[ -f "${debs[0]}" ] || { echo "no .deb in $dir: run scripts/deb.sh" >&2; exit 1; }
deb="$(realpath "${debs[0]}")"

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo -n)
fi
apt_get() {
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get -y -q -o Dpkg::Use-Pty=0 -o DPkg::Lock::Timeout=600 "$@" </dev/null
}
packages() {
    dpkg-query -W -f='${binary:Package} ${Version} ${db:Status-Abbrev}\n' | sort
}
# Every trace of the program outside the package's own files: names anywhere in the system's
# folders, and mentions in the caches the install triggers rebuild.
traces() {
    find /usr /etc /var/lib /opt -xdev -iname '*tolvaren*' 2>/dev/null | sort
    grep -l -s tolvaren /usr/share/applications/*.cache /usr/share/icons/hicolor/*.cache || true
}
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
now() { date +%s.%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f s", b - a }'; }

if dpkg-query -W -f='${db:Status-Abbrev}' tolvaren 2>/dev/null | grep -q '^.i'; then
    fail "tolvaren is installed already; this test would remove it"
fi

work="$(mktemp -d)"
added=()
xvfb=""
program=""
cleanup() {
    [ -n "$program" ] && kill "$program" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    wait 2>/dev/null
    if [ ${#added[@]} -gt 0 ] && dpkg-query -W tolvaren >/dev/null 2>&1; then
        apt_get purge "${added[@]}" >/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

archives() { find /var/cache/apt/archives -maxdepth 1 -name '*.deb' | sort; }
before="$(packages)"
traces_before="$(traces)"
archives_before="$(archives)"

start="$(now)"
apt_get -o APT::Install-Recommends=true install "$deb" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; fail "apt-get install"; }
installed="$(now)"
mapfile -t added < <(comm -13 <(cut -d' ' -f1 <<<"$before") <(packages | cut -d' ' -f1))
echo "installed in $(seconds "$start" "$installed"); added: ${added[*]}"
changed="$(comm -23 <(echo "$before") <(packages))"
[ -z "$changed" ] || fail "the install changed packages that were there before: $changed"
for package in tolvaren qt6-wayland; do
    dpkg-query -W -f='${db:Status-Abbrev}' "$package" | grep -q '^ii' ||
        fail "$package is not installed"
done
mapfile -t files < <(dpkg-query -L tolvaren)
for file in /usr/bin/tolvaren /usr/share/applications/tolvaren.desktop \
    /usr/share/icons/hicolor/32x32/apps/tolvaren.png \
    /usr/share/icons/hicolor/scalable/apps/tolvaren.svg \
    /usr/share/metainfo/org.example.tolvaren.metainfo.xml \
    /usr/share/man/man1/tolvaren.1.gz /usr/share/man/de/man1/tolvaren.1.gz \
    /usr/share/doc/tolvaren/copyright /usr/share/doc/tolvaren/changelog.Debian.gz; do
    printf '%s\n' "${files[@]}" | grep -qxF "$file" || fail "not in the package: $file"
    [ -f "$file" ] || fail "not installed: $file"
done

# A private X server on a free display, no TCP; -displayfd says which display once it is up.
mkfifo "$work/display"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
read -r -t 20 number <"$work/display" || { cat "$work/xvfb.log"; fail "Xvfb did not start"; }
export DISPLAY=":$number"

# The environment a desktop session gives a program it starts, and nothing of the test's: no
# session bus, as on an X session without one, where the D-Bus library would start a bus
# through dbus-launch, which records its address in the home folder.
mkdir -m 700 "$work/home" "$work/runtime" "$work/bin"
# A stand-in for dbus-launch (package dbus-x11) on PATH: it records the call and leaves the
# address file the real one writes, without starting a bus. The library runs the real one
# from /usr/bin first, where that is installed.
cat >"$work/bin/dbus-launch" <<EOF
#!/bin/sh
echo "\$*" >>"$work/dbus-launch.calls"
mkdir -p "\$HOME/.dbus/session-bus" &&
    echo DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent >"\$HOME/.dbus/session-bus/\$2-\${DISPLAY#:}"
exit 1
EOF
chmod 755 "$work/bin/dbus-launch"
# launch WITH_DBUS_LAUNCH: starts the installed program as a desktop would, with dbus-launch
# (yes) or without it (no); sets program and window.
launch() {
    local launched path=/usr/bin:/bin hide=()
    launched="$(now)"
    if [ "$1" = yes ]; then
        path="$work/bin:$path"
        echo "with dbus-launch: $(command -v /usr/bin/dbus-launch || echo "$work/bin/dbus-launch")"
    elif [ -e /usr/bin/dbus-launch ]; then
        # Installed: hidden in a private mount namespace.
        hide=(unshare --mount --propagation private sh -c
            'mount --bind /dev/null /usr/bin/dbus-launch && exec "$@"' sh)
        echo "without dbus-launch: /usr/bin/dbus-launch hidden"
    else
        echo "without dbus-launch: none installed"
    fi
    env -i HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" PATH="$path" LANG=C.UTF-8 \
        DISPLAY="$DISPLAY" "${hide[@]}" /usr/bin/tolvaren >"$work/program.log" 2>&1 &
    program=$!
    window="$(find_window '^Tolvaren$')" || fail "no main window mapped within 20 s"
    echo "main window $window mapped $(seconds "$launched" "$(now)") after start"
}
# find_window TITLE_PATTERN: the one mapped window of that title, waiting up to 20 s. Asked
# afresh each time: a window that goes away during a search fails that search.
find_window() {
    local found
    for _ in $(seq 200); do
        found="$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)" || true
        [ -n "$found" ] && { echo "$found"; return 0; }
        sleep 0.1
    done
    cat "$work/program.log" >&2
    return 1
}
# await_exit WHAT: the program must end by itself within 10 s, with status 0.
await_exit() {
    local status=0
    for _ in $(seq 100); do
        kill -0 "$program" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$program" 2>/dev/null && fail "$1 did not end the program"
    wait "$program" || status=$?
    program=""
    [ "$status" -eq 0 ] || { cat "$work/program.log"; fail "the program exited with $status"; }
    echo "$1 ended the program (exit 0)"
}
# No files of its own: nothing in its home (settings, caches, history, a session bus's
# address), and no bus started. Fontconfig's own cache is every program's: a user who cannot
# bring the system's up to date (a font folder changed after it was made, as on a freshly
# set-up Debian) gets one in the home.
nothing_of_its_own() {
    local left
    left="$(find "$work/home" -mindepth 1 -not -path "$work/home/.cache" \
        -not -path "$work/home/.cache/fontconfig" -not -path "$work/home/.cache/fontconfig/*")"
    [ -z "$left" ] || fail "the program left files of its own: $left"
    [ ! -e "$work/dbus-launch.calls" ] ||
        fail "the program had dbus-launch start a session bus: $(cat "$work/dbus-launch.calls")"
}
# motif_hints WINDOW: prints the frame's functions and decorations asked of the window manager.
motif_hints() {
    local hints
    hints="$(xprop -id "$1" _MOTIF_WM_HINTS)"
    echo "$hints" >&2
    sed 's/.*= *//; s/,//g' <<<"$hints" | awk '{ print $2, $3 }'
}
# The bits of the frame: functions minimise 8, maximise 16, close 32; decorations menu 16,
# minimise 32, maximise 64.

launch no
xwininfo -id "$window" | grep -q 'Map State: IsViewable' || fail "the main window is not viewable"
class="$(xprop -id "$window" WM_CLASS)"
wmclass="$(sed -n 's/^StartupWMClass=//p' /usr/share/applications/tolvaren.desktop)"
echo "$class"
grep -q "= \"$wmclass\"," <<<"$class" || fail "WM_CLASS is not the menu entry's $wmclass"
# _NET_WM_ICON: width, height, then one ARGB value a pixel.
icon="$(xprop -id "$window" -notype 32c _NET_WM_ICON | sed 's/^[^=]*= //' | tr -d ' ')"
awk -F, '{
    if ($1 != 32 || $2 != 32 || NF < 2 + 32 * 32) { print "icon: " $1 " x " $2 ", " NF " values"; exit 1 }
    for (i = 4; i <= 2 + 32 * 32; i++) if ($i != $3) colours++
    if (!colours) { print "icon: one colour only"; exit 1 }
    printf "icon: 32 x 32, %d of 1024 pixels unlike the first\n", colours
}' <<<"$icon" || fail "the window's icon is not the program's 32 x 32 icon"
read -r functions decorations < <(motif_hints "$window")
if ((functions & 0x18 || !(functions & 0x20) || decorations & 0x60)); then
    fail "the main window's frame has other buttons than its close box"
fi

# Right after start the focus is on Beenden: Enter presses it and ends the program.
xdotool windowfocus --sync "$window" key Return
await_exit "Enter right after start"
nothing_of_its_own

# Once more, through the file dialog into the editor, on an untagged file: opening it gives
# the file its default tag; Esc closes the editor, Alt+B (Beenden) the program.
mkdir "$work/music"
sample="$work/music/05 - Probe.mp3"
head -c 1000 /dev/zero | tr '\0' '\377' >"$sample"
launch yes
xdotool windowfocus --sync "$window" key alt+m
dialog="$(find_window '^Öffnen$')" || fail "Alt+M showed no file dialog"
xdotool windowfocus --sync "$dialog" type --delay 5 "$sample"
xdotool key Return
editor="$(find_window '^MP3 TAG-Editor$')" || fail "no editor after choosing $sample"
read -r functions decorations < <(motif_hints "$editor")
if ((functions & 0x38 || decorations & 0x70)); then
    fail "the editor's frame has a control box or buttons"
fi
[ "$(stat -c %s "$sample")" -eq 1128 ] || fail "the editor did not give the file its tag"
tail -c 128 "$sample" | head -c 13 | grep -qx 'TAG05 - Probe' ||
    fail "the tag is not the default one: $(tail -c 128 "$sample" | head -c 33 | od -c)"
echo "editor shown on the untagged file, which got its default tag"
xdotool windowfocus --sync "$editor" key Escape
for _ in $(seq 100); do
    xdotool search --onlyvisible --name '^MP3 TAG-Editor$' >/dev/null || break
    sleep 0.1
done
xdotool search --onlyvisible --name '^MP3 TAG-Editor$' >/dev/null && fail "Esc left the editor open"
xdotool windowfocus --sync "$window" key alt+b
await_exit "Beenden (Alt+B)"
nothing_of_its_own
left="$(find "$work/music" -mindepth 1 ! -path "$sample")"
[ -z "$left" ] || fail "the program left files of its own beside the file: $left"
kill "$xvfb" && wait "$xvfb" 2>/dev/null || true
xvfb=""

if [ -n "$tour" ]; then
    "$here/wayland_check.sh" /usr/bin/tolvaren "$tour" "$wayland_out"
fi

removing="$(now)"
apt_get purge "${added[@]}" >"$work/purge.log" 2>&1 || { cat "$work/purge.log"; fail "apt-get purge"; }
echo "purged ${added[*]} in $(seconds "$removing" "$(now)")"
added=()
# What apt downloaded for the recommendations goes too; its cache from before stays.
comm -13 <(echo "$archives_before") <(archives) | xargs -r "${sudo[@]}" rm -f
for file in "${files[@]}"; do
    if [ -e "$file" ] && [ ! -d "$file" ]; then
        fail "left behind: $file"
    fi
done
difference="$(diff <(echo "$before") <(packages))" ||
    fail "the installed packages differ from before: $difference"
traces_after="$(traces)"
[ "$traces_after" = "$traces_before" ] ||
    fail "traces left: $(diff <(echo "$traces_before") <(echo "$traces_after"))"
echo "the machine is as it was: same packages, nothing of tolvaren left"
