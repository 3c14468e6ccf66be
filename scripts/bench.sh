#!/usr/bin/env bash
# Builds the preset "bench" (build-bench/) and prints every figure: the tag operations against
# the system-call floor, across file sizes and against TagLib; their instruction counts under
# callgrind; the start-up against a minimal Qt program under Xvfb (to the mapped window, to
# the first paint, peak memory, the instructions from exec to exit and where they go); the
# editor's load against the same window built plainly; and the start-up under Wine. Each
# figure is the median of ratios taken round by round (each round one measurement of each
# side, in turn), with the middle half of those ratios as its spread. Nothing is asserted: the
# figures are for reading. At the end the figures go to docs/benchmarks.md, with the commit,
# the machine, the date and the load; that file is this script's, never edited by hand.
#
# Usage: scripts/bench.sh [--no-wine] [--files=N] [--file-mib=N] [--rounds=N]
#                         [Google Benchmark flags for bench_tag]
set -euo pipefail
source "$(dirname "$0")/common.sh"

wine=1
tag_args=()
for arg; do
    case "$arg" in
    --no-wine) wine=0 ;;
    *) tag_args+=("$arg") ;;
    esac
done

"$root/scripts/deps.sh" "${build_packages[@]}" "${bench_build_packages[@]}" xvfb xauth \
    valgrind dbus-daemon
preset_build bench
dir="$root/$(preset_folder bench)"
bin="$dir/bench"

work="$(mktemp -d)"
bus_pid=
cleanup() {
    [ -z "$bus_pid" ] || kill "$bus_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/sections"
# The benchmarks' sample files go here too, so that an interrupted run leaves nothing behind.
export TMPDIR="$work"
started="$(date -u '+%Y-%m-%d %H:%M UTC')"
load_before="$(cut -d ' ' -f 1-3 /proc/loadavg)"
section_number=0

# section TITLE: what follows, up to the next section, is printed and kept under that title.
section() {
    section_number=$((section_number + 1))
    section_file="$work/sections/$(printf '%02d' "$section_number")"
    printf '%s\n' "$1" >"$section_file.title"
    : >"$section_file"
    printf '\n== %s ==\n' "$1"
}
keep() { tee -a "$section_file"; }

# ratio_figure FIGURE GOAL UNIT SCALE "OURS..." "BASE...": a figure from values paired by
# position, printed as the programs print theirs (bench/figures.h).
ratio_figure() {
    awk -v figure="$1" -v goal="$2" -v unit="$3" -v scale="$4" -v ours="$5" -v base="$6" '
        function quantile(v, n, q,   i, j, t, at, lo) {
            for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] > v[j]; j--) {
                t = v[j]; v[j] = v[j - 1]; v[j - 1] = t
            }
            at = 1 + q * (n - 1); lo = int(at)
            return lo >= n ? v[n] : v[lo] + (v[lo + 1] - v[lo]) * (at - lo)
        }
        BEGIN {
            n = split(ours, a, " "); m = split(base, b, " "); if (m < n) n = m
            for (i = 1; i <= n; i++) { r[i] = a[i] / b[i]; x[i] = a[i]; y[i] = b[i] }
            for (i = 1; i <= n; i++) { r2[i] = r[i]; r3[i] = r[i] }
            ratio = quantile(r, n, 0.5)
            spread = sprintf("%.3f–%.3f", quantile(r2, n, 0.25), quantile(r3, n, 0.75))
            goaltext = goal > 0 ? sprintf("<=%.2f", goal) : "-"
            verdict = goal <= 0 ? "-" : ratio <= goal ? "met" : "MISSED"
            shown = unit == "Ir" ? "%.0f %s" : "%.2f %s"
            printf "%-34s  %7.3f  %-13s  %-6s  %-6s  %12s  %12s\n", figure, ratio, spread,
                goaltext, verdict, sprintf(shown, quantile(x, n, 0.5) * scale, unit),
                sprintf(shown, quantile(y, n, 0.5) * scale, unit)
        }'
}
heading() { printf '\n%-34s  %7s  %-13s  %-6s  %-6s  %12s  %12s\n' figure ratio "middle half" \
    goal "" "$1" "$2"; }
callgrind_total() { awk '/^(summary|totals):/ { print $2; exit }' "$1"; }

