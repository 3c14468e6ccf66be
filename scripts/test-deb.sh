#!/usr/bin/env bash
# The Debian package's tests: builds the package (scripts/deb.sh, into build-deb/; its own
# tests run in that build), then runs lintian on it, checks the fonts and translation the
# windows use against its relations, installs, starts (on X11 and natively on Wayland) and
# removes it, runs its autopkgtest in a fresh Debian tree, and builds it once more, varied,
# for the same bytes (tests/packaging/). Their build is build-deb-tests/; the Wayland
# screenshots land in build-deb-tests/wayland/, the autopkgtest logs in autopkgtest/.
set -euo pipefail
source "$(dirname "$0")/common.sh"
"$root/scripts/deps.sh" "${build_packages[@]}" debhelper dpkg-dev lintian xvfb xdotool x11-utils \
    weston autopkgtest mmdebstrap piuparts faketime diffoscope-minimal

"$root/scripts/deb.sh"
dir="$root/build-deb-tests"
cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVAREN_DEB_DIR="$root/build-deb"
cmake --build "$dir" -j "$jobs" --target tolvaren-fontreport tolvaren-wayland-tour
ctest --test-dir "$dir" --output-on-failure --no-tests=error -L '^deb$'
