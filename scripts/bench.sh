#!/usr/bin/env bash
# Builds the benchmarks into build-bench/ and prints every figure: the tag operations
# against the system-call floor, across file sizes and against TagLib; their instruction
# counts under callgrind; the start-up against a minimal Qt program under Xvfb (to the mapped
# window, to the first paint, peak memory, the instructions from exec to exit and where they
# go); and the editor's load against the same window built plainly. Each figure is a ratio
# of two things measured in this one run, interleaved, median of several repeats. Nothing is
# asserted: the figures are for reading.
#
# Usage: scripts/bench.sh [--files=N] [--file-mib=N] [Google Benchmark flags for bench_tag]
set -euo pipefail
source "$(dirname "$0")/common.sh"

"$root/scripts/deps.sh" "${build_packages[@]}" "${bench_build_packages[@]}" xvfb xauth valgrind

dir="$root/build-bench"
configure_and_build "$dir" -DTOLVAREN_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release \
    -DTOLVAREN_BUILD_TESTS=OFF
bin="$dir/bench"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
log="$work/figures.log"
# The benchmarks' sample files go here too, so that an interrupted run leaves nothing behind.
export TMPDIR="$work"

echo "== Tag read and write: floor, file size, peer =="
"$bin/bench_tag" "$@" | tee -a "$log"

echo
echo "== Instructions per operation (callgrind; the kernel's share is not counted) =="
count=2000
declare -A ir
for op in read read-floor write write-floor read-taglib write-taglib; do
    out="$work/callgrind.$op"
    if valgrind --tool=callgrind --callgrind-out-file="$out" --collect-atstart=no \
        '--toggle-collect=*MeasuredLoop*' "$bin/countpaths" "$op" "$count" 2>/dev/null; then
        ir[$op]="$(awk -v n="$count" '/^(summary|totals):/ { printf "%d", $2 / n; exit }' "$out")"
    fi
done
{
    printf '\n%-34s %7s %7s  %-6s %11s %11s\n' figure ratio goal "" numerator denominator
    row() {  # FIGURE NUMERATOR DENOMINATOR
        [ -n "${ir[$2]:-}" ] && [ -n "${ir[$3]:-}" ] || return 0
        printf '%-34s %7.3f %7s  %-6s %8s Ir %8s Ir\n' "$1" \
            "$(awk -v a="${ir[$2]}" -v b="${ir[$3]}" 'BEGIN { print a / b }')" - "" \
            "${ir[$2]}" "${ir[$3]}"
    }
    row "instructions: ReadTag / floor" read read-floor
    row "instructions: WriteTag / floor" write write-floor
    row "instructions: ReadTag / TagLib" read read-taglib
    row "instructions: WriteTag / TagLib" write write-taglib
    echo
} | tee -a "$log"

echo "== Start-up, memory and the editor's load (Xvfb, no window manager) =="
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR" "$work/startup"
xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" sh -c '
    "$1/benchstartup" 25 "$2/ui/tolvaren" Tolvaren "$1/minimalqt" Minimal &&
    "$1/benchstartup" --instructions="$3" 3 "$2/ui/tolvaren" Tolvaren "$1/minimalqt" Minimal &&
    "$1/benchedload" 21' sh "$bin" "$dir" "$work/startup" 2>"$work/x.err" | tee -a "$log" ||
    { cat "$work/x.err" >&2; exit 1; }

echo "== Where one start's instructions go (callgrind, the first counted launch of each) =="
"$root/bench/startup-instructions.sh" "$work/startup/Tolvaren.0.out" \
    "$work/startup/Minimal.0.out" | tee -a "$log"

echo
echo "== The editor's load in instructions (callgrind, 20 showings of each side) =="
declare -A load
for side in editor floor; do
    out="$work/callgrind.load-$side"
    # Counted after a first showing of each side, which loads what a kind of widget needs.
    if xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" valgrind --tool=callgrind \
        --callgrind-out-file="$out" --collect-atstart=no '--toggle-collect=*CountedShowings*' \
        "$bin/benchedload" 20 "$side" >/dev/null 2>&1; then
        load[$side]="$(awk '/^(summary|totals):/ { printf "%d", $2 / 20; exit }' "$out")"
    fi
done
if [ -n "${load[editor]:-}" ] && [ -n "${load[floor]:-}" ]; then
    {
        printf '\n%-34s %7s %7s  %-6s %11s %11s\n' figure ratio goal "" editor floor
        printf '%-34s %7.3f %7s  %-6s %8.2f MIr %8.2f MIr\n\n' \
            "instructions: editor load / floor" \
            "$(awk -v a="${load[editor]}" -v b="${load[floor]}" 'BEGIN { print a / b }')" - "" \
            "$(awk -v n="${load[editor]}" 'BEGIN { print n / 1e6 }')" \
            "$(awk -v n="${load[floor]}" 'BEGIN { print n / 1e6 }')"
    } | tee -a "$log"
fi

echo
echo "== Start-up under Wine: tolvaren.exe against the minimal Qt program built the same way =="
"$root/scripts/windows.sh" --build-only >"$work/windows-build.log" 2>&1 ||
    { tail -n 40 "$work/windows-build.log" >&2; exit 1; }
xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$root/bench/wine-startup.sh" \
    "$bin/benchstartup" "$root/build-win/bin" "$work" 15 2>"$work/wine.err" | tee -a "$log" ||
    { cat "$work/wine.err" >&2; exit 1; }

echo
echo "== Every figure, as the README's table: paste it there =="
cpu="$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"
echo "Measured on $(date -u +%Y-%m-%d), $(nproc) cores (${cpu:-unknown processor}), $(uname -sr)."
echo
echo "| figure | ratio | goal | ours | against |"
echo "|---|---:|---:|---:|---:|"
awk '/^figure / { show = 1; next } show && /^$/ { show = 0 } show { print }' "$log" |
    perl -ne 'next unless /^(.+?)\s+(\d+\.\d+)\s+(<=\s*[\d.]+|-)\s+(?:met|MISSED)?\s*(\S+ \S+)\s+(\S+ \S+)\s*$/;
        my ($figure, $ratio, $goal, $ours, $against) = ($1, $2, $3, $4, $5);
        $goal = $goal eq "-" ? "—" : "≤ " . ($goal =~ s/<=\s*//r);
        s/\bus\b/µs/ for $ours, $against;
        printf "| %s | %.2f | %s | %s | %s |\n", $figure, $ratio, $goal, $ours, $against;'
