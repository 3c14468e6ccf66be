#!/usr/bin/env bash
# Runs a Windows program built here under Wine: the build's emulator, through which CTest
# starts each Windows test. With TOLVAREN_WINE_TEMPLATE set to a prepared Wine prefix
# (scripts/windows.sh), each run gets a copy of that prefix, and so a wineserver of its own,
# and an X server of its own: tests run side by side share no focus, no windows and no
# server. Without it, it is plain wine in the caller's prefix and display. With
# TOLVAREN_WINE_DPI as well, the copy's screen has that many dots per inch (LogPixels: 96 is
# 100 %, 144 150 %, 192 200 %).
# Usage: packaging/windows/wine-run.sh PROGRAM.exe [ARGS...]
set -euo pipefail
if [ -z "${TOLVAREN_WINE_TEMPLATE:-}" ]; then
    exec wine "$@"
fi
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/wine-run.XXXXXX")"
export WINEPREFIX="$work/prefix"
# Wine's own DLLs, 630 MiB of them, are never written once the prefix is made: linked, not
# copied. Everything else (the registry, the user's folders) is the run's own copy.
mkdir "$WINEPREFIX"
(cd "$TOLVAREN_WINE_TEMPLATE" && find . -mindepth 1 -maxdepth 1 ! -name wineserver -print0 |
    xargs -0 cp -a -t "$WINEPREFIX" --link)
find "$WINEPREFIX" -type f ! -path '*/windows/system32/*' ! -path '*/windows/syswow64/*' \
    ! -path '*/windows/winsxs/*' -print0 | while IFS= read -r -d '' file; do
    cp -p --remove-destination "$TOLVAREN_WINE_TEMPLATE/${file#"$WINEPREFIX"/}" "$file"
done
cleanup() {
    wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
# On the X server from the first Wine process on (Wine's desktop starts with it), the
# screen's DPI set first where asked for; Wine's own processes end before the X server.
run() {
    if [ -n "${TOLVAREN_WINE_DPI:-}" ]; then
        timeout 60 wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD \
            /d "$TOLVAREN_WINE_DPI" /f >/dev/null 2>&1
    fi
    local status=0
    wine "$@" || status=$?
    wineserver -k
    return "$status"
}
export -f run
status=0
"$here/own-x.sh" bash -c 'run "$@"' wine-run "$@" || status=$?
exit "$status"
