#!/usr/bin/env bash
# The benchmark report of one build, in one run:
#  - the memory bandwidth of one thread (bench_triad: the STREAM triad, 32 bytes per element as
#    the written line is read first) and the pressure solver's bandwidth bound: that bandwidth
#    over BYTES_PER_CELL_ITERATION, the bytes the incomplete-Cholesky conjugate gradients move
#    per cell and iteration, counted alike (a written line that is not read first costs twice);
#  - whole steps of the flow run (explicit method, laminar) for the lid-driven cavity at
#    Re = 100 (examples/cavity-re100) and the side-heated cavity (tests/cases/natconv), both on
#    128 x 1 x 128 cells, and the closed rooms of 64^3 and 128^3 cells of bench/step_timing.sh
#    (builders in bench/cases.sh): each case runs 0, S1 and S2 steps; seconds per step and
#    cell-steps per second come from the difference of the S1 and S2 runs (which leaves the
#    input phase out), the ICCG iterations per step from the S2 run's log, the start-up is the
#    time from the launch of the 0-step run (which still runs its one step) until its log holds
#    the first step line (input phase and set-up), the peak resident set is the largest of the
#    three runs', also given per cell;
#  - with BENCH_KERNELS given, the pressure solves of bench_kernels that count cell-iterations
#    per second (counter "cell_iterations/s"), each with its share of the bandwidth bound.
# Usage: bench/report.sh PROGRAM [BENCH_KERNELS]
# Environment:
#  BYTES_PER_CELL_ITERATION  bytes the solver moves per cell-iteration (default 244, the count of a 3-D box without periodic y; see bench/bench_kernels.cpp)
#  UT_BENCH_TOOLS   folder of run_stats and bench_triad (built with -DUT_BUILD_BENCH=ON);
#                   default: the folder of BENCH_KERNELS, else the bench folder of PROGRAM's build
#  UT_BENCH_FILTER  regular expression of the bench_kernels benchmarks to run (default: all; only
#                   those with the counter are listed)
#  UT_REPORT_CASES  regular expression (grep -E) of the case labels to run (default: all)
#  UT_REPORT_SIZES  "full" (default) or "tiny": 12 x 1 x 12 cavities, 6^3 and 8^3 rooms, 1 and
#                   3 steps, a small triad (a quick check of the script; its times mean nothing)
set -euo pipefail
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
    echo "usage: bench/report.sh PROGRAM [BENCH_KERNELS]" >&2
    exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
. "$here/cases.sh"
prog=$(realpath "$1")
kernels=${2:+$(realpath "$2")}
bytes=${BYTES_PER_CELL_ITERATION:-244}
if [ -n "${UT_BENCH_TOOLS:-}" ]; then
    tools=$(realpath "$UT_BENCH_TOOLS")
elif [ -n "$kernels" ]; then
    tools=$(dirname "$kernels")
else
    tools=$(realpath -m "$(dirname "$prog")/../../bench")
fi
for t in run_stats bench_triad; do
    if [ ! -x "$tools/$t" ]; then
        echo "bench/report.sh: $tools/$t not found: build with -DUT_BUILD_BENCH=ON" \
            "(target $t) or name its folder in UT_BENCH_TOOLS" >&2
        exit 2
    fi
done

# Cases: label, builder with its arguments (the folder comes first), the two run lengths.
case ${UT_REPORT_SIZES:-full} in
full)
    cases=("cavity 128x1x128|ut_case_cavity 128|20 220"
        "heated cavity 128x1x128|ut_case_heated_cavity 128|20 220"
        "closed box 64^3|ut_case_closed_box 64|3 23"
        "closed box 128^3|ut_case_closed_box 128|1 3")
    triad_args=()
    ;;
tiny)
    cases=("cavity 12x1x12|ut_case_cavity 12|1 3"
        "heated cavity 12x1x12|ut_case_heated_cavity 12|1 3"
        "closed box 6^3|ut_case_closed_box 6|1 3"
        "closed box 8^3|ut_case_closed_box 8|1 3")
    triad_args=(1048576 3)
    ;;
