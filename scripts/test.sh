#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: natively, for Windows under Wine, on
# real FAT32, exFAT and NTFS media in a virtual machine, again under AddressSanitizer and
# UBSan, and the Debian package. Prints each stage's name and time, and a summary at the end;
# a stage that cannot run here (exit status 77) shows there as skipped, with its reason.
set -euo pipefail
source "$(dirname "$0")/common.sh"

summary=()
stage() {  # NAME COMMAND...
    local name="$1" start="$SECONDS"
    shift
    echo
    echo "=== $name ==="
    local status=0 note=""
    "$@" || status=$?
    if [ "$status" -eq 77 ]; then
        note="  skipped (see above)"
    elif [ "$status" -ne 0 ]; then
        exit "$status"
    fi
    summary+=("$(printf '%-44s %5d s%s' "$name" $((SECONDS - start)) "$note")")
    echo "=== $name: $((SECONDS - start)) s$note ==="
}

# Chained: a function called by stage runs where `set -e` does not stop it.
native() {
    "$root/scripts/deps.sh" "${build_packages[@]}" "${bench_build_packages[@]}" \
        "${test_packages[@]}" "${peer_packages[@]}" &&
        configure_and_build "$root/build" -DTOLVAREN_WERROR=ON -DTOLVAREN_BUILD_BENCH=ON &&
        QT_QPA_PLATFORM=offscreen ctest --test-dir "$root/build" --output-on-failure -j "$jobs"
}

stage "native build and tests (benchmarks built too)" native
stage "Windows: core and widget tests under Wine" "$root/scripts/windows.sh"
stage "real media: FAT32, exFAT, NTFS under qemu" "$root/scripts/test-media.sh" "$root/build"
stage "AddressSanitizer and UBSan" "$root/scripts/test-sanitize.sh"
stage "Debian package: lintian, fonts, install" "$root/scripts/test-deb.sh"

echo
echo "=== every stage passed ==="
printf '%s\n' "${summary[@]}"
