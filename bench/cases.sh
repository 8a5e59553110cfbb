# Case builders and the timed run of the benchmark scripts (bench/step_timing.sh,
# bench/report.sh, bench/surface_year.sh): sourced, not run. Every builder writes a complete
# flow case into an existing empty folder; ut_case_steps then sets the number of steps, so that
# one case runs several lengths. The cases write no restart dump, no history point and no result
# file while they run.

ut_bench_src=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Faces 0, 1, ..., n of a grid direction of n cells 1 m wide, as grid.dat lists them.
ut_unit_faces() {
    echo $(($1 + 1))
    seq -s ' ' 0 "$1"
}

# One wall region of the closed room: its box and side, the temperature flag it (1 fixed
# temperature, 2 adiabatic) and temperature t; FLAGS the velocity, temperature, species and
# k-epsilon flags with %s for it.
# Usage: ut_box_wall FLAGS "i1 i2 j1 j2 k1 k2 side" it t
ut_box_wall() {
    printf '%s\n2 %s\n0.0 0.0 0.0 %s 0.0\n1.0\n0.0 0.0\n' "$2" "$(printf "$1" "$3")" "$4"
}

# Sets the run length of the case in DIR to STEPS steps (end time far away): a new run from a
# uniform start. The surface model reads the first two values of the same line, its first and
# last iteration: a new run of STEPS iterations.
# Usage: ut_case_steps DIR STEPS
ut_case_steps() {
    sed -i -e "3s/.*/-1 $2 1.0e6/" "$1/cntl.dat"
}

# The closed room of N^3 cells of 1 m: warm west wall (300 K), cool east wall (290 K), the other
# walls adiabatic, temperature on. INTSTP -1 runs the implicit method (every transport equation
# solved by Bi-CGSTAB), 1 the explicit. LTURB 1 switches the k-epsilon model on (log-law walls,
# k and epsilon diffused, start with k = 1e-4, eps = 1e-5); 0 leaves the flow laminar.
# Usage: ut_case_closed_box DIR N [INTSTP [LTURB]]
ut_case_closed_box() {
    local work=$1 n=$2 intstp=${3:-1} lturb=${4:-0} wallflags
    cp "$ut_bench_src/examples/box/"{file_name,domain.dat,porous.txt,heat.txt,radflux.bin,surftemp.txt,lad.txt} "$work/"
    : >"$work/heat.txt"
    { ut_unit_faces "$n"; ut_unit_faces "$n"; ut_unit_faces "$n"; } >"$work/grid.dat"
    # Walls: no-slip and zero k-epsilon flux when laminar, log-law wall functions with the model.
    if [ "$lturb" = 1 ]; then wallflags="3 %s 2 3"; else wallflags="1 %s 2 2"; fi
    {
        echo "0 0 0 0 0 0"
        echo "1"
        echo "6"
        ut_box_wall "$wallflags" "0 0 0 $n 0 $n 1" 1 300.0
        ut_box_wall "$wallflags" "$n $n 0 $n 0 $n -1" 1 290.0
        ut_box_wall "$wallflags" "0 $n 0 0 0 $n 1" 2 295.0
        ut_box_wall "$wallflags" "0 $n $n $n 0 $n -1" 2 295.0
        ut_box_wall "$wallflags" "0 $n 0 $n 0 0 1" 2 295.0
        ut_box_wall "$wallflags" "0 $n 0 $n $n $n -1" 2 295.0
    } >"$work/bc.dat"
    sed -e "1s/.*/$n $n $n/" -e "3s/.*/-1 1 1.0e6/" -e "4s/.*/-999 1 -999 0/" \
        -e "6s/.*/1 $lturb/" -e "7s/.*/1 1 $lturb/" -e "16s/.*/1.0e-4 1.0e-5/" \
        -e "8s/.*/$intstp 1 1/" -e "27s/.*/1/" -e "28s/.*/1000000 1000000 1000000 0/" \
        -e "29s/.*/1 1 1/" -e "s/OUT_INTRVL=[0-9]*/OUT_INTRVL=3600/" \
        "$ut_bench_src/examples/box/cntl.dat" >"$work/cntl.dat"
}

