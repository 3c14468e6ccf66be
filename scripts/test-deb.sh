#!/usr/bin/env bash
# The Debian package's tests: builds the package (scripts/deb.sh, into build-deb/; its own
# tests run in that build), then runs its checks (tests/packaging/debian, the presets "deb"):
# lintian, the fonts and translation the windows use against its relations, installing,
# starting (on X11 and natively on Wayland) and removing it, its autopkgtest in a fresh Debian
# tree, and a second build, varied, for the same bytes. Their build is build-deb-tests/; the
# Wayland screenshots land in build-deb-tests/wayland/, the autopkgtest logs in autopkgtest/.
set -euo pipefail
source "$(dirname "$0")/common.sh"
"$root/scripts/deps.sh" "${build_packages[@]}" "${deb_packages[@]}" "${deb_test_packages[@]}"

"$root/scripts/deb.sh"
preset_build deb
preset_test deb
