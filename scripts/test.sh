#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: natively, for Windows under Wine, on
# real FAT32, exFAT and NTFS media in a virtual machine, again under AddressSanitizer and
# UBSan, and the Debian package. Prints each stage's name and time, and a summary at the end:
# each stage's time and the cases it skipped, with the reason (a case that cannot run here,
# such as one that needs root, is skipped, not passed); a stage that cannot run here at all
# (exit status 77) shows there as skipped, with its reason.
set -euo pipefail
source "$(dirname "$0")/common.sh"

logs="$root/build-logs"
mkdir -p "$logs"
summary=()
skips=()
stages=0
stage() {  # NAME BUILD_DIR COMMAND...
    local name="$1" dir="$2" start="$SECONDS" log skipped failing count=0 status=0 note=""
    shift 2
    stages=$((stages + 1))
    log="$logs/stage-$stages.log"
    rm -f "$dir/Testing/Temporary/LastTest.log"
    echo
    echo "=== $name ==="
    "$@" 2>&1 | tee "$log" || status=$?
    if [ "$status" -eq 77 ]; then
        note=", the stage skipped (see above)"
    elif [ "$status" -ne 0 ]; then
        exit "$status"
    fi
    # Skipped cases, and checks known to fail where they ran (QtTest's XFAIL): in the output
    # of the tests (CTest keeps it all) and of the stage itself.
    skipped="$(cat "$dir/Testing/Temporary/LastTest.log" "$log" 2>/dev/null | tr -d '\r' |
        grep -E '^(SKIP   |XFAIL  ): ' | sort -u || true)"
    [ -n "$skipped" ] && count="$(grep -c '^SKIP' <<<"$skipped" || true)"
    failing="$(grep -c '^XFAIL' <<<"$skipped" || true)"
    [ "$failing" -gt 0 ] && note="$note, $failing known to fail (XFAIL)"
    summary+=("$(printf '%-44s %5d s  %3d skipped%s' "$name" $((SECONDS - start)) "$count" "$note")")
    [ -n "$skipped" ] && skips+=("$name:" "$(sed 's/^/  /' <<<"$skipped")")
    echo "=== $name: $((SECONDS - start)) s, $count cases skipped$note ==="
}

# Chained: a function called by stage runs where `set -e` does not stop it.
native() {
    "$root/scripts/deps.sh" "${build_packages[@]}" "${bench_build_packages[@]}" \
        "${test_packages[@]}" "${peer_packages[@]}" &&
        preset_build dev &&
        preset_test dev
}

stage "native build and tests (benchmarks built too)" "$root/build" native
stage "Windows: core and widget tests under Wine" "$root/build-win" "$root/scripts/windows.sh"
stage "real media: FAT32, exFAT, NTFS under qemu" "$root/build/media" \
    "$root/scripts/test-media.sh" "$root/build"
stage "AddressSanitizer and UBSan" "$root/build-asan" "$root/scripts/test-sanitize.sh"
stage "Debian package: lintian, fonts, install" "$root/build-deb-tests" "$root/scripts/test-deb.sh"

echo
echo "=== every stage passed ==="
printf '%s\n' "${summary[@]}"
if [ ${#skips[@]} -gt 0 ]; then
    echo
    echo "Skipped, as this machine or user cannot run them, and known to fail here (XFAIL):"
    printf '%s\n' "${skips[@]}"
fi
