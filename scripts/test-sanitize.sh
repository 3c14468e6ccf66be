#!/usr/bin/env bash
# Builds the program and every test with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan and runs them all there. Any report fails the test that caused it: undefined
# behaviour aborts, and a leak fails the test at its exit.
set -euo pipefail
source "$(dirname "$0")/common.sh"
"$root/scripts/deps.sh" "${build_packages[@]}" "${test_packages[@]}"
configure_and_build "$root/build-asan" -DTOLVAREN_SANITIZE=ON -DTOLVAREN_WERROR=ON
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs"
