#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: natively, for Windows under Wine,
# again under AddressSanitizer and UBSan, and the Debian package. Prints each stage's name
# and time, and a summary at the end.
set -euo pipefail
source "$(dirname "$0")/common.sh"

summary=()
stage() {  # NAME COMMAND...
    local name="$1" start="$SECONDS"
    shift
    echo
    echo "=== $name ==="
    "$@"
    summary+=("$(printf '%-44s %5d s' "$name" $((SECONDS - start)))")
    echo "=== $name: $((SECONDS - start)) s ==="
}

native() {
    "$root/scripts/deps.sh" "${build_packages[@]}" "${bench_build_packages[@]}" \
        "${test_packages[@]}" "${peer_packages[@]}"
    configure_and_build "$root/build" -DTOLVAREN_WERROR=ON -DTOLVAREN_BUILD_BENCH=ON
    QT_QPA_PLATFORM=offscreen ctest --test-dir "$root/build" --output-on-failure -j "$jobs"
}

stage "native build and tests (benchmarks built too)" native
stage "Windows: core and widget tests under Wine" "$root/scripts/windows.sh"
stage "AddressSanitizer and UBSan" "$root/scripts/test-sanitize.sh"
stage "Debian package: lintian, fonts, install" "$root/scripts/test-deb.sh"

echo
echo "=== every stage passed ==="
printf '%s\n' "${summary[@]}"
