#!/usr/bin/env bash
# Makes the Wine prefix in WINEPREFIX as a Windows machine comes: set up, with Tahoma (the
# face the program's layout was drawn for, on every Windows) and Marlett (the glyphs of the
# title bar's buttons) in C:\windows\Fonts, from Debian's fonts-wine. Debian's Wine 8 leaves
# the faces of fonts-wine out of the fonts it offers programs (only the system's own faces
# show), so without this a program asking for Tahoma gets another face.
# Usage: WINEPREFIX=... tests/support/wine-prefix.sh
set -euo pipefail
# On a loaded machine, with other prefixes being made at the same time, wineboot has been
# seen to leave no prefix at all: it is checked, and tried again.
log="$WINEPREFIX.wineboot.log"
for attempt in 1 2 3; do
    timeout 180 wine wineboot --init >"$log" 2>&1 || true
    timeout 60 wineserver -w || true
    [ -f "$WINEPREFIX/drive_c/windows/system32/kernel32.dll" ] && break
    echo "wine-prefix.sh: no prefix in $WINEPREFIX after wineboot (attempt $attempt):" >&2
    cat "$log" >&2
done
if [ ! -f "$WINEPREFIX/drive_c/windows/system32/kernel32.dll" ]; then
    echo "wine-prefix.sh: could not make the Wine prefix $WINEPREFIX" >&2
    exit 1
fi
rm -f "$log"
fonts="$WINEPREFIX/drive_c/windows/Fonts"
mkdir -p "$fonts"
for face in tahoma.ttf tahomabd.ttf marlett.ttf; do
    cp "/usr/share/wine/fonts/$face" "$fonts/"
done
