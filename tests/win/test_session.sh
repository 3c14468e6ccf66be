#!/usr/bin/env bash
# The real tolvaren.exe under Wine, used with keys and clicks on the X server in DISPLAY (a
# private Xvfb, tests/support/own-x.sh): the main window, the file dialog (Windows' own, as
# Wine draws it) and the editor, each screenshot; a tag edited, saved and checked on the
# bytes; the homepage link handed to the system's URL handler and what reached it. With
# --write-protected, instead, a write-protected file: the message (screenshot), and the file
# left as it was; Wine run as root may write read-only files, so that takes an ordinary user
# (test_session_readonly.sh). The program runs in a Wine desktop of its own, so its windows
# have the frames Windows draws.
# Usage: tests/win/test_session.sh [--write-protected] PROGRAM_FOLDER SESSION_FOLDER
set -euo pipefail
write_protected=""
if [ "$1" = --write-protected ]; then
    write_protected=yes
    shift
    if [ "$(id -u)" -eq 0 ]; then
        echo "SKIP   : $(basename "$0") --write-protected: Wine run as root may write" \
            "read-only files"
        exit 77
    fi
fi
program="$(cd "$1" && pwd)"
session="$(mkdir -p "$2" && cd "$2" && pwd)"
support="$(cd "$(dirname "$0")/../support" && pwd)"
# Wine keeps its server's folder under TMPDIR, and leaves it there: in the session's folder.
export TMPDIR="$session/tmp"
mkdir -p "$TMPDIR"
export WINEPREFIX="$session/prefix" WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
shots="$session/screenshots"
files="$session/files"
rm -rf "$shots" "$files" "$session/opened.txt"
mkdir -p "$shots" "$files"

fail() {
    echo "wine session: $*" >&2
    exit 1
}
trap 'wineserver -k 2>/dev/null || true' EXIT

"$support/wine-prefix.sh"
# Wine hands a web address to the first Unix program named here: one that notes what it got.
cat >"$session/browser" <<'EOF'
#!/bin/sh
printf '%s\n' "$@" >>"$(dirname "$0")/opened.txt"
EOF
chmod +x "$session/browser"
wine reg add 'HKCU\Software\Wine\WineBrowser' /v Browsers /d "$session/browser" /f >/dev/null 2>&1
wineserver -w

# shellcheck source=../support/xwindow.sh
source "$support/xwindow.sh"
shot() {
    sleep 1  # drawn, and given the focus, by now
    import -window "$1" "$shots/$2.png"
    echo "screenshot $shots/$2.png"
}
# The 128 bytes at the end of a file, as text with every byte shown.
tail_tag() { tail -c 128 "$1" | od -An -c | tr -s ' ' | tr -d '\n'; }
# Bytes OFFSET (from the start of the tag) to OFFSET+LENGTH-1 of a file's tag.
tag_field() { tail -c 128 "$1" | cut -b "$(($2 + 1))-$(($2 + $3))"; }
choose() {
    xdotool key alt+m
    shot "$(window 'Open|Öffnen')" "$2"
    xdotool type --delay 20 "$(winepath -w "$1" 2>/dev/null)"
    xdotool key Return
}

# An untagged file (the editor gives it its tag), a tagged one, and a tagged one that is
# write-protected.
audio() { head -c 4000 /dev/zero | tr '\0' '\377'; }
tag() { printf 'TAG%-30s%-30s%-30s%-4s%-28s\0\x03\x11' "$1" "Band" "Platte" "1999" "Kommentar"; }
untagged="$files/01 Lied.mp3"
audio >"$untagged"
song="$files/02 Tanz.mp3"
{ audio && tag Tanz; } >"$song"
locked="$files/gesperrt.mp3"
{ audio && tag Alt; } >"$locked"
chmod a-w "$locked"
cp "$locked" "$session/gesperrt.orig"

wine explorer /desktop=Tolvaren,800x600 "$(winepath -w "$program/tolvaren.exe" 2>/dev/null)" \
    >"$session/wine.log" 2>&1 &
desktop_pid=$!
# Keys go to the Wine desktop, which passes them to its active window.
xdotool windowfocus --sync "$(window 'Tolvaren - Wine desktop')"

