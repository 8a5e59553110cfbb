#!/usr/bin/env bash
# Whole-step timing of the flow run: a closed room of N^3 cells (1 m cells, warm west wall,
# cool east wall, the other walls adiabatic, laminar, temperature on) runs S1 and then S2 steps
# from the same start; the difference of the two wall-clock times over S2 - S1 steps leaves the
# input phase out. Prints seconds per step and cell-steps per second. INTSTP -1 runs the
# implicit method (every transport equation solved by Bi-CGSTAB), 1 (the default) the explicit.
# LTURB 1 switches the k-epsilon model on (log-law walls, k and epsilon diffused, start with
# k = 1e-4, eps = 1e-5); 0 (the default) leaves the flow laminar.
# Usage: bench/step_timing.sh PROGRAM [N [S1 S2 [INTSTP [LTURB]]]]
set -euo pipefail
prog=$(realpath "$1")
n=${2:-64}
s1=${3:-5}
s2=${4:-25}
intstp=${5:-1}
lturb=${6:-0}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
cp "$here/../examples/box/"{file_name,domain.dat,porous.txt,heat.txt,radflux.bin,surftemp.txt,lad.txt} "$work/"
: > "$work/heat.txt"
faces() { echo $(( $1 + 1 )); seq -s ' ' 0 "$1"; }
{ faces "$n"; faces "$n"; faces "$n"; } > "$work/grid.dat"
# Walls: no-slip and zero k-epsilon flux when laminar, log-law wall functions with the model.
if [ "$lturb" = 1 ]; then wallflags="3 %s 2 3"; else wallflags="1 %s 2 2"; fi
wall() { # box side it t
    printf '%s\n2 %s\n0.0 0.0 0.0 %s 0.0\n1.0\n0.0 0.0\n' "$1" "$(printf "$wallflags" "$2")" "$3"
}
{
    echo "0 0 0 0 0 0"
    echo "1"
    echo "6"
    wall "0 0 0 $n 0 $n 1" 1 300.0
    wall "$n $n 0 $n 0 $n -1" 1 290.0
    wall "0 $n 0 0 0 $n 1" 2 295.0
    wall "0 $n $n $n 0 $n -1" 2 295.0
    wall "0 $n 0 $n 0 0 1" 2 295.0
    wall "0 $n 0 $n $n $n -1" 2 295.0
} > "$work/bc.dat"
control() { # steps
    sed -e "1s/.*/$n $n $n/" -e "3s/.*/-1 $1 1.0e6/" -e "4s/.*/-999 1 -999 0/" \
        -e "6s/.*/1 $lturb/" -e "7s/.*/1 1 $lturb/" -e "16s/.*/1.0e-4 1.0e-5/" \
        -e "8s/.*/$intstp 1 1/" -e "27s/.*/1/" -e "28s/.*/1000000 1000000 1000000 0/" \
        -e "29s/.*/1 1 1/" -e "s/OUT_INTRVL=[0-9]*/OUT_INTRVL=3600/" \
        "$here/../examples/box/cntl.dat" > "$work/cntl.dat"
}
run() {
    control "$1"
    rm -f "$work/log" "$work/restart.out" "$work/restart.in"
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
bcg=$({ grep -h "^\*\*\* bcg" "$work/log" || true; } | awk '{ s += $5; n += 1 } END { if (n) printf "%.1f", s / n; else printf "-" }')
awk -v a="$ta" -v b="$tb" -v n="$n" -v s="$((s2 - s1))" -v it="$iters" -v bi="$bcg" \
    -v m="$intstp" -v t="$lturb" 'BEGIN {
    step = (b - a) / s
    printf "closed box %d^3, intstp %d, lturb %d: %.4f s per step, %.3e cell-steps/s, %s ICCG iterations per step, %s Bi-CGSTAB iterations per solve\n",
           n, m, t, step, n * n * n / step, it, bi
}'
