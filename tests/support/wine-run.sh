#!/usr/bin/env bash
# Runs a Windows program built here under Wine: the build's emulator, through which CTest
# starts each Windows test (tests/CMakeLists.txt). Each run gets a copy of the prefix
# TEMPLATE, and so a wineserver of its own, and an X server of its own: tests run side by
# side share no focus, no windows and no server. The template is made by the build (without
# PROGRAM, this makes it and nothing else), or else by the first run while the others wait:
# set up as a Windows machine comes (wine-prefix.sh), with Qt's output sent to the test's own
# stdout (Wine passes no QT_ variable from Linux to a Windows program, and without a console
# Qt writes to the debugger's channel). With TOLVAREN_WINE_DPI, the copy's screen has that
# many dots per inch (LogPixels: 96 is 100 %, 144 150 %, 192 200 %).
# Usage: tests/support/wine-run.sh TEMPLATE [PROGRAM.exe [ARGS...]]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
template="$(mkdir -p "$(dirname "$1")" && cd "$(dirname "$1")" && pwd)/$(basename "$1")"
shift
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# What the template is made by: made anew when Wine or the way it is made changes.
made_by="$(wine --version) $(cat "$here/wine-prefix.sh" "$0" | md5sum)"
(
    flock 9
    if [ "$(cat "$template/made-by" 2>/dev/null)" != "$made_by" ]; then
        rm -rf "$template"
        export WINEPREFIX="$template.new" TMPDIR="$template.tmp"
        rm -rf "$WINEPREFIX" "$TMPDIR"
        mkdir -p "$TMPDIR"
        "$here/wine-prefix.sh"
        timeout 60 wine reg add 'HKCU\Environment' /v QT_FORCE_STDERR_LOGGING /d 1 /f \
            >/dev/null 2>&1
        timeout 60 wineserver -w || true
        echo "$made_by" >"$WINEPREFIX/made-by"
        mv "$WINEPREFIX" "$template"
        rm -rf "$TMPDIR"
    fi
) 9>"$template.lock"
if [ $# -eq 0 ]; then
    exit 0
fi

# Beside the template, on its file system: Wine's own DLLs, 630 MiB of them, are never
# written once the prefix is made, and are linked, not copied. Everything else (the
# registry, the user's folders) is the run's own copy. Wine's server folder goes under
# TMPDIR: in the run's folder too, removed with it.
work="$(mktemp -d "$template.run.XXXXXX")"
export WINEPREFIX="$work/prefix" TMPDIR="$work"
mkdir "$WINEPREFIX"
(cd "$template" && find . -mindepth 1 -maxdepth 1 ! -name wineserver ! -name made-by -print0 |
    xargs -0 cp -a -t "$WINEPREFIX" --link)
find "$WINEPREFIX" -type f ! -path '*/windows/system32/*' ! -path '*/windows/syswow64/*' \
    ! -path '*/windows/winsxs/*' -print0 | while IFS= read -r -d '' file; do
    cp -p --remove-destination "$template/${file#"$WINEPREFIX"/}" "$file"
done
cleanup() {
    wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
# On the X server from the first Wine process on (Wine's desktop starts with it), the
# screen's DPI set first where asked for; Wine's own processes end before the X server. A
# hung program is ended within CTest's limit of 300 s, so that its wineserver ends too.
run() {
    if [ -n "${TOLVAREN_WINE_DPI:-}" ]; then
        timeout 60 wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD \
            /d "$TOLVAREN_WINE_DPI" /f >/dev/null 2>&1
    fi
    local status=0
    timeout 280 wine "$@" || status=$?
    wineserver -k
    # Wine's own loader, seldom and under load, dies of SIGSEGV as a process ends, after the
    # program has ended; a crash of the program itself ends it with a Windows exception code
    # instead, never with a Linux signal. That one is run once more, and says so.
    if [ "$status" -eq $((128 + 11)) ] && [ -z "${TOLVAREN_WINE_RERUN:-}" ]; then
        echo "wine-run: Wine itself died of SIGSEGV; running the program once more"
        TOLVAREN_WINE_RERUN=1 run "$@"
        return
    fi
    return "$status"
}
export -f run
status=0
"$here/own-x.sh" bash -c 'run "$@"' wine-run "$@" || status=$?
exit "$status"