# A two-dimensional case of the x-z plane (one cell in y; as many cells in x as in z) refined
# to N x 1 x N: the x and z faces spaced evenly over the same lengths, the y cell as wide as
# before, the region boxes and the process's box scaled from the case's cell count to N, the
# history point in the middle; control data, gas and boundary values as the case has them.
# Usage: ut_case_refined_2d DIR SOURCE_CASE_DIR N
ut_case_refined_2d() {
    local work=$1 from=$2 n=$3 old
    cp -r "$from"/. "$work/"
    old=$(awk 'NR == 1 { print $1; exit }' "$from/cntl.dat")
    awk -v n="$n" 'NR == 1 || NR == 5 { print n + 1; next }
        NR == 2 || NR == 6 {
            for (f = 0; f <= n; ++f) printf "%s%.17g", (f ? " " : ""), f * $NF / n
            printf "\n"
            next
        }
        { print }' "$from/grid.dat" >"$work/grid.dat"
    # Regions: the box line is the first of each region's five lines.
    awk -v n="$n" -v old="$old" '
        NR >= 4 && (NR - 4) % 5 == 0 {
            $1 = $1 * n / old; $2 = $2 * n / old; $5 = $5 * n / old; $6 = $6 * n / old
        }
        { print }' "$from/bc.dat" >"$work/bc.dat"
    awk -v n="$n" 'NR == 2 { $3 = n; $7 = n } { print }' "$from/domain.dat" >"$work/domain.dat"
    sed -i -e "1s/.*/$n 1 $n/" -e "3s/.*/-1 1 1.0e6/" -e "4s/.*/-999 1 -999 0/" \
        -e "28s/.*/1000000 1000000 1000000 0/" -e "29s/.*/$(((n + 1) / 2)) 1 $(((n + 1) / 2))/" \
        -e "s/OUT_INTRVL=[0-9]*/OUT_INTRVL=3600/" "$work/cntl.dat"
}

# The lid-driven cavity at Re = 100 (examples/cavity-re100) on N x 1 x N cells.
# Usage: ut_case_cavity DIR N
ut_case_cavity() {
    ut_case_refined_2d "$1" "$ut_bench_src/examples/cavity-re100" "$2"
}

# The side-heated cavity at Ra = 1000 (tests/cases/natconv) on N x 1 x N cells.
# Usage: ut_case_heated_cavity DIR N
ut_case_heated_cavity() {
    ut_case_refined_2d "$1" "$ut_bench_src/tests/cases/natconv" "$2"
}

# Stops the script unless the run of PROGRAM in the case folder DIR ended normally: exit status
# STATUS 0 and "%%% normaly terminated" both on its console (DIR/stdout.txt) and in its run log.
# Usage: ut_case_check_end DIR STATUS
ut_case_check_end() {
    local work=$1 status=$2
    if [ "$status" -ne 0 ] || ! grep -q "%%% normaly terminated" "$work/stdout.txt" ||
        ! grep -q "%%% normaly terminated" "$work/log" 2>/dev/null; then
        echo "the run in $work did not end normally (exit status $status):" >&2
        cat "$work/stdout.txt" >&2
        exit 1
    fi
}

# Runs PROGRAM in the case folder DIR (its output in DIR/stdout.txt) and prints the wall-clock
# seconds and, with the probe (the run_stats program of the bench build) given, the peak
# resident set in KiB and the seconds until the run log held its first step line (the end of
# the input phase and set-up); stops the script if the run does not end normally.
# Usage: ut_case_run DIR PROGRAM [PROBE]
ut_case_run() {
    local work=$1 prog=$2 probe=${3:-} t0 t1 status=0
    rm -f "$work/log" "$work/restart.out" "$work/restart.in" "$work/run_stats.txt"
    if [ -n "$probe" ]; then
        (cd "$work" && "$probe" -w log "*** iter=(" run_stats.txt "$prog" >stdout.txt 2>&1) ||
            status=$?
    else
        t0=$(date +%s.%N)
        (cd "$work" && "$prog" >stdout.txt 2>&1) || status=$?
        t1=$(date +%s.%N)
    fi
    ut_case_check_end "$work" "$status"
    if [ -n "$probe" ]; then
        awk '{ printf "%.6f %d %.6f\n", $1, $2, $4 }' "$work/run_stats.txt"
    else
        echo "$t0 $t1" | awk '{ printf "%.6f\n", $2 - $1 }'
    fi
}

# The mean number of ICCG iterations per pressure solve in the run log of DIR.
ut_case_iccg_iterations() {
    { grep -h "^\*\*\* iccg" "$1/log" || true; } |
        awk '{ s += $5; n += 1 } END { if (n) printf "%.1f", s / n; else printf "-" }'
}

# The mean number of Bi-CGSTAB iterations per solve in the run log of DIR ("-" for none).
ut_case_bcg_iterations() {
    { grep -h "^\*\*\* bcg" "$1/log" || true; } |
        awk '{ s += $5; n += 1 } END { if (n) printf "%.1f", s / n; else printf "-" }'
}
