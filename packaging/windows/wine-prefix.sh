#!/usr/bin/env bash
# Makes the Wine prefix in WINEPREFIX as a Windows machine comes: set up, with Tahoma (the
# face the program's layout was drawn for, on every Windows) and Marlett (the glyphs of the
# title bar's buttons) in C:\windows\Fonts, from Debian's fonts-wine. Debian's Wine 8 leaves
# the faces of fonts-wine out of the fonts it offers programs (only the system's own faces
# show), so without this a program asking for Tahoma gets another face.
# Usage: WINEPREFIX=... packaging/windows/wine-prefix.sh
set -euo pipefail
timeout 120 wine wineboot --init >/dev/null 2>&1 || true
timeout 60 wineserver -w
fonts="$WINEPREFIX/drive_c/windows/Fonts"
mkdir -p "$fonts"
for face in tahoma.ttf tahomabd.ttf marlett.ttf; do
    cp "/usr/share/wine/fonts/$face" "$fonts/"
done
