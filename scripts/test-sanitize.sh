#!/usr/bin/env bash
# Builds the program and every test with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan and runs them all there (the presets "sanitize"). Any report fails the test that
# caused it: undefined behaviour aborts, and a leak fails the test at its exit.
set -euo pipefail
source "$(dirname "$0")/common.sh"
"$root/scripts/deps.sh" "${build_packages[@]}" "${test_packages[@]}"
preset_build sanitize
preset_test sanitize
