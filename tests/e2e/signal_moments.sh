#!/bin/sh
# Signals at the moments where the program changes how it takes them, sent
# by strace as a call is entered. First SIGINT, SIGTERM and SIGHUP at each
# rt_sigaction call of a conversion and of an update (the handlers being set
# and taken away): every run ends with that signal's status, leaves the
# list as it was, an old directory old or the new one whole, a backup absent
# or whole, and no temporary file. Then SIGTERM at the rename that puts the
# new directory in place: the run ends with SIGTERM's status once it has
# told what it did, and the new directory stands; at the backup's rename,
# before it, the old directory stands and no report is printed. Each run is
# bounded by a timeout, which fails the test rather than hang it.
#
#   signal_moments.sh KADRIX LIST       exit 77 (skipped) without strace
set -u
kadrix=$(realpath "$1") || exit 1
list=$(realpath "$2") || exit 1
command -v strace >/dev/null 2>&1 || { echo "strace is not installed (Debian: strace)"; exit 77; }
command -v timeout >/dev/null 2>&1 || { echo "timeout is not installed (Debian: coreutils)"; exit 77; }
strace -qq -o /dev/null true 2>/dev/null || { echo "strace cannot trace here (ptrace refused)"; exit 77; }
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
cp "$list" in.lst
"$kadrix" in.lst expected.fon >expected.out || { echo "the run without signals failed"; exit 1; }
# A directory in use: its first board (entry 5) called 7 times (bytes
# 64-65), with the hours of an older list (bytes 72-85), which the update
# replaces with this list's.
python3 -c '
b = bytearray(open("expected.fon", "rb").read())
at = 64 + 4 * 86
b[at + 64] = 7
b[at + 72:at + 86] = b"1, 2".ljust(14, b"\0")
open("used.fon", "wb").write(b)
'
cp used.fon updated.fon
"$kadrix" --update in.lst updated.fon >/dev/null 2>report || { echo "the update without signals failed"; exit 1; }
cmp -s updated.bak used.fon || { echo "the update without signals kept no backup"; exit 1; }
rm updated.bak
# What the update says, its backup's line apart, with out.fon for its name.
sed -e 's/updated\.fon/out.fon/g' -e '/the old directory is kept as/d' report >report.txt

# Seconds a run may take; strace slows it, and a run that passes it hangs.
limit=10

# Sets up run/ for a mode: new (no directory), used (a directory in use,
# converted over: a backup), update (the same, updated).
prepare() {
    rm -rf run && mkdir run && cp in.lst run/
    case $1 in
    used | update) cp used.fon run/out.fon ;;
    esac
}

# The command line of a mode.
args() {
    case $1 in
    update) echo --update in.lst out.fon ;;
    *) echo in.lst out.fon ;;
    esac
}

# The directory a mode's run makes.
result() {
    case $1 in
    update) echo updated.fon ;;
    *) echo expected.fon ;;
    esac
}

# Runs kadrix in run/ for a mode under strace with these options; sets
# status (124 or 137: the time ran out). The shell's word on the signal
# goes nowhere.
traced() {
    mode=$1
    shift
    status=$({ (cd run && exec timeout -k 5 $limit strace -qq -o /dev/null "$@" "$kadrix" $(args $mode) \
        >../out 2>../err); echo $?; } 2>/dev/null)
}

# Why the files left in run/ are wrong for a mode, or nothing.
files_verdict() {
    mode=$1
    cmp -s run/in.lst in.lst || { echo "the list changed"; return; }
    left=$(ls -A run | grep -v -x -e in.lst -e out.fon -e out.bak)
    [ -n "$left" ] && { echo "left behind: $left"; return; }
    case $mode in
    new) [ ! -e run/out.fon ] || cmp -s run/out.fon expected.fon || echo "a directory not whole" ;;
    *) cmp -s run/out.fon used.fon || cmp -s run/out.fon "$(result $mode)" ||
        echo "neither the old directory nor the new one" ;;
    esac
    case $mode in
    new) [ -e run/out.bak ] && echo "a backup of no directory" ;;
    *) [ ! -e run/out.bak ] || cmp -s run/out.bak used.fon || echo "the backup is not whole" ;;
    esac
}