section "Tag read and write: floor, file size, peer"
"$bin/bench_tag" "${tag_args[@]}" | keep

section "Instructions per operation (callgrind; the kernel's share is not counted)"
count=2000
counts=3
declare -A ir
for op in read read-floor write save write-floor write-floor-flushed read-taglib write-taglib; do
    for ((n = 0; n < counts; n++)); do
        out="$work/callgrind.$op.$n"
        valgrind --tool=callgrind --callgrind-out-file="$out" --collect-atstart=no \
            '--toggle-collect=*MeasuredLoop*' "$bin/countpaths" "$op" "$count" 2>/dev/null ||
            continue
        ir[$op]+="$(awk -v total="$(callgrind_total "$out")" -v n="$count" \
            'BEGIN { printf "%d ", total / n }')"
    done
done
{
    printf '\n%d runs of each under callgrind, %d operations a run; instructions an operation:\n' \
        "$counts" "$count"
    heading numerator denominator
    row() { # FIGURE NUMERATOR DENOMINATOR
        [ -n "${ir[$2]:-}" ] && [ -n "${ir[$3]:-}" ] || return 0
        ratio_figure "$1" 0 Ir 1 "${ir[$2]}" "${ir[$3]}"
    }
    row "instructions: ReadTag / floor" read read-floor
    row "instructions: WriteTag / flushed floor" write write-floor-flushed
    row "instructions: WriteTag / floor" write write-floor
    row "instructions: save / WriteTag" save write
    row "instructions: ReadTag / TagLib" read read-taglib
    row "instructions: WriteTag / TagLib" write write-taglib
    echo
} | keep

# Both programs start in the same environment: the same variables, and one session bus of
# their own, as a desktop gives, which this script starts and ends; then with no bus at all
# (an address that names none, so that neither starts one). No window manager.
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR" "$work/startup"
bus="$(dbus-daemon --session --fork --address="unix:path=$XDG_RUNTIME_DIR/bus" \
    --print-address=1 --print-pid=1)"
