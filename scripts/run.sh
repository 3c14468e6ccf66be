#!/usr/bin/env bash
# Installs what is missing, builds the program (in the preset "dev"'s folder) and starts it.
set -euo pipefail
source "$(dirname "$0")/common.sh"
"$root/scripts/deps.sh" "${build_packages[@]}"
preset_configure dev
(cd "$root" && cmake --build --preset dev -j "$jobs" --target tolvaren)
exec "$root/build/ui/tolvaren"
