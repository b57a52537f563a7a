#!/usr/bin/env bash
# Whole-program benchmark of the conversion, measured against yardsticks:
# `wc -l`, `cat >/dev/null` and the project's own memchr line counter
# (bench/line_count). Each measurement is a round in which every command runs
# once, one after the other, so that a drift of the machine's speed hits all
# of them alike; a figure is the median over the rounds of the ratio within
# each round, with its quartiles and its extremes. Whole processes are timed,
# start-up included, from the shell's own clock, with the page cache warm.
# It prints figures only and never fails on a time.
#
#   bench/run.sh              every target: the lists of make_list
#   bench/run.sh LIST ...     kadrix against the yardsticks on these lists
#
#   BENCH_PAIRS=15            rounds per figure
#   BENCH_CORE=N              the processor to pin to (default: the last one
#                             this shell may run on)
#   BENCH_LARGE=1             also a 1 GB list (peak memory and cost per byte)
#   BENCH_BUILD_DIR=build-bench
#   BENCH_DIRECT=1            hand the paths to the commands as given (see
#                             below), to see what their length does
#   TMPDIR=/tmp               where the scratch directory, and so kadrix's
#                             output, is made (its fsync costs what that
#                             file system makes it cost)
#
# kadrix writes a new directory in every run timed (the 1,000 boards' 20
# runs to 20 names): the ones of the round before are removed first,
# outside the timing, since over a directory of its own it first reads and
# judges that one (a figure of its own says what that costs).
#
# Every command is run from one scratch directory on links with fixed short
# names (./kadrix list out.tdr), so that the length of the paths given here,
# or of the build directory, changes neither the arguments the programs see
# nor, through them, where the converter's allocations land (which moves its
# time by up to 70%; see bench/README.md).
set -euo pipefail
given=()
for path; do
    if [[ ! -f $path ]]; then
        echo "bench/run.sh: $path: no such file" >&2
        exit 1
    fi
    given+=("$(realpath -s "$path")")
done
cd "$(dirname "$0")/.."

