#!/usr/bin/env bash
# Builds every libFuzzer target with clang (AddressSanitizer and UndefinedBehaviorSanitizer
# on), runs each for a bounded time from its seed corpus, and prints executions and findings
# per target. Exits non-zero when any target found something.
# Usage: scripts/fuzz.sh [SECONDS_PER_TARGET]    (default 60; targets run side by side)
# A finding is left in build-fuzz/findings/TARGET/; once the code is fixed, copy it into
# fuzz/corpus/TARGET/ so that the replay tests keep it as a regression case.
set -euo pipefail
source "$(dirname "$0")/common.sh"
seconds="${1:-60}"
build="$root/build-fuzz"

"$root/scripts/deps.sh" cmake make clang-14 libclang-rt-14-dev
cmake -S "$root/fuzz" -B "$build" -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build "$build" -j "$jobs"
# Every target fuzz/targets.cmake lists, as built.
targets=()
for program in "$build"/*_fuzzer; do
    targets+=("$(basename "$program" _fuzzer)")
done

for target in "${targets[@]}"; do
    # The seeds stay as they are in the tree; what the run adds goes to the build folder.
    rm -rf "$build/findings/$target" "$build/corpus/$target"
    mkdir -p "$build/findings/$target" "$build/corpus/$target"
    (
        cd "$build/findings/$target"
        "$build/${target}_fuzzer" "$build/corpus/$target" "$root/fuzz/corpus/$target" \
            -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
            -artifact_prefix="$build/findings/$target/" >"$build/$target.log" 2>&1 || true
    ) &
done
wait

status=0
printf '\n%-12s %14s %10s %9s\n' target executions exec/s findings
for target in "${targets[@]}"; do
    log="$build/$target.log"
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
    findings=$(find "$build/findings/$target" -type f \
        \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
    # A run that ended without its statistics crashed in a way that left no artifact.
    if [ -z "$executions" ] && [ "$findings" -eq 0 ]; then
        findings=1
    fi
    printf '%-12s %14s %10s %9s\n' "$target" "${executions:-?}" "${rate:-?}" "$findings"
    if [ "$findings" -ne 0 ]; then
        status=1
        echo "  see $log and $build/findings/$target/"
    fi
done
exit "$status"
