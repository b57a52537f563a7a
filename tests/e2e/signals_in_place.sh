#!/bin/sh
# A signal that ends a conversion written in place (the directory has a
# second name) while one of its writes is under way: strace holds each write
# of the file open in turn (delay_exit) while SIGINT or SIGTERM comes. After
# every run the file is either the old directory byte for byte or a whole
# one (its header counts exactly the entries it holds, all of this run), the
# other name shows the same bytes, nothing is left beside it, and the next
# conversion over it succeeds.
#
#   signals_in_place.sh KADRIX        exit 77 (skipped) without strace
set -u
# wait_for_write
. "$(cd "$(dirname "$0")" && pwd)/held_write.sh"
kadrix=$(realpath "$1") || exit 1
command -v strace >/dev/null 2>&1 || { echo "strace is not installed (Debian: strace)"; exit 77; }
strace -qq -o /dev/null true 2>/dev/null || { echo "strace cannot trace here (ptrace refused)"; exit 77; }
env --default-signal=INT true 2>/dev/null || { echo "env cannot reset a signal (coreutils 8.31 or later)"; exit 77; }
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

# Three blocks of entries and a few more.
python3 -c '
rows = ["\u2502 Board %d \u2502 095-%07d \u2502 2400 \u2502 21:00 \u2502 09:00 \u2502 x \u2502" % (i, 1000000 + i)
        for i in range(2400)]
text = "Intro\r\n\u251c\u2500\u2500\u2524\r\n" + "\r\n".join(rows) + "\r\n\u2514\u2500\u2500\u2518\r\n"
open("in.lst", "wb").write(text.encode("cp866"))
'
"$kadrix" in.lst expected.fon >/dev/null 2>&1 || { echo "the run without signals failed"; exit 1; }
# An old directory of two entries: its bytes are all overwritten by the first block.
python3 -c '
import sys
b = open("expected.fon", "rb").read()
open("old.fon", "wb").write(b[:4] + b[4:6] + bytes([2, 0]) + b[8:64] + b[64 + 86 * 5:64 + 86 * 7])
'

# True when the file is a directory whose header counts exactly what it
# holds, each entry as this run writes it.
is_whole_of_this_run() {
    python3 -c '
import sys
b = open(sys.argv[1], "rb").read()
e = open(sys.argv[2], "rb").read()
n = b[6] | b[7] << 8 if len(b) >= 64 else -1
sys.exit(0 if n >= 0 and len(b) == 64 + 86 * n and b[:6] == e[:6] and b[8:] == e[8:len(b)] else 1)
' "$1" expected.fon
}

count=$(cp old.fon out.fon && ln -f out.fon link.fon &&
    strace -qq -o trace -e trace=pwrite64 "$kadrix" in.lst out.fon >/dev/null 2>&1 && grep -c '^pwrite64(' trace)
[ "${count:-0}" -ge 6 ] || { echo "expected several writes in place, saw ${count:-none}"; exit 1; }

failures=0

runs=0
for signal in INT TERM; do
    n=1
    while [ "$n" -le "$count" ]; do
        cp old.fon out.fon && ln -f out.fon link.fon
        rm -f held
        env --default-signal=INT strace -qq -o held -e trace=pwrite64 \
            -e inject=pwrite64:delay_exit=1000000:when=$n "$kadrix" in.lst out.fon >out 2>err &
        tracer=$!
        wait_for_write $n
        target=$(pgrep -P $tracer)
        [ -n "$target" ] && kill -$signal "$target"
        wait $tracer 2>/dev/null
        status=$?
        runs=$((runs + 1))
        verdict=
        [ -n "$target" ] || verdict="kadrix ended before the signal"
        case $signal in INT) want=130 ;; TERM) want=143 ;; esac
        [ -z "$verdict" ] && [ $status -ne $want ] && verdict="status $status, not $want"
        left=$(ls | grep -v -x -e in.lst -e expected.fon -e old.fon -e out.fon -e link.fon -e out -e err -e trace -e held)
        [ -z "$verdict" ] && [ -n "$left" ] && verdict="left behind: $left"
        [ -z "$verdict" ] && ! cmp -s out.fon link.fon && verdict="the two names differ"
        [ -z "$verdict" ] && ! cmp -s out.fon old.fon && ! is_whole_of_this_run out.fon &&
            verdict="neither the old directory nor a whole one: $(wc -c <out.fon) bytes"
        if [ -z "$verdict" ]; then
            "$kadrix" in.lst out.fon >/dev/null 2>&1 && cmp -s out.fon expected.fon ||
                verdict="the next conversion over it failed"
        fi
        if [ -n "$verdict" ]; then
            echo "SIG$signal during write #$n: $verdict"
            failures=$((failures + 1))
        fi
        n=$((n + 1))
    done
done
echo "$runs runs with a signal during a write in place, $failures wrong"
[ $failures -eq 0 ]