# What a Debian machine needs for this script, and which package brings it.
missing=()
command -v cmake >/dev/null || missing+=(cmake)
command -v c++ >/dev/null || command -v g++ >/dev/null || missing+=(g++)
command -v awk >/dev/null || missing+=(mawk)
command -v iconv >/dev/null || missing+=(libc-bin)
if ((${#missing[@]})); then
    echo "bench/run.sh: missing, install with: apt-get install ${missing[*]}" >&2
    exit 1
fi
if ((BASH_VERSINFO[0] < 5)); then
    echo "bench/run.sh: needs bash 5 or later (for \$EPOCHREALTIME; Debian package bash)" >&2
    exit 1
fi
have_time=1
if [[ ! -x /usr/bin/time ]]; then
    have_time=0
    echo "note: /usr/bin/time is missing (Debian package time): no peak memory figures"
fi

build=${BENCH_BUILD_DIR:-build-bench}
pairs=${BENCH_PAIRS:-15}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKADRIX_BENCH=ON -DKADRIX_TESTS=OFF >/dev/null
cmake --build "$build" -j4 --target kadrix make_list line_count >/dev/null

build=$(realpath "$build")
lists="$build/lists"
mkdir -p "$lists"
work=$(mktemp -d "${TMPDIR:-/tmp}/kadrix-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
ln -s "$build/kadrix" "$work/kadrix"
ln -s "$build/bench/line_count" "$work/line_count"
cd "$work"
unset OLDPWD

processors=$(nproc)
# Pinning: the shell itself, so that every command it starts runs on the same
# processor.
if command -v taskset >/dev/null; then
    core=${BENCH_CORE:-$(taskset -pc $$ | awk -F': ' '{ n = split($2, r, /[,-]/); print r[n] }')}
    taskset -pc "$core" $$ >/dev/null
    pinned="pinned to processor $core"
else
    pinned="NOT pinned: taskset is missing (Debian package util-linux)"
fi
model=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo 2>/dev/null || true)
echo "kadrix benchmark, $(date -u '+%Y-%m-%d %H:%M UTC'), $(uname -srm), ${model:-unknown processor}, $processors processor(s)"
echo "$pairs rounds per figure, $pinned"
# kadrix flushes its directory to disk before the rename that puts it in
# place: what that costs depends on the file system it is written to.
fs_type=$(stat -f -c %T "$work" 2>/dev/null || echo unknown)
echo "directories written to $work, file system $fs_type (TMPDIR chooses)"

# The list a round works on, under its fixed name (or its own path).
use_list() {
    if [[ ${BENCH_DIRECT:-0} == 1 ]]; then
        list=$1
        out=$work/out.tdr
        kadrix=$work/kadrix
        counter=$work/line_count
    else
        ln -sfn "$(realpath "$1")" list
        list=list
        out=out.tdr
        kadrix=./kadrix
        counter=./line_count
    fi
    cat "$list" >/dev/null # into the page cache
}

# Microseconds of $loops back-to-back runs of "$@", in T. No subshell, so
# that the shell adds the same fork and exec to every command.
loops=1
timed() {
    local s=$EPOCHREALTIME i
    for ((i = 0; i < loops; i++)); do
        "$@" >/dev/null 2>&1 || true
    done
    local e=$EPOCHREALTIME
    T=$((${e/./} - ${s/./}))
}

# Median, quartiles and extremes of the numbers on standard input, one a line.
stats() {
    sort -g | awk -v fmt="$1" '
        { v[NR] = $1 }
        function q(p,   x, i, f) { x = 1 + (NR - 1) * p; i = int(x); f = x - i; return i < NR ? v[i] + f * (v[i + 1] - v[i]) : v[NR] }
        END { printf fmt " [" fmt " - " fmt ", extremes " fmt " - " fmt "]", q(0.5), q(0.25), q(0.75), v[1], v[NR] }'
}

# Ratios k/y per round, one a line, from two lists of times.
ratios() { paste -d' ' <(tr ' ' '\n' <<<"$1") <(tr ' ' '\n' <<<"$2") | awk '$2 > 0 { printf "%.6f\n", $1 / $2 }'; }
median_ms() { tr ' ' '\n' <<<"$1" | awk -v l="$loops" 'NF { printf "%.6f\n", $1 / l / 1000 }' | stats "%.2f"; }

# One line of each result: what was measured and its median ratio.
summary=()

# The same for kadrix on $list, each run writing a new directory: the
# names are cleared first, outside the timing.
timed_kadrix() {
    local names=("$out") i
    for ((i = 1; i < loops; i++)); do names+=("$out.$i"); done
    rm -f "${names[@]}"
    local s=$EPOCHREALTIME
    for i in "${names[@]}"; do
        "$kadrix" "$list" "$i" >/dev/null 2>&1 || true
    done
    local e=$EPOCHREALTIME
    T=$((${e/./} - ${s/./}))
}

# kadrix against the three yardsticks on one list, $loops runs per timing.
against_yardsticks() {
    local path=$1 title=$2 bytes k="" w="" c="" m="" r order
    use_list "$path"
    bytes=$(stat -L -c %s "$list")
    "$kadrix" "$list" "$out" >/dev/null 2>&1 && status=0 || status=$?
    printf '\n%s: %s, %d bytes, %d lines; kadrix exit status %d, %d directory entries\n' "$title" "$path" "$bytes" \
        "$(wc -l <"$list")" "$status" "$((($(stat -c %s "$out") - 64) / 86))"
    for ((r = 0; r < pairs; r++)); do
        # The order turns from round to round.
        for order in $(((r + 0) % 4)) $(((r + 1) % 4)) $(((r + 2) % 4)) $(((r + 3) % 4)); do
            case $order in
            0) timed_kadrix && k+=" $T" ;;
            1) timed wc -l "$list" && w+=" $T" ;;
            2) timed cat "$list" && c+=" $T" ;;
            3) timed "$counter" "$list" && m+=" $T" ;;
            esac
        done
    done
    printf '  wall ms per run, median [quartiles, extremes] of %d:\n' "$pairs"
    printf '    %-12s %s\n' kadrix "$(median_ms "$k")" "wc -l" "$(median_ms "$w")" "cat" "$(median_ms "$c")" \
        line_count "$(median_ms "$m")"
    printf '  kadrix / yardstick, median of the %d rounds [quartiles, extremes]:\n' "$pairs"
    R_wc=$(ratios "$k" "$w" | stats "%.2f")
    R_cat=$(ratios "$k" "$c" | stats "%.2f")
    R_count=$(ratios "$k" "$m" | stats "%.2f")
    printf '    %-12s %s\n' "/ wc -l" "$R_wc" "/ cat" "$R_cat" "/ line_count" "$R_count"
}

