#!/usr/bin/env bash
# The Debian package's tests: builds the package (scripts/deb.sh, into build-deb/), then runs
# lintian on it, checks the fonts and translation the windows use against its dependencies,
# and installs, starts (on X11 and natively on Wayland) and removes it (tests/packaging/).
# Their build is build-deb-tests/; the Wayland screenshots land in build-deb-tests/wayland/.
set -euo pipefail
source "$(dirname "$0")/common.sh"
"$root/scripts/deps.sh" "${build_packages[@]}" debhelper dpkg-dev lintian xvfb xdotool x11-utils weston

"$root/scripts/deb.sh"
dir="$root/build-deb-tests"
cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVAREN_DEB_DIR="$root/build-deb"
cmake --build "$dir" -j "$jobs" --target tolvaren-fontreport tolvaren-wayland-tour
ctest --test-dir "$dir" --output-on-failure -R '^deb\.'
