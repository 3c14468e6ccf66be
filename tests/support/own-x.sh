#!/usr/bin/env bash
# Runs a command on an X server of its own: a private Xvfb on a display number the server
# picks itself (-displayfd, so that servers started side by side never race for one), no TCP.
# The server ends with the command; the command's exit status is this script's.
# Usage: tests/support/own-x.sh [-s WIDTHxHEIGHT] COMMAND [ARGS...]
set -euo pipefail
size=1024x768
if [ "${1:-}" = -s ]; then
    size="$2"
    shift 2
fi
fifo="$(mktemp -u "${TMPDIR:-/tmp}/own-x.XXXXXX")"
mkfifo -m 600 "$fifo"
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; rm -f "$fifo"' EXIT
display=""
read -r -t 30 display <"$fifo" || true
[ -n "$display" ] || { echo "own-x.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display"
unset XAUTHORITY WAYLAND_DISPLAY
status=0
"$@" || status=$?
exit "$status"