main="$(window Tolvaren)"
shot "$main" 1-main

# The untagged file, then the tagged one.
edit_files() {
    # Choose the untagged file: the editor opens on it with the tag it was just given. Esc
    # presses Abbrechen.
    choose "$untagged" 2-filedialog
    editor="$(window 'MP3 TAG-Editor')"
    shot "$editor" 3-editor-untagged
    [ "$(tag_field "$untagged" 0 3)" = TAG ] ||
        fail "the untagged file got no tag: $(tail_tag "$untagged")"
    [ "$(tag_field "$untagged" 3 30 | tr -d ' ')" = "01Lied" ] ||
        fail "title not from the file name: $(tail_tag "$untagged")"
    xdotool key Escape
    gone 'MP3 TAG-Editor'
    echo "untagged: given its tag on opening, title '01 Lied'"

    # The tagged file: the focus is in Interpret; type an artist, Enter presses OK, and the
    # bytes show it, the rest of the file as it was.
    cp "$song" "$session/song.orig"
    choose "$song" 4-filedialog-again
    editor="$(window 'MP3 TAG-Editor')"
    xdotool type --delay 20 "Tester"
    shot "$editor" 5-editor-edited
    xdotool key Return
    gone 'MP3 TAG-Editor'
    [ "$(tag_field "$song" 33 30)" = "Tester                        " ] ||
        fail "the artist did not reach the file: $(tail_tag "$song")"
    cmp -s -n 4033 "$song" "$session/song.orig" || fail "more than the artist changed"
    [ "$(stat -c %s "$song")" -eq 4128 ] || fail "the file is $(stat -c %s "$song") bytes, not 4128"
    echo "saved: artist 'Tester' at bytes 33-62 of the tag of '02 Tanz.mp3', nothing else changed"
}

# The write-protected file: a change, OK, the message, and the file as it was.
edit_write_protected() {
    choose "$locked" 6-filedialog-locked
    window 'MP3 TAG-Editor' >/dev/null
    xdotool type --delay 20 "Neu"
    xdotool key Return
    message="$(window 'MP3-TAG speichern')"
    shot "$message" 7-write-protected
    xdotool key Return
    gone 'MP3 TAG-Editor'
    cmp -s "$locked" "$session/gesperrt.orig" || fail "the write-protected file changed"
    echo "write-protected: message shown, file unchanged"
}

homepage_link() {
    # The homepage link: a click on it, and the address that reached the URL handler.
    # Where the window is on the screen, its frame included, and so where its client area
    # (297 x 137 pixels) begins; the label is at 8, 108 in it, 118 x 15 pixels.
    geometry="$(xwininfo -id "$main")"
    x="$(awk '/Absolute upper-left X/ { print $NF }' <<<"$geometry")"
    y="$(awk '/Absolute upper-left Y/ { print $NF }' <<<"$geometry")"
    width="$(awk '/Width:/ { print $NF }' <<<"$geometry")"
    height="$(awk '/Height:/ { print $NF }' <<<"$geometry")"
    border=$(((width - 297) / 2))
    caption=$((height - 137 - border))
    xdotool mousemove $((x + border + 40)) $((y + caption + 115)) click 1
    for _ in $(seq 300); do
        [ -s "$session/opened.txt" ] && break
        sleep 0.1
    done
    [ -s "$session/opened.txt" ] || fail "nothing reached the URL handler"
    echo "URL handler received: $(cat "$session/opened.txt")"
    grep -qx 'https://tolvaren.example.org/' "$session/opened.txt" ||
        fail "the URL handler got '$(cat "$session/opened.txt")'"
}

if [ -n "$write_protected" ]; then
    edit_write_protected
else
    edit_files
    homepage_link
fi

# Beenden ends the program, and with it the desktop it ran in.
xdotool mousemove 400 300
xdotool key alt+b
for _ in $(seq 300); do
    kill -0 "$desktop_pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$desktop_pid" 2>/dev/null; then
    fail "the program did not end on Beenden"
fi
echo "wine session${write_protected:+, write-protected file}: passed"