*)
    echo "bench/report.sh: UT_REPORT_SIZES must be full or tiny" >&2
    exit 2
    ;;
esac

work=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT

echo "benchmark report: $prog ($(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores)"
triad=$("$tools/bench_triad" "${triad_args[@]}")
echo "$triad"
bandwidth=$(echo "$triad" | awk '{ for (i = 2; i <= NF; ++i) if ($i == "GB/s") { print $(i - 1); exit } }')
awk -v bw="$bandwidth" -v b="$bytes" 'BEGIN {
    printf "solver bandwidth bound: %.2f GB/s / %d bytes per cell-iteration = %.1f M cell-iterations/s\n",
           bw, b, bw * 1.0e3 / b
}'

echo
echo "whole steps (explicit, laminar; steps S1 and S2, times from the difference):"
printf "%-24s %8s %8s %10s %14s %10s %10s %10s %10s\n" case cells S1-S2 "s/step" \
    "M cell-step/s" "ICCG it/st" "start-up s" "peak MiB" "bytes/cell"
for c in "${cases[@]}"; do
    IFS='|' read -r label builder lengths <<<"$c"
    grep -Eq -- "${UT_REPORT_CASES:-.}" <<<"$label" || continue
    read -r s1 s2 <<<"$lengths"
    dir=$(mktemp -d "$work/case-XXXX")
    read -r fn n <<<"$builder"
    "$fn" "$dir" "$n"
    cells=$(awk 'NR == 1 { print $1 * $2 * $3; exit }' "$dir/cntl.dat")
    ut_case_steps "$dir" 0
    r=$(ut_case_run "$dir" "$prog" "$tools/run_stats")
    read -r _ rss0 t0 <<<"$r"
    ut_case_steps "$dir" "$s1"
    r=$(ut_case_run "$dir" "$prog" "$tools/run_stats")
    read -r ta rssa _ <<<"$r"
    ut_case_steps "$dir" "$s2"
    r=$(ut_case_run "$dir" "$prog" "$tools/run_stats")
    read -r tb rssb _ <<<"$r"
    iters=$(ut_case_iccg_iterations "$dir")
    awk -v l="$label" -v c="$cells" -v s1="$s1" -v s2="$s2" -v t0="$t0" -v ta="$ta" -v tb="$tb" \
        -v it="$iters" -v r0="$rss0" -v ra="$rssa" -v rb="$rssb" 'BEGIN {
        step = (tb - ta) / (s2 - s1)
        rss = r0; if (ra > rss) rss = ra; if (rb > rss) rss = rb
        # A step time that noise made zero or negative gives no rate.
        rate = step > 0 ? sprintf("%.2f", c / step * 1.0e-6) : "-"
        printf "%-24s %8d %8s %10.5f %14s %10s %10.3f %10.1f %10.0f\n", l, c, s1 "-" s2, step,
               rate, it, t0, rss / 1024, rss * 1024 / c
    }'
done

if [ -n "$kernels" ]; then
    echo
    echo "pressure solver (bench_kernels, counter cell_iterations/s):"
    printf "%-36s %16s %8s %16s\n" benchmark "M cell-it/s" "CG it" "share of bound"
    "$kernels" --benchmark_format=json ${UT_BENCH_FILTER:+--benchmark_filter="$UT_BENCH_FILTER"} \
        2>/dev/null |
        awk -v bw="$bandwidth" -v b="$bytes" '
        function value(line) { sub(/^[^:]*:[ \t]*/, "", line); sub(/,?[ \t]*$/, "", line); return line }
        /"name":/ { name = value($0); gsub(/"/, "", name); it = "-"; rate = "" }
        /"cg_iterations":/ { it = sprintf("%.0f", value($0)) }
        /"cell_iterations\/s":/ { rate = value($0) }
        /^[ \t]*}/ && rate != "" {
            printf "%-36s %16.1f %8s %15.1f%%\n", name, rate * 1.0e-6, it, 100 * rate * b / (bw * 1.0e9)
            rate = ""
        }'
fi
