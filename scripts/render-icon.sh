#!/usr/bin/env bash
# Renders resources/tolvaren.ico, the Windows program's icon, from resources/icon.svg: each
# size Windows asks for (16 to 64 pixels for lists, the taskbar and title bars at 100 % to
# 200 %, 256 for Explorer's large views) drawn from the vector image itself, never scaled from
# another size; the small ones as 32-bit bitmaps, the 256 one as PNG, as Windows expects it.
# The .ico is committed, so that a build needs neither renderer; with --check it is rendered
# into a scratch folder and compared with the committed one, byte for byte.
# Usage: scripts/render-icon.sh [--check]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh" librsvg2-bin icoutils
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
small=()
for size in 16 20 24 32 40 48 64 256; do
    rsvg-convert --width "$size" --height "$size" --output "$scratch/$size.png" \
        "$root/resources/icon.svg"
    [ "$size" -lt 256 ] && small+=("$scratch/$size.png")
done
icotool --create --output "$scratch/tolvaren.ico" "${small[@]}" --raw "$scratch/256.png"
if [ "${1:-}" = --check ]; then
    if ! cmp "$scratch/tolvaren.ico" "$root/resources/tolvaren.ico"; then
        echo "resources/tolvaren.ico is not what resources/icon.svg renders to:" \
            "run scripts/render-icon.sh" >&2
        exit 1
    fi
    echo "resources/tolvaren.ico is icon.svg rendered at 16 to 256 pixels"
else
    cp "$scratch/tolvaren.ico" "$root/resources/tolvaren.ico"
    icotool --list "$root/resources/tolvaren.ico"
fi
