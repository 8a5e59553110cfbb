#!/usr/bin/env bash
# Wall time of a year of the surface model: the sample case examples/surface as it stands, but
# for line 3 of cntl.dat (its first and last iteration) set to -1 8760, a new run of 8760 hourly
# steps. Each PROGRAM (urbantherm-surface of some build) runs it UT_BENCH_RUNS times, each time
# in a fresh copy of the case; with several programs the runs take turns (one run of each, then
# the next round), so that a change in the machine's load falls on all of them alike. Prints per
# program the best and the median wall time and the number of syncs the run makes: the fsync,
# fdatasync and sync_file_range calls, counted by strace in one more run ("not counted" when
# strace is missing or cannot trace here). The time the syncs take is spent waiting for the
# disk, not computing: it shows in the wall time alone, and only when the copies lie on a disk
# (a tmpfs syncs at no cost). Every run must end normally (exit status 0, "%%% normaly
# terminated" on the console and in the log, the log's last iteration 8760); the script stops
# on the first that does not.
# Usage: bench/surface_year.sh PROGRAM [PROGRAM ...]
# Environment:
#  UT_BENCH_RUNS  timed runs of each program (default 3)
#  UT_BENCH_DIR   folder on a disk in which the copies are made (default: the folder of the first
#                 PROGRAM, in its build); a tmpfs there gets a warning
#  KEEP           when set, the copies are kept (their folder is named on standard error)
set -euo pipefail
if [ $# -lt 1 ]; then
    echo "usage: bench/surface_year.sh PROGRAM [PROGRAM ...]" >&2
    exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
. "$here/cases.sh"
runs=${UT_BENCH_RUNS:-3}
if ! [[ "$runs" =~ ^[1-9][0-9]*$ ]]; then
    echo "bench/surface_year.sh: UT_BENCH_RUNS must be a whole number above 0" >&2
    exit 2
fi
progs=()
for p in "$@"; do
    if [ ! -x "$p" ]; then
        echo "bench/surface_year.sh: $p is not a program" >&2
        exit 2
    fi
    progs+=("$(realpath "$p")")
done
iterations=8760

base=$(realpath "${UT_BENCH_DIR:-$(dirname "${progs[0]}")}")
work=$(mktemp -d "$base/surface-year.XXXXXX")
trap '[ -n "${KEEP:-}" ] && echo "copies kept in $work" >&2 || rm -rf "$work"' EXIT
fs=$(stat -f -c %T "$work")
case $fs in
tmpfs | ramfs)
    echo "bench/surface_year.sh: warning: $work is on a $fs, where a sync costs nothing;" \
        "name a folder on a disk in UT_BENCH_DIR" >&2
    ;;
esac

# A fresh copy of the year's case in a new folder under the work folder; prints the folder.
year_case() {
    local dir
    dir=$(mktemp -d "$work/case-XXXX")
    cp -r "$ut_bench_src/examples/surface/." "$dir/"
    rm -f "$dir"/{log,stdout.txt,EXIT,restart.srf,restart.srf.new}
    ut_case_steps "$dir" "$iterations"
    echo "$dir"
}

# Stops the script unless the run in DIR reached the year's last iteration.
check_last_iteration() {
    local last
    last=$(awk '$1 ~ /^iter=/ { n = $2 } END { print n + 0 }' "$1/log")
    if [ "$last" -ne "$iterations" ]; then
        echo "the run in $1 ended at iteration $last, not $iterations" >&2
        exit 1
    fi
}

# The sync calls of one run of PROGRAM under strace, as "N (fsync A, fdatasync B,
# sync_file_range C)", or "not counted" with the reason.
count_syncs() {
    local prog=$1 dir status=0
    if ! command -v strace >/dev/null; then
        echo "not counted (no strace)"
        return
    fi
    if ! strace -f -o /dev/null true 2>/dev/null; then
        echo "not counted (strace cannot trace here)"
        return
    fi
    dir=$(year_case)
    (cd "$dir" && strace -f -c -e trace=fsync,fdatasync,sync_file_range -o "$work/strace.txt" \
        "$prog" >stdout.txt 2>&1) || status=$?
    ut_case_check_end "$dir" "$status"
    check_last_iteration "$dir"
    awk '$NF == "fsync" || $NF == "fdatasync" || $NF == "sync_file_range" { n[$NF] = $4 }
        END {
            printf "%d (fsync %d, fdatasync %d, sync_file_range %d)\n",
                   n["fsync"] + n["fdatasync"] + n["sync_file_range"], n["fsync"],
                   n["fdatasync"], n["sync_file_range"]
        }' "$work/strace.txt"
}

declare -a times
for ((r = 1; r <= runs; ++r)); do
    for ((p = 0; p < ${#progs[@]}; ++p)); do
        dir=$(year_case)
        t=$(ut_case_run "$dir" "${progs[p]}")
        check_last_iteration "$dir"
        times[p]="${times[p]:-} $t"
    done
done

echo "surface model, a year of hourly steps (examples/surface, $iterations iterations)," \
    "timed runs per program: $runs, copies in $work ($fs):"
for ((p = 0; p < ${#progs[@]}; ++p)); do
    syncs=$(count_syncs "${progs[p]}")
    # The runs' times in their order, then sorted for the best and the median.
    { echo "${times[p]}"; tr ' ' '\n' <<<"${times[p]}" | sed '/^$/d' | sort -g; } |
        awk -v prog="${progs[p]}" -v syncs="$syncs" '
        NR == 1 { order = $0; next }
        { t[NR - 1] = $1 }
        END {
            n = NR - 1
            median = n % 2 ? t[(n + 1) / 2] : (t[n / 2] + t[n / 2 + 1]) / 2
            printf "%s: best %.3f s, median %.3f s of wall time (runs:", prog, t[1], median
            for (i = 1; i <= split(order, o, " "); ++i) printf " %.3f", o[i]
            printf "); syncs per run: %s\n", syncs
        }'
done