bus_address="$(sed -n 1p <<<"$bus")"
bus_pid="$(sed -n 2p <<<"$bus")"
xvfb() { xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$@"; }
# Launches of each side: a start-up's time varies by some 5 % either way from launch to launch,
# so that fewer would leave the median moving by about a per cent from run to run.
launches=41

section "Start-up and memory against the minimal Qt program (Xvfb, one session bus)"
DBUS_SESSION_BUS_ADDRESS="$bus_address" xvfb sh -c '
    "$1/benchstartup" "$4" "$2/ui/tolvaren" Tolvaren "$1/minimalqt" Minimal &&
    "$1/benchstartup" --instructions="$3" 3 "$2/ui/tolvaren" Tolvaren "$1/minimalqt" Minimal
    ' sh "$bin" "$dir" "$work/startup" "$launches" 2>"$work/x.err" | keep ||
    { cat "$work/x.err" >&2; exit 1; }

section "Start-up and memory against the minimal Qt program (Xvfb, no session bus)"
DBUS_SESSION_BUS_ADDRESS=disabled: xvfb "$bin/benchstartup" "$launches" "$dir/ui/tolvaren" Tolvaren \
    "$bin/minimalqt" Minimal 2>"$work/x.err" | keep || { cat "$work/x.err" >&2; exit 1; }

section "Where one start's instructions go (callgrind, the first counted launch of each)"
"$root/bench/startup-instructions.sh" "$work/startup/Tolvaren.0.out" \
    "$work/startup/Minimal.0.out" | keep

section "The editor's load against the same window built plainly"
DBUS_SESSION_BUS_ADDRESS="$bus_address" xvfb "$bin/benchedload" 21 2>"$work/x.err" | keep ||
    { cat "$work/x.err" >&2; exit 1; }
declare -A load
for ((n = 0; n < counts; n++)); do
    for side in editor floor; do
        out="$work/callgrind.load-$side.$n"
        # Counted after a first showing of each side, which loads what a kind of widget needs.
        DBUS_SESSION_BUS_ADDRESS="$bus_address" xvfb valgrind --tool=callgrind \
            --callgrind-out-file="$out" --collect-atstart=no \
            '--toggle-collect=*CountedShowings*' "$bin/benchedload" 20 "$side" \
            >/dev/null 2>&1 || continue
        load[$side]+="$(awk -v total="$(callgrind_total "$out")" \
            'BEGIN { printf "%d ", total / 20 }')"
    done
done
if [ -n "${load[editor]:-}" ] && [ -n "${load[floor]:-}" ]; then
    {
        printf '\n%d runs of each under callgrind, 20 showings a run; instructions a showing:\n' \
            "$counts"
        heading editor floor
        ratio_figure "instructions: editor load / floor" 0 MIr 1e-6 "${load[editor]}" \
            "${load[floor]}"
        echo
    } | keep
fi

if [ "$wine" = 1 ]; then
    section "Start-up under Wine: tolvaren.exe against the minimal Qt program built the same way"
    "$root/scripts/windows.sh" --build-only >"$work/windows-build.log" 2>&1 ||
        { tail -n 40 "$work/windows-build.log" >&2; exit 1; }
    xvfb "$root/bench/wine-startup.sh" "$bin/benchstartup" "$root/build-win/bin" "$work" 25 \
        2>"$work/wine.err" | keep || { cat "$work/wine.err" >&2; exit 1; }
fi

# docs/benchmarks.md, from what was printed: each table of figures as a table, the lines
# that say how they were taken as text, and anything else as it was printed.
load_after="$(cut -d ' ' -f 1-3 /proc/loadavg)"
commit="$(git -C "$root" rev-parse --short=12 HEAD 2>/dev/null || echo unknown)"
git -C "$root" diff --quiet HEAD 2>/dev/null || commit="$commit, with changes not committed"
cpu="$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"
memory="$(awk '/^MemTotal:/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo)"
disk="$(df -T "$work" | awk 'NR == 2 { print $2 }')"
{
    echo "# Benchmarks"
    echo
    echo "Written by \`scripts/bench.sh\` at the end of a run; never edited by hand."
    echo
    echo "- Commit: $commit"
    echo "- Machine: $(nproc) cores (${cpu:-unknown processor}), $memory, $(uname -sr)," \
        "sample files on $disk"
    echo "- Date: $started"
    echo "- Load average (1, 5, 15 minutes): $load_before at the start, $load_after at the end"
    echo
    echo "Each figure is the median of ratios taken round by round (one measurement of each"
    echo "side a round, in turn, so that a loaded machine or a busy disk meets both alike); the"
    echo "middle half is where the middle 50 % of those ratios lie. Beside it, each side's own"
    echo "median. Goals are printed where there is one; nothing is asserted."
    for title in "$work"/sections/*.title; do
        echo
        echo "## $(cat "$title")"
        perl -CSD -Mutf8 -e '
            my ($table, $block) = (0, 0);
            sub close_block { if ($block) { print "```\n"; $block = 0 } }
            while (<STDIN>) {
                chomp;
                if (/^figure\s{2,}ratio/) {
                    close_block();
                    my @h = split /\s{2,}/;
                    print "\n| figure | ratio | middle half | goal | | $h[-2] | $h[-1] |\n";
                    print "|---|---:|---:|---:|---|---:|---:|\n";
                    $table = 1;
                    next;
                }
                my @f = split /\s{2,}/;
                if ($table && @f >= 5) {
                    s/<=/≤ / for @f;
                    $_ = $_ eq "-" ? "—" : $_ for @f;
                    print "| ", join(" | ", @f), " |\n";
                    next;
                }
                $table = 0;
                next unless /\S/ || $block;
                if (/^\d+ (repetitions|rounds|runs|launches|showings) / || /^processes left/ ||
                    /^Files: /) {
                    close_block();
                    s/ in \S+$//;  # the run'"'"'s own folder, gone by now
                    print "\n$_\n";
                    next;
                }
                # What Google Benchmark prints besides the figures stays in the log.
                next if /^(-{10,}|Benchmark |Run on|Running |CPU Caches|  L\d|Load Average|\*\*\*WARNING|\d{4}-\d\d-\d\dT)/ ||
                    /\/real_time(_\w+)?\s/;
                print "\n```\n" unless $block;
                $block = 1;
                print "$_\n";
            }
            close_block();
        ' <"${title%.title}"
    done
} >"$work/benchmarks.md"
mkdir -p "$root/docs"
mv "$work/benchmarks.md" "$root/docs/benchmarks.md"
echo
echo "Figures written to docs/benchmarks.md."
