#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
set -euo pipefail
source "$(dirname "$0")/common.sh"
"$root/scripts/deps.sh" "${build_packages[@]}" "${bench_build_packages[@]}"
configure_and_build "$root/build" -DTOLVAREN_WERROR=ON -DTOLVAREN_BUILD_BENCH=ON
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$root/build" --output-on-failure -j "$jobs"
"$root/scripts/windows.sh"  # the core and its tests built for Windows, run under Wine
"$root/scripts/test-sanitize.sh"  # every test again, built with AddressSanitizer and UBSan
"$root/scripts/test-deb.sh"  # the Debian package: lintian, its fonts, install, start, removal