failures=0
runs=0
for mode in new used update; do
    prepare $mode
    count=$(cd run && strace -qq -o ../trace -e trace=rt_sigaction "$kadrix" $(args $mode) >/dev/null 2>&1
        grep -c '^rt_sigaction(' ../trace)
    [ "$count" -gt 0 ] || { echo "$mode: no rt_sigaction call traced"; failures=$((failures + 1)); }
    for sig in INT TERM HUP; do
        case $sig in INT) want=130 ;; TERM) want=143 ;; HUP) want=129 ;; esac
        n=1
        while [ "$n" -le "$count" ]; do
            prepare $mode
            traced $mode -e trace=rt_sigaction -e inject=rt_sigaction:signal=SIG$sig:when=$n
            runs=$((runs + 1))
            verdict=
            if [ $status -eq 124 ] || [ $status -eq 137 ]; then
                verdict="did not end within $limit s"
            elif [ $status -ne $want ]; then
                verdict="status $status, not $want"
            fi
            [ -z "$verdict" ] && verdict=$(files_verdict $mode)
            if [ -n "$verdict" ]; then
                echo "$mode, SIG$sig at rt_sigaction #$n of $count: $verdict"
                failures=$((failures + 1))
            fi
            n=$((n + 1))
        done
    done
done
echo "$runs runs with a signal at one rt_sigaction call, $failures wrong"

rename_failures=0
for mode in used update update-no-backup; do
    case $mode in
    update-no-backup) base=update ;;
    *) base=$mode ;;
    esac
    extra=
    [ $mode = update-no-backup ] && extra=--no-backup
    # The directory's rename is the one onto out.fon; a backup's comes first.
    prepare $base
    (cd run && strace -qq -o ../trace -e trace=renameat,rename,renameat2 "$kadrix" $extra $(args $base) \
        >/dev/null 2>&1)
    at=$(grep '^rename' trace | grep -n '"out\.fon")' | cut -d: -f1)
    bak=$(grep '^rename' trace | grep -n '"out\.bak")' | cut -d: -f1)
    if [ -z "$at" ]; then
        echo "$mode: no rename onto out.fon traced"
        rename_failures=$((rename_failures + 1))
        continue
    fi
    for n in $at $bak; do
        prepare $base
        status=$({ (cd run && exec timeout -k 5 $limit strace -qq -o /dev/null \
            -e trace=renameat,rename,renameat2 -e inject=renameat,rename,renameat2:signal=SIGTERM:when=$n \
            "$kadrix" $extra $(args $base) >../out 2>../err); echo $?; } 2>/dev/null)
        verdict=
        [ $status -eq 143 ] || verdict="status $status, not 143"
        if [ -z "$verdict" ]; then
            left=$(ls -A run | grep -v -x -e in.lst -e out.fon -e out.bak)
            [ -n "$left" ] && verdict="left behind: $left"
        fi
        if [ -z "$verdict" ] && [ "$n" = "$at" ]; then
            # The new directory stands, and the run said all it would have.
            cmp -s run/out.fon "$(result $base)" || verdict="the new directory is not in place"
            cmp -s out expected.out || verdict="standard output is not the whole run's: $(tail -c 40 out)"
            case $mode in
            used) grep -q '^kadrix: out\.fon: the old directory is kept as out\.bak; kadrix --update in\.lst out\.fon' err ||
                verdict="no backup's line: $(cat err)" ;;
            update*) grep -v '^kadrix: out\.fon: the old directory is kept as out\.bak$' err | cmp -s - report.txt ||
                verdict="the report was not printed whole: $(cat err)" ;;
            esac
            case $mode in
            update-no-backup) [ -e run/out.bak ] && verdict="a backup with --no-backup" ;;
            *) cmp -s run/out.bak used.fon || verdict="the backup is not whole" ;;
            esac
        elif [ -z "$verdict" ]; then
            # At the backup's rename the old directory still stands, and
            # nothing says otherwise.
            cmp -s run/out.fon used.fon || verdict="the old directory changed"
            cmp -s run/out.bak used.fon || verdict="the backup renamed is not whole"
            [ -s err ] && verdict="a report of what did not happen: $(cat err)"
        fi
        if [ -n "$verdict" ]; then
            echo "$mode, SIGTERM at rename #$n: $verdict"
            rename_failures=$((rename_failures + 1))
        fi
    done
done
echo "SIGTERM at the renames, $rename_failures wrong"
[ $failures -eq 0 ] && [ $rename_failures -eq 0 ]
