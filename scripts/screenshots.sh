#!/usr/bin/env bash
# Renders both windows to PNG files without a desktop: frmMain.png and frmTagEdit.png.
# Usage: scripts/screenshots.sh [OUTPUT_FOLDER]   (default: build/screenshots)
set -euo pipefail
source "$(dirname "$0")/common.sh"
out="${1:-$root/build/screenshots}"
"$root/scripts/deps.sh" "${build_packages[@]}"
preset_configure dev
(cd "$root" && cmake --build --preset dev -j "$jobs" --target tolvaren-shots)
QT_QPA_PLATFORM=offscreen "$root/build/ui/tolvaren-shots" "$out"
