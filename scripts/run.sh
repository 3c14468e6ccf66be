#!/usr/bin/env bash
# Installs what is missing, builds (the preset "dev") and starts the program.
set -euo pipefail
source "$(dirname "$0")/common.sh"
"$root/scripts/deps.sh" "${build_packages[@]}" "${bench_build_packages[@]}"
preset_build dev
exec "$root/build/ui/tolvaren"
