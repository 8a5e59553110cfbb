#!/usr/bin/env bash
# Whole-step timing of the flow run on the two-dimensional lid-driven cavity of
# examples/cavity-re100 at N x 1 x N cells (unit square, uniform grid): S1 and then S2 steps
# from the same start; the difference of the two wall-clock times over S2 - S1 steps leaves
# the input phase out. Prints seconds per step, cell-steps per second and the mean number of
# pressure iterations per step.
# Usage: bench/cavity2d_timing.sh PROGRAM [N [S1 S2]]
set -euo pipefail
prog=$(realpath "$1")
n=${2:-128}
s1=${3:-20}
s2=${4:-220}
here=$(cd "$(dirname "$0")" && pwd)
case_dir="$here/../examples/cavity-re100"
work=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
cp "$case_dir"/* "$work/"
rm -f "$work/restart.in" "$work/restart.out"
faces() { # cells: faces 0, 1/N, .., 1
    echo $(( $1 + 1 ))
    awk -v n="$1" 'BEGIN { for (i = 0; i <= n; ++i) printf "%s%.17g", (i ? " " : ""), i / n; printf "\n" }'
}
{ faces "$n"; echo 2; echo "0.0 $(awk -v n="$n" 'BEGIN { printf "%.17g", 1 / n }')"; faces "$n"; } > "$work/grid.dat"
# The walls and the lid of the cavity at N cells.
sed -E -e "s/^0 0 0 1 0 64 1 /0 0 0 1 0 $n 1 /" -e "s/^64 64 0 1 0 64 -1 /$n $n 0 1 0 $n -1 /" \
    -e "s/^0 64 0 1 0 0 1 /0 $n 0 1 0 0 1 /" -e "s/^0 64 0 1 64 64 -1 /0 $n 0 1 $n $n -1 /" \
    "$case_dir/bc.dat" > "$work/bc.dat"
control() { # steps
    sed -e "1s/^[0-9]* 1 [0-9]*/$n 1 $n/" -e "3s/^-1 [0-9]* [0-9.e+]*/-1 $1 1.0e6/" \
        "$case_dir/cntl.dat" > "$work/cntl.dat"
}
run() {
    control "$1"
    rm -f "$work/log" "$work/restart.out"
    local t0 t1
    t0=$(date +%s.%N)
    (cd "$work" && "$prog" > stdout.txt 2>&1)
    t1=$(date +%s.%N)
    grep -q "%%% normaly terminated" "$work/stdout.txt" || { cat "$work/stdout.txt"; exit 1; }
    echo "$t0 $t1" | awk '{ printf "%.6f", $2 - $1 }'
}
ta=$(run "$s1")
tb=$(run "$s2")
iters=$(grep -h "^\*\*\* iccg" "$work/log" | awk '{ s += $5 } END { printf "%.1f", s / NR }')
awk -v a="$ta" -v b="$tb" -v n="$n" -v s="$((s2 - s1))" -v it="$iters" 'BEGIN {
    step = (b - a) / s
    printf "cavity %dx1x%d: %.5f s per step, %.3e cell-steps/s, %s ICCG iterations per step\n",
           n, n, step, n * n / step, it
}'
