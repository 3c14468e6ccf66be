#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: natively, for Windows under Wine, on
# real FAT32, exFAT and NTFS media in a virtual machine, again under AddressSanitizer and
# UBSan, and the Debian package; and builds the benchmarks, so that they cannot rot.
# After the native build and tests, the other stages run side by side, each with its output
# in build-logs/<stage>.log, shown whole when the stage fails and otherwise, in order, at the
# end. The summary comes from CTest's record of each stage (its JUnit files, scripts/summary.py):
# the tests run, and each test that did not run, with the reason it gave. A stage that cannot
# run here at all (exit status 77) is shown as skipped, with its reason.
set -euo pipefail
source "$(dirname "$0")/common.sh"

logs="$root/build-logs"
rm -rf "$logs"
mkdir -p "$logs"

# Every stage's packages first, at once: apt and dpkg take a lock, so no stage may install
# while another runs.
"$root/scripts/deps.sh" "${build_packages[@]}" "${bench_build_packages[@]}" \
    "${test_packages[@]}" "${peer_packages[@]}" "${media_packages[@]}" "${deb_packages[@]}" \
    "${deb_test_packages[@]}" "${windows_packages[@]}" python3

# The stages in the order of the summary, each a function, with the JUnit file CTest writes
# for it (relative to the tree). The media stage uses the native build.
stages=(native windows media sanitize deb bench)
declare -A records=(
    [native]=build/junit.xml [windows]=build-win/junit.xml [media]=build/media/out/junit.xml
    [sanitize]=build-asan/junit.xml [deb]=build-deb-tests/junit.xml [bench]=""
)
stage_native() { preset_build dev && preset_test dev; }
stage_windows() { "$root/scripts/windows.sh"; }
stage_media() { "$root/scripts/test-media.sh" "$root/build"; }
stage_sanitize() { preset_build sanitize && preset_test sanitize; }
stage_deb() { "$root/scripts/test-deb.sh"; }
stage_bench() { preset_build bench; }

# run STAGE JOBS: the stage, its output into its log, its exit status and time into
# build-logs/STAGE.status.
run() {
    local name="$1" started=$SECONDS status=0
    [ -z "${records[$name]}" ] || rm -f "${root:?}/${records[$name]}"
    (export TOLVAREN_JOBS="$2" && jobs="$2" && "stage_$name") >"$logs/$name.log" 2>&1 \
        </dev/null || status=$?
    echo "$status $((SECONDS - started))" >"$logs/$name.status"
    echo "=== $name: exit status $status after $((SECONDS - started)) s ==="
    if failed "$name"; then show "$name"; fi
}
failed() {  # STAGE: whether it failed (exit status neither 0 nor 77)
    local status
    read -r status _ <"$logs/$1.status"
    [ "$status" -ne 0 ] && [ "$status" -ne 77 ]
}
show() {  # STAGE: its output, whole
    echo
    echo "=== $1 ($logs/$1.log) ==="
    cat "$logs/$1.log"
    echo "=== end of $1 ==="
}

start=$SECONDS
run native "$jobs"
if failed native; then
    exit 1
fi
# The other stages share the machine. The Windows stage's tests are slow windows, one
# process each, and keep every core; the others' builds (which seldom overlap for long) and
# tests get half of them each, and at least one.
share=$(((jobs + 1) / 2))
pids=()
for name in "${stages[@]:1}"; do
    stage_jobs="$share"
    [ "$name" != windows ] || stage_jobs="$jobs"
    run "$name" "$stage_jobs" &
    pids+=($!)
done
for pid in "${pids[@]}"; do
    wait "$pid" || true
done
# A failed stage was shown as it ended; the others now, in order.
for name in "${stages[@]}"; do
    if ! failed "$name"; then show "$name"; fi
done

echo
echo "=== summary: $((SECONDS - start)) s in all ==="
summary=("$root")
for name in "${stages[@]}"; do
    summary+=("$name" "$(cat "$logs/$name.status")")
    [ -z "${records[$name]}" ] || summary+=("${records[$name]}")
    summary+=(--)
done
python3 "$root/scripts/summary.py" "${summary[@]}"