# Cost per byte of kadrix on a shape against the plain list, in rounds of
# the two.
per_byte_against_plain() {
    local path=$1 plain=$2 title=$3 limit=$4 against=${5:-plain rows} sb pb s="" p="" r ratio
    use_list "$plain"
    pb=$(stat -L -c %s "$list")
    use_list "$path"
    sb=$(stat -L -c %s "$list")
    for ((r = 0; r < pairs; r++)); do
        use_list "$path"
        timed_kadrix
        s+=" $T"
        use_list "$plain"
        timed_kadrix
        p+=" $T"
    done
    ratio=$(paste -d' ' <(tr ' ' '\n' <<<"$s") <(tr ' ' '\n' <<<"$p") |
        awk -v sb="$sb" -v pb="$pb" 'NF == 2 && $2 > 0 { printf "%.6f\n", ($1 / sb) / ($2 / pb) }' | stats "%.2f")
    printf '  %-40s %12d bytes, ns/byte %s; per byte / %s %s\n' "$title" "$sb" \
        "$(tr ' ' '\n' <<<"$s" | awk -v b="$sb" 'NF { printf "%.6f\n", $1 * 1000 / b }' | stats "%.3f")" "$against" "$ratio"
    summary+=("$(printf '%-44s %s  (%s)' "$title per byte / $against" "${ratio%% *}" "$limit")")
}

peak_kib() {
    use_list "$1"
    rm -f "$out"
    if ((have_time)); then
        /usr/bin/time -f %M "$kadrix" "$list" "$out" 2>&1 >/dev/null | tail -n 1
    else
        echo "-"
    fi
}

