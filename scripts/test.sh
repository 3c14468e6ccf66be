#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: natively, for Windows under Wine, on
# real FAT32, exFAT and NTFS media in a virtual machine, again under AddressSanitizer and
# UBSan, and the Debian package; and builds the benchmarks, so that they cannot rot.
# After the native build and tests, the other stages run side by side, each with its output
# in build-logs/<stage>.log, shown whole when the stage fails and otherwise, in order, at the
# end. The summary comes from CTest's record of each stage (its JUnit files): the tests run,
# and each test that did not run, with the reason it gave. A stage that cannot run here at all
# (exit status 77) is shown as skipped, with its reason.
set -euo pipefail
source "$(dirname "$0")/common.sh"
utf8_locale

logs="$root/build-logs"
rm -rf "$logs"
mkdir -p "$logs"

# Every stage's packages first, at once: apt and dpkg take a lock, so no stage may install
# while another runs.
"$root/scripts/deps.sh" "${build_packages[@]}" "${bench_build_packages[@]}" \
    "${test_packages[@]}" "${peer_packages[@]}" "${media_packages[@]}" "${deb_packages[@]}" \
    "${deb_test_packages[@]}" "${windows_packages[@]}" python3

# The stages, in the order of the summary: name, the JUnit files of its record, the command.
names=() records=() commands=()
add() {
    names+=("$1") records+=("$2") commands+=("$3")
}
add native "build/junit.xml" "preset_build dev && preset_test dev"
add windows "build-win/junit.xml" "'$root/scripts/windows.sh'"
add media "build/media/out/junit.xml" "'$root/scripts/test-media.sh' '$root/build'"
add sanitize "build-asan/junit.xml" "preset_build sanitize && preset_test sanitize"
add deb "build-deb-tests/junit.xml" "'$root/scripts/test-deb.sh'"
add bench "" "preset_build bench"

# The stages after the first share the machine: each gets half its cores for its builds and
# tests (the builds seldom overlap for long), and at least one.
parallel_jobs=$(((jobs + 1) / 2))
start_time=$SECONDS
pids=() statuses=() times=()
run() {  # INDEX JOBS: runs the stage into its log, its exit status and time into files
    local i="$1" started=$SECONDS status=0
    for record in ${records[$i]}; do rm -f "$root/$record"; done
    (export TOLVAREN_JOBS="$2" && jobs="$2" && eval "${commands[$i]}") \
        >"$logs/${names[$i]}.log" 2>&1 </dev/null || status=$?
    echo "$status $((SECONDS - started))" >"$logs/${names[$i]}.status"
}
failed=""
finish() {  # INDEX: shows a failed stage at once
    local i="$1" status
    read -r status _ <"$logs/${names[$i]}.status"
    if [ "$status" -ne 0 ] && [ "$status" -ne 77 ]; then
        echo "=== ${names[$i]}: failed (exit $status); its output ($logs/${names[$i]}.log): ==="
        cat "$logs/${names[$i]}.log"
        failed="$failed ${names[$i]}"
    fi
}

echo "=== native build and tests ==="
run 0 "$jobs"
finish 0
if [ -n "$failed" ]; then
    exit 1
fi
echo "=== native: $(cut -d' ' -f2 "$logs/native.status") s; now side by side: ${names[*]:1} ==="
for i in $(seq 1 $((${#names[@]} - 1))); do
    run "$i" "$parallel_jobs" &
    pids[i]=$!
done
for i in $(seq 1 $((${#names[@]} - 1))); do
    wait "${pids[i]}" || true
    finish "$i"
done

# The stages' output, in order, once all have ended; a failed one was shown as it ended.
for i in $(seq 1 $((${#names[@]} - 1))); do
    case " $failed " in
    *" ${names[$i]} "*) ;;
    *) echo && echo "=== ${names[$i]} ===" && cat "$logs/${names[$i]}.log" ;;
    esac
done

echo
echo "=== summary: $((SECONDS - start_time)) s ==="
summary_args=("$root")
for i in "${!names[@]}"; do
    summary_args+=("${names[$i]}" "$(cat "$logs/${names[$i]}.status")" ${records[$i]} --)
done
python3 "$root/scripts/summary.py" "${summary_args[@]}"
