#!/bin/sh
# Makes each file system call of a conversion fail in turn (strace's fault
# injection) and checks the user's files after every run: the list is never
# changed and no temporary file is left; a run that succeeds leaves the whole
# directory; a run that fails leaves an old directory byte for byte, makes no
# new one, and leaves a file written in place (it has a second name) a whole
# directory. A failing standard output is no failure of the directory: that
# run keeps it and says so on standard error. A message about a file is
# followed on standard error by the injected error as its reason. An update
# (--update) that fails leaves the old directory byte for byte, replaced or
# written in place; one that succeeds leaves the whole updated directory.
# Then each call is made to end the run with SIGKILL instead (see below).
#
#   injected_faults.sh KADRIX LIST       exit 77 (skipped) without strace
set -u
kadrix=$(realpath "$1") || exit 1
list=$(realpath "$2") || exit 1
command -v strace >/dev/null 2>&1 || { echo "strace is not installed (Debian: strace)"; exit 77; }
strace -qq -o /dev/null true 2>/dev/null || { echo "strace cannot trace here (ptrace refused)"; exit 77; }
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
cp "$list" in.lst
"$kadrix" in.lst expected.fon >/dev/null || { echo "the run without faults failed"; exit 1; }
printf 'an older directory' >old.fon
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
"$kadrix" --update in.lst updated.fon >/dev/null 2>&1 || { echo "the update without faults failed"; exit 1; }
cmp -s updated.fon used.fon && { echo "the update without faults changed nothing"; exit 1; }

# True when the file is a directory whose header counts exactly what it holds.
is_whole() {
    python3 -c '
import sys
b = open(sys.argv[1], "rb").read()
sys.exit(0 if len(b) >= 64 and b[:4] == b"\x1a\x29\x2b\x2e" and len(b) == 64 + 86 * (b[6] | b[7] << 8) else 1)
' "$1"
}

# Sets up run/ for a mode: old (an old directory), new (none), linked (a
# second name), update and update-linked (a directory in use, updated).
prepare() {
    rm -rf run && mkdir run && cp in.lst run/
    case $1 in
    old) cp old.fon run/out.fon ;;
    linked) cp old.fon run/out.fon && ln run/out.fon run/link.fon ;;
    update) cp used.fon run/out.fon ;;
    update-linked) cp used.fon run/out.fon && ln run/out.fon run/link.fon ;;
    esac
}

# The command line of a mode.
args() {
    case $1 in
    update | update-linked) echo --update in.lst out.fon ;;
    *) echo in.lst out.fon ;;
    esac
}

failures=0
runs=0
for mode in old new linked update update-linked; do
    for call in openat read write pwrite64 pread64 fsync ftruncate fchmod fchown renameat unlinkat newfstatat readlink flock \
        getrandom close; do
        prepare $mode
        count=$(cd run && strace -qq -o ../trace -e trace=$call "$kadrix" $(args $mode) >/dev/null 2>&1
            grep -c "^$call(" ../trace)
        n=1
        while [ "$n" -le "$count" ]; do
            prepare $mode
            (cd run && strace -qq -o /dev/null -e trace=$call -e inject=$call:error=EIO:when=$n \
                "$kadrix" $(args $mode) >../out 2>../err)
            status=$?
            runs=$((runs + 1))
            verdict=
            cmp -s run/in.lst in.lst || verdict="the list changed"
            left=$(ls run | grep -v -x -e in.lst -e out.fon -e link.fon)
            [ -n "$left" ] && verdict="left behind: $left"
            if [ -z "$verdict" ]; then
                if [ $status -eq 0 ] || grep -q '^kadrix: standard output:' err; then
                    case $mode in
                    update*) cmp -s run/out.fon updated.fon || verdict="the directory kept is not the whole update" ;;
                    *) cmp -s run/out.fon expected.fon || verdict="the directory kept is not the whole one" ;;
                    esac
                else
                    case $mode in
                    old) cmp -s run/out.fon old.fon || verdict="the old directory changed" ;;
                    new) [ -e run/out.fon ] && verdict="a directory was made" ;;
                    linked) cmp -s run/out.fon old.fon || is_whole run/out.fon ||
                        verdict="the file written in place is not a whole directory" ;;
                    update*) cmp -s run/out.fon used.fon || verdict="the directory updated changed" ;;
                    esac
                fi
            fi
            # A message about a file names the injected error as its reason.
            if [ -z "$verdict" ] && grep -q '^Can not \(open\|read\|write\) \(in\|out\)put file\.$' out &&
                ! grep -q -x 'kadrix: \(in\.lst\|out\.fon\): Input/output error' err; then
                verdict="no reason after the message: $(cat err)"
            fi
            if [ -n "$verdict" ]; then
                echo "$mode, $call #$n fails: status $status: $verdict"
                failures=$((failures + 1))
            fi
            n=$((n + 1))
        done
    done
