#!/usr/bin/env bash
# Whole-step timing of the flow run: a closed room of N^3 cells (1 m cells, warm west wall,
# cool east wall, the other walls adiabatic, laminar, temperature on; ut_case_closed_box of
# bench/cases.sh) runs S1 and then S2 steps from the same start; the difference of the two
# wall-clock times over S2 - S1 steps leaves the input phase out. Prints seconds per step and
# cell-steps per second. INTSTP -1 runs the implicit method (every transport equation solved by
# Bi-CGSTAB), 1 (the default) the explicit. LTURB 1 switches the k-epsilon model on (log-law
# walls, k and epsilon diffused, start with k = 1e-4, eps = 1e-5); 0 (the default) leaves the
# flow laminar.
# Usage: bench/step_timing.sh PROGRAM [N [S1 S2 [INTSTP [LTURB]]]]
set -euo pipefail
prog=$(realpath "$1")
n=${2:-64}
s1=${3:-5}
s2=${4:-25}
intstp=${5:-1}
lturb=${6:-0}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/cases.sh"
work=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
ut_case_closed_box "$work" "$n" "$intstp" "$lturb"
ut_case_steps "$work" "$s1"
ta=$(ut_case_run "$work" "$prog")
ut_case_steps "$work" "$s2"
tb=$(ut_case_run "$work" "$prog")
iters=$(ut_case_iccg_iterations "$work")
bcg=$(ut_case_bcg_iterations "$work")
awk -v a="$ta" -v b="$tb" -v n="$n" -v s="$((s2 - s1))" -v it="$iters" -v bi="$bcg" \
    -v m="$intstp" -v t="$lturb" 'BEGIN {
    step = (b - a) / s
    printf "closed box %d^3, intstp %d, lturb %d: %.4f s per step, %.3e cell-steps/s, %s ICCG iterations per step, %s Bi-CGSTAB iterations per solve\n",
           n, m, t, step, n * n * n / step, it, bi
}'
