#!/usr/bin/env bash
# The program native on Wayland, on a private headless Weston (pixman renderer, so that it
# draws; --debug, so that weston-screenshooter may take screenshots):
# 1. PROGRAM as a Wayland desktop session starts it: it must come up through Qt's Wayland
#    plugin, not XWayland, as one fixed-size toplevel titled "Tolvaren" whose app id is the
#    name of its desktop entry (so the desktop finds its icon and menu entry).
# 2. TOUR (tolvaren-wayland-tour) goes through both windows, the file dialog, the link and the
#    modal editor, with a screenshot at each step, into OUTPUT_FOLDER.
# Every process it starts is ended by its id; each step has a time limit.
# Usage: wayland_check.sh PROGRAM TOUR OUTPUT_FOLDER
set -euo pipefail
program_file="$1"
tour="$2"
out="$3"
desktop_entry="$(cd "$(dirname "$0")/../../.." && pwd)/resources/tolvaren.desktop"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
for tool in weston weston-screenshooter; do
    command -v "$tool" >/dev/null || fail "$tool is missing (Debian package weston)"
done

runtime="$(mktemp -d)"  # mode 700, as a session's XDG_RUNTIME_DIR
weston=""
program=""
cleanup() {
    [ -n "$program" ] && kill "$program" 2>/dev/null
    [ -n "$weston" ] && kill "$weston" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$runtime"
}
trap cleanup EXIT
mkdir -p "$out"
rm -f "$out"/*.png

socket=tolvaren-wayland
XDG_RUNTIME_DIR="$runtime" weston --backend=headless-backend.so --use-pixman --debug \
    --socket="$socket" --width=1024 --height=768 --idle-time=0 --no-config \
    --log="$out/weston.log" &
weston=$!
for _ in $(seq 100); do
    [ -S "$runtime/$socket" ] && break
    kill -0 "$weston" 2>/dev/null || break
    sleep 0.1
done
[ -S "$runtime/$socket" ] || { cat "$out/weston.log"; fail "weston did not start"; }
sleep 0.5  # the desktop shell's panel and background come up

# What a Wayland session gives the programs it starts, and nothing of the test's.
session=(env -i HOME="$runtime" XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket"
    XDG_SESSION_TYPE=wayland PATH=/usr/bin:/bin LANG=C.UTF-8)

# 1. The program itself. WAYLAND_DEBUG only logs the requests it makes.
"${session[@]}" WAYLAND_DEBUG=1 "$program_file" >"$out/program.log" 2>&1 &
program=$!
for _ in $(seq 100); do
    grep -q 'xdg_toplevel@[0-9]*\.set_app_id' "$out/program.log" && break
    kill -0 "$program" 2>/dev/null || break
    sleep 0.1
done
sleep 1  # drawn and shown
(cd "$out" && WAYLAND_DISPLAY="$socket" XDG_RUNTIME_DIR="$runtime" timeout 10 weston-screenshooter) &&
    mv "$out"/wayland-screenshot*.png "$out/0-program.png" ||
    fail "no screenshot of the program"
kill -0 "$program" 2>/dev/null || { cat "$out/program.log"; fail "the program ended on Wayland"; }
kill "$program"
wait "$program" 2>/dev/null || true
program=""

requests="$(grep -o 'xdg_toplevel@[0-9]*\.[a-z_]*(.*)' "$out/program.log")" ||
    fail "no xdg_toplevel: the program did not come up through Qt's Wayland plugin"
echo "$requests" | sort -u
expected_id="$(basename "$desktop_entry" .desktop)"
grep -qxE "xdg_toplevel@[0-9]+\.set_app_id\(\"$expected_id\"\)" <<<"$requests" ||
    fail "app id is not $expected_id, the desktop entry's name"
grep -qxE 'xdg_toplevel@[0-9]+\.set_title\("Tolvaren"\)' <<<"$requests" || fail "title"
[ "$(grep -c '\.get_toplevel(' "$out/program.log")" -eq 1 ] || fail "more than one toplevel"
min="$(sed -n 's/.*set_min_size(\(.*\))/\1/p' <<<"$requests" | tail -n 1)"
max="$(sed -n 's/.*set_max_size(\(.*\))/\1/p' <<<"$requests" | tail -n 1)"
[ -n "$min" ] && [ "$min" = "$max" ] || fail "the main window is not of fixed size ($min / $max)"
echo "ok   native Wayland toplevel, app id $expected_id, fixed size $min"

# 2. Through the windows. Qt 6.4's text input dereferences the seat, and a headless Weston has
# none (a desktop always has one): the compose input method keeps Qt off that path here.
"${session[@]}" QT_IM_MODULE=compose timeout 60 "$tour" "$out" 2>"$out/tour.log" ||
    { cat "$out/tour.log"; fail "the tour through the windows"; }
echo "screenshots in $out"
