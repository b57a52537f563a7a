#!/usr/bin/env bash
# Whole-program benchmark: converts a 100 MB list and a 1,000-board list and
# reports wall time, MB/s and peak resident memory, next to `wc -l` and
# `cat >/dev/null` on the same files in the same run. Prints figures only;
# it never fails on a time.
#
#   bench/run.sh            BENCH_RUNS=7 (best of), BENCH_LOOPS=200 (runs
#                           per timing of the small list), BENCH_BUILD_DIR=build-bench
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ ! -x /usr/bin/time ]]; then
    echo "bench/run.sh: /usr/bin/time is missing (Debian package time)" >&2
    exit 1
fi

build=${BENCH_BUILD_DIR:-build-bench}
runs=${BENCH_RUNS:-7}
loops=${BENCH_LOOPS:-200}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKADRIX_BENCH=ON -DKADRIX_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null

lists="$build/lists"
mkdir -p "$lists"
big="$lists/boards-100mb.lst"
small="$lists/boards-1000.lst"
# The generator's seed is fixed: these files are the same bytes every time.
[[ -f $big ]] || "$build/bench/make_list" 30000 100000000 "$big"
[[ -f $small ]] || "$build/bench/make_list" 1000 0 "$small"
kadrix="$build/kadrix"
out="$lists/out.tdr"

# Seconds of one run of "$@" (stdout to /dev/null): the best of $runs, each
# the mean of $2 back-to-back runs so that runs of a millisecond are timed
# with the shell's own clock and no process of its own.
best_time() {
    local n=$1 best= start end t i r
    shift
    for ((r = 0; r < runs; r++)); do
        start=$EPOCHREALTIME
        for ((i = 0; i < n; i++)); do
            "$@" >/dev/null
        done
        end=$EPOCHREALTIME
        t=$(awk -v s="$start" -v e="$end" -v n="$n" 'BEGIN { printf "%.6f", (e - s) / n }')
        if [[ -z $best ]] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then
            best=$t
        fi
    done
    echo "$best"
}

# Peak resident set size in KiB of one run of "$@".
peak_rss() {
    /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1
}

cat_to_null() { cat "$1"; }

report() {
    local list=$1 n=$2 bytes wc_t cat_t k_t
    bytes=$(stat -c %s "$list")
    cat "$list" >/dev/null  # into the page cache
    wc_t=$(best_time "$n" wc -l "$list")
    cat_t=$(best_time "$n" cat_to_null "$list")
    k_t=$(best_time "$n" "$kadrix" "$list" "$out")
    local wc_m cat_m k_m
    wc_m=$(peak_rss wc -l "$list")
    cat_m=$(peak_rss cat "$list")
    k_m=$(peak_rss "$kadrix" "$list" "$out")
    printf '%s: %d bytes, %d lines, %d directory entries\n' "$(basename "$list")" "$bytes" \
        "$(wc -l <"$list")" "$(( ($(stat -c %s "$out") - 64) / 86 ))"
    awk -v b="$bytes" -v w="$wc_t" -v c="$cat_t" -v k="$k_t" -v wm="$wc_m" -v cm="$cat_m" -v km="$k_m" 'BEGIN {
        printf "  %-16s %10s %10s %12s\n", "", "wall ms", "MB/s", "peak RSS KiB"
        printf "  %-16s %10.2f %10.0f %12d\n", "wc -l", w * 1000, b / w / 1e6, wm
        printf "  %-16s %10.2f %10.0f %12d\n", "cat >/dev/null", c * 1000, b / c / 1e6, cm
        printf "  %-16s %10.2f %10.0f %12d\n", "kadrix", k * 1000, b / k / 1e6, km
        printf "  kadrix / wc -l = %.2f, kadrix / cat = %.2f\n", k / w, k / c
    }'
}

echo "kadrix benchmark: best of $runs runs, $(nproc) core(s) available, $(uname -srm)"
report "$big" 1
report "$small" "$loops"
rm -f "$out"