done
echo "$runs runs with one failing call, $failures wrong"

# SIGKILL as each call is entered: nothing can be undone then. An old
# directory is afterwards the old one or the new one, byte for byte; a file
# in place has a header that counts only whole entries of this run (0 at
# worst: its contents and its length change in separate calls); and the next
# conversion succeeds and removes the temporary file left behind.
counts_only_entries_of_this_run() {
    python3 -c '
import sys
b = open(sys.argv[1], "rb").read()
e = open(sys.argv[2], "rb").read()
n = b[6] | b[7] << 8 if len(b) >= 64 else -1
sys.exit(0 if n >= 0 and b[:4] == e[:4] and len(b) >= 64 + 86 * n and b[64:64 + 86 * n] == e[64:64 + 86 * n] else 1)
' "$1" expected.fon
}
killed=0
kill_failures=0
for mode in old new linked; do
    for call in openat read write pwrite64 pread64 fsync ftruncate fchmod renameat unlinkat newfstatat flock close; do
        prepare $mode
        count=$(cd run && strace -qq -o ../trace -e trace=$call "$kadrix" in.lst out.fon >/dev/null 2>&1
            grep -c "^$call(" ../trace)
        n=1
        while [ "$n" -le "$count" ]; do
            prepare $mode
            # The subshell waits for strace, and its word on the kill goes nowhere.
            (cd run && strace -qq -o /dev/null -e trace=$call -e inject=$call:signal=SIGKILL:when=$n \
                "$kadrix" in.lst out.fon >/dev/null 2>&1; :) 2>/dev/null
            killed=$((killed + 1))
            verdict=
            cmp -s run/in.lst in.lst || verdict="the list changed"
            if [ -z "$verdict" ]; then
                case $mode in
                old) cmp -s run/out.fon old.fon || cmp -s run/out.fon expected.fon ||
                    verdict="neither the old directory nor the new one" ;;
                new) [ ! -e run/out.fon ] || cmp -s run/out.fon expected.fon || verdict="a directory not whole" ;;
                linked) cmp -s run/out.fon old.fon || counts_only_entries_of_this_run run/out.fon ||
                    verdict="the header counts entries that are not whole or not of this run" ;;
                esac
            fi
            if [ -z "$verdict" ]; then
                (cd run && "$kadrix" in.lst out.fon >/dev/null 2>&1) || verdict="the next conversion failed"
                cmp -s run/out.fon expected.fon || verdict="the next conversion's directory is not the whole one"
                left=$(ls run | grep -v -x -e in.lst -e out.fon -e link.fon)
                [ -n "$left" ] && verdict="the next conversion left: $left"
            fi
            if [ -n "$verdict" ]; then
                echo "$mode, SIGKILL at $call #$n: $verdict"
                kill_failures=$((kill_failures + 1))
            fi
            n=$((n + 1))
        done
    done
done
echo "$killed runs killed at one call, $kill_failures wrong"
[ $failures -eq 0 ] && [ $kill_failures -eq 0 ]