if ((${#given[@]})); then
    for path in "${given[@]}"; do
        loops=1
        against_yardsticks "$path" "list"
    done
    exit 0
fi

# The lists: the generator's seed is fixed, so they are the same bytes on
# every machine; each is made once.
make_list() {
    local name=$1 file
    shift
    file=$lists/$name
    [[ -f $file ]] || "$build/bench/make_list" "$@" "$file"
    printf '%s' "$file"
}
# A list saved in UTF-8 from one of them, made once too.
utf8_of() {
    local file=$lists/$1
    [[ -f $file ]] || iconv -f CP866 -t UTF-8 "$2" >"$file"
    printf '%s' "$file"
}
plain=$(make_list boards-100mb.lst 30000 100000000)
compact=$(make_list boards-compact-100mb.lst --compact 30000 100000000)
narrow=$(make_list boards-narrow-100mb.lst --narrow 30000 100000000)
plain_utf8=$(utf8_of boards-utf8.lst "$plain")
compact_utf8=$(utf8_of boards-compact-utf8.lst "$compact")
digits=$(make_list boards-digits-100mb.lst --digits 25000 100000000)
small=$(make_list boards-1000.lst 1000 0)
mb1=$(make_list boards-1mb.lst 300 1000000)
shapes=()
for s in nul cr long eof; do
    shapes+=("$s:$(make_list "boards-$s-100mb.lst" --shape=$s 300 100000000)")
done
large=
if [[ ${BENCH_LARGE:-0} == 1 ]]; then
    large=$(make_list boards-1gb.lst 30000 1000000000)
fi

loops=1
against_yardsticks "$plain" "plain rows, 100 MB"
summary+=("$(printf '%-44s %s  (at most 2.5x)' "100 MB list / wc -l" "${R_wc%% *}")")
against_yardsticks "$digits" "digits in ignored rows, empty names, 100 MB"
summary+=("$(printf '%-44s %s  (at most 3.5x)' "digits variant / wc -l" "${R_wc%% *}")")
against_yardsticks "$compact" "short rows (40-60 bytes, three columns, most without a number), 100 MB"
summary+=("$(printf '%-44s %s  (at most 2.5x, aim 2x)' "short rows / wc -l" "${R_wc%% *}")")
against_yardsticks "$narrow" "short rows of six columns (56 bytes, most without a number), 100 MB"
summary+=("$(printf '%-44s %s  (at most 2.5x)' "short rows of six columns / wc -l" "${R_wc%% *}")")
# The same list converted over the directory it made: a directory that
# holds nothing of the user's is read and judged first (it needs no
# backup), and checked again for a change before it is replaced.
over=""
fresh=""
use_list "$plain"
"$kadrix" "$list" "$out" >/dev/null 2>&1 || true
for ((r = 0; r < pairs; r++)); do
    timed "$kadrix" "$list" "$out"
    over+=" $T"
    timed_kadrix
    fresh+=" $T"
done
R_over=$(ratios "$over" "$fresh" | stats "%.2f")
printf '
plain rows, 100 MB, converted over the directory they made (%s entries) / into a new one:
  %s
' \
    "$((($(stat -c %s "$out") - 64) / 86))" "$R_over"
summary+=("$(printf '%-44s %s  (the cost of a directory in use)' "100 MB list over its directory / new" "${R_over%% *}")")

loops=20
against_yardsticks "$small" "1,000 boards ($loops runs per timing)"
summary+=("$(printf '%-44s %s  (at most 1.3x)' "1,000 boards / cat" "${R_cat%% *}")")

loops=1
printf '\nshapes, each in rounds with the plain 100 MB list:\n'
for entry in "${shapes[@]}"; do
    per_byte_against_plain "${entry#*:}" "$plain" "${entry%%:*}" "at most 3x"
done
if [[ -n $large ]]; then
    per_byte_against_plain "$large" "$plain" "1 GB of plain rows" "linear: about 1"
fi

# A list in UTF-8 against the same list in code page 866, per byte of each
# file; the directories must be the same bytes (said, never failed on).
printf '\nlists in UTF-8, each in rounds with its code page 866 original:\n'
for entry in "plain rows:$plain_utf8:$plain" "short rows:$compact_utf8:$compact"; do
    IFS=: read -r title utf8 original <<<"$entry"
    use_list "$original"
    "$kadrix" "$list" "$out" >/dev/null 2>&1 || true
    mv "$out" original.tdr
    use_list "$utf8"
    "$kadrix" "$list" "$out" >/dev/null 2>&1 || true
    if cmp -s "$out" original.tdr; then same="the same directory"; else same="A DIFFERENT DIRECTORY"; fi
    per_byte_against_plain "$utf8" "$original" "UTF-8, $title" "at most 1.5x" "code page 866"
    printf '  %-40s %s as from code page 866\n' "" "$same"
    summary[-1]+="  $same"
done

printf '\npeak resident memory of kadrix (KiB, from /usr/bin/time -f %%M):\n'
peaks=""
for f in "$mb1" "$plain" "$plain_utf8" $large; do
    p=$(peak_kib "$f")
    peaks+=" $p"
    printf '  %-28s %12d bytes  %s KiB\n' "$(basename "$f")" "$(stat -L -c %s "$f")" "$p"
done
summary+=("$(printf '%-44s%s KiB  (under 4096, flat)' "peak memory, 1 MB / 100 MB / UTF-8${large:+ / 1 GB}" "$peaks")")

printf '\nsummary (medians of %d rounds):\n' "$pairs"
printf '  %s\n' "${summary[@]}"
