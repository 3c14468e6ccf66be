#!/usr/bin/env bash
# tolvaren.exe's start-up under Wine against the minimal Qt program built the same way
# (build-win/bin, from scripts/windows.sh --build-only), with bench/benchstartup: from just
# before the launch until the window is mapped and first drawn, and peak memory. One Wine
# prefix and one wineserver, started before and kept running, serve both sides alike; Wine's
# server folder goes under TMPDIR.
# Prints figures only. Run on an X server of its own (scripts/bench.sh uses xvfb-run).
# Usage: bench/wine-startup.sh BENCHSTARTUP WINDOWS_BIN WORK_FOLDER [ROUNDS]
set -euo pipefail
benchstartup="$1"
bin="$(cd "$2" && pwd)"
work="$(mkdir -p "$3" && cd "$3" && pwd)"
rounds="${4:-15}"
export WINEPREFIX="$work/wineprefix" WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
trap 'wineserver -k 2>/dev/null || true' EXIT
# Set up as a Windows machine comes, with its Tahoma, as the program meets it there.
"$(dirname "$0")/../tests/support/wine-prefix.sh"
wineserver -p  # kept until the end, so that no launch pays for starting it
# Wine's own services (services.exe and the rest, by wineboot) and its desktop (explorer.exe,
# by the first program that loads user32) started once before the launches, as a Windows
# session runs them before any program: no launch starts them, so what a launch leaves
# running is its own.
wine wineboot >/dev/null 2>&1
wine rundll32.exe user32.dll,GetDesktopWindow >/dev/null 2>&1 || true
for program in tolvaren minimalqt; do
    printf '#!/bin/sh\nexec wine "%s/%s.exe"\n' "$bin" "$program" >"$work/wine-$program"
    chmod +x "$work/wine-$program"
done
"$benchstartup" "$rounds" "$work/wine-tolvaren" Tolvaren "$work/wine-minimalqt" Minimal |
    sed -E 's/^(start-up|peak|processor)/Wine: \1/'
