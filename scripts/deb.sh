#!/usr/bin/env bash
# Builds the Debian package build-deb/tolvaren_<version>_<arch>.deb, its dependencies on
# the Qt 6 runtime found by dpkg-shlibdeps. Installs missing build packages first.
# Usage: scripts/deb.sh && apt install ./build-deb/tolvaren_*.deb
set -euo pipefail
source "$(dirname "$0")/common.sh"
"$root/scripts/deps.sh" "${build_packages[@]}" dpkg-dev file

dir="$root/build-deb"
rm -f "$dir"/tolvaren_*.deb
configure_and_build "$dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DTOLVAREN_BUILD_TESTS=OFF -DTOLVAREN_BUILD_BENCH=OFF
(cd "$dir" && cpack -G DEB)
ls "$dir"/tolvaren_*.deb
