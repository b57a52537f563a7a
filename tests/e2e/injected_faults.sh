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
# written in place, says why on standard error, and leaves its backup
# (out.bak) absent or whole; one that succeeds leaves the whole updated
# directory and the whole backup. Then each call is made to end the run
# with SIGKILL instead (see below).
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
cmp -s updated.bak used.fon || { echo "the update without faults kept no backup"; exit 1; }
rm updated.bak
# A directory in use whose update is shorter than it: the same with boards
# of an older list after it, as a conversion wrote them, which the update
# drops.
python3 -c '
b = bytearray(open("used.fon", "rb").read())
at = 64 + 4 * 86
for i in range(5):
    e = bytearray(b[at:at + 86])
    e[0:25] = ("Gone %d" % i).encode().ljust(25, b"\0")
    e[25:42] = ("555000%d" % i).encode().ljust(17, b"\0")
    e[64] = 0
    b += e
n = (len(b) - 64) // 86
b[6] = n & 0xFF
b[7] = n >> 8
open("long.fon", "wb").write(b)
'
cp long.fon shortened.fon
"$kadrix" --update in.lst shortened.fon >/dev/null 2>&1 || { echo "the update of long.fon failed"; exit 1; }
[ "$(wc -c <shortened.fon)" -lt "$(wc -c <long.fon)" ] || { echo "the update of long.fon is not shorter"; exit 1; }
rm shortened.bak

# True when the file is a directory whose header counts exactly what it holds.
is_whole() {
    python3 -c '
import sys
b = open(sys.argv[1], "rb").read()
sys.exit(0 if len(b) >= 64 and b[:4] == b"\x1a\x29\x2b\x2e" and len(b) == 64 + 86 * (b[6] | b[7] << 8) else 1)
' "$1"
}

# Sets up run/ for a mode: old (an old directory), new (none), linked (a
# second name), update and update-linked (a directory in use, updated);
# for the kills below, shorten and shorten-linked (long.fon, updated), and
# shorten-again (the same with an earlier run's backup, expected.fon).
prepare() {
    rm -rf run && mkdir run && cp in.lst run/
    case $1 in
    old) cp old.fon run/out.fon ;;
    linked) cp old.fon run/out.fon && ln run/out.fon run/link.fon ;;
    update) cp used.fon run/out.fon ;;
    update-linked) cp used.fon run/out.fon && ln run/out.fon run/link.fon ;;
    shorten) cp long.fon run/out.fon ;;
    shorten-again) cp long.fon run/out.fon && cp expected.fon run/out.bak ;;
    shorten-linked) cp long.fon run/out.fon && ln run/out.fon run/link.fon && cp expected.fon run/out.bak ;;
    esac
}

# The command line of a mode.
args() {
    case $1 in
    update | update-linked | shorten*) echo --update in.lst out.fon ;;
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
            left=$(ls -A run | grep -v -x -e in.lst -e out.fon -e link.fon -e out.bak)
            # A temporary file that could not be removed is the next run's
            # to remove: its name has kadrix's whole form, and nobody holds it.
            if [ -n "$left" ] && [ $call = unlinkat ] && [ -z "$(echo "$left" | grep -v -x '\.out\.fon\.kadrix-[A-Za-z0-9]\{6\}')" ]; then
                cp run/out.fon kept.fon
                (cd run && "$kadrix" in.lst out.fon >/dev/null 2>&1)
                left=$(ls -A run | grep -v -x -e in.lst -e out.fon -e link.fon -e out.bak)
                [ -n "$left" ] && left="$left (the next run did not remove it)"
                cat kept.fon >run/out.fon
            fi
            [ -n "$left" ] && verdict="left behind: $left"
            case $mode in
            update*) [ ! -e run/out.bak ] || cmp -s run/out.bak used.fon || verdict="the backup is not whole" ;;
            *) [ -e run/out.bak ] && verdict="a backup of no directory in use" ;;
            esac
            if [ -z "$verdict" ]; then
                if [ $status -eq 0 ] || grep -q '^kadrix: standard output:' err; then
                    case $mode in
                    update*) cmp -s run/out.fon updated.fon || verdict="the directory kept is not the whole update"
                        [ -e run/out.bak ] || verdict="no backup" ;;
                    *) cmp -s run/out.fon expected.fon || verdict="the directory kept is not the whole one" ;;
                    esac
                else
                    case $mode in
                    old) cmp -s run/out.fon old.fon || verdict="the old directory changed" ;;
                    new) [ -e run/out.fon ] && verdict="a directory was made" ;;
                    linked) cmp -s run/out.fon old.fon || is_whole run/out.fon ||
                        verdict="the file written in place is not a whole directory" ;;
                    update*) cmp -s run/out.fon used.fon || verdict="the directory updated changed"
                        [ -s err ] || verdict="a failed update that says nothing on standard error" ;;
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
# directory that is replaced is afterwards the old one or the new one, byte
# for byte. A file written in place (it has a second name) is the old one,
# the new one, or a file cut off within the copy, which starts with eight
# zero bytes (its directory's start is written last) or holds the new
# directory and the old one's tail (its length is cut last): the next
# update refuses it with its reason, and leaves it. An update's backup is
# absent, as it was before (an earlier run's), or the whole old directory,
# and it is whole whenever the directory in place is neither old nor new.
# The next conversion or update succeeds, but for that refusal, and removes
# the temporary files left behind.
kill_sweep() { # mode old new: the files before and after a run
    mode=$1 before=$2 after=$3
    for call in openat read write pwrite64 pread64 fsync ftruncate fchmod renameat unlinkat newfstatat flock close; do
        prepare $mode
        count=$(cd run && strace -qq -o ../trace -e trace=$call "$kadrix" $(args $mode) >/dev/null 2>&1
            grep -c "^$call(" ../trace)
        n=1
        while [ "$n" -le "$count" ]; do
            prepare $mode
            earlier=
            [ -e run/out.bak ] && earlier=expected.fon
            # The subshell waits for strace, and its word on the kill goes nowhere.
            (cd run && strace -qq -o /dev/null -e trace=$call -e inject=$call:signal=SIGKILL:when=$n \
                "$kadrix" $(args $mode) >/dev/null 2>&1; :) 2>/dev/null
            killed=$((killed + 1))
            verdict=
            refused=
            cmp -s run/in.lst in.lst || verdict="the list changed"
            if [ -z "$verdict" ]; then
                case $mode in
                new) [ ! -e run/out.fon ] || cmp -s run/out.fon "$after" || verdict="a directory not whole" ;;
                *linked)
                    if ! cmp -s run/out.fon "$before" && ! cmp -s run/out.fon "$after"; then
                        cp run/out.fon broken.fon
                        (cd run && "$kadrix" --update in.lst out.fon >/dev/null 2>../err)
                        status=$?
                        if [ $status -ne 1 ] || ! cmp -s run/out.fon broken.fon ||
                            ! grep -q '^kadrix: out\.fon: not a Telix dialing directory: ' err; then
                            verdict="a file in place that the next update does not refuse (status $status: $(cat err))"
                        fi
                        refused=yes
                        cut_off=$((cut_off + 1))
                    fi ;;
                *) cmp -s run/out.fon "$before" || cmp -s run/out.fon "$after" ||
                    verdict="neither the old directory nor the new one" ;;
                esac
            fi
            if [ -z "$verdict" ] && [ -e run/out.bak ]; then
                case $mode in
                shorten*) cmp -s run/out.bak "$before" || { [ -n "$earlier" ] && cmp -s run/out.bak "$earlier"; } ||
                    verdict="the backup is neither the earlier one nor whole" ;;
                *) verdict="a backup of no directory in use" ;;
                esac
            fi
            case $mode in
            shorten*) if [ -z "$verdict" ] && [ -n "$refused" ] && ! cmp -s run/out.bak "$before"; then
                verdict="a directory in place cut off, and no whole backup"
            fi ;;
            esac
            if [ -z "$verdict" ] && [ -z "$refused" ]; then
                (cd run && "$kadrix" $(args $mode) >/dev/null 2>&1) || verdict="the next run failed"
                cmp -s run/out.fon "$after" || verdict="the next run's directory is not the whole one"
                left=$(ls -A run | grep -v -x -e in.lst -e out.fon -e link.fon -e out.bak)
                [ -n "$left" ] && verdict="the next run left: $left"
            fi
            if [ -n "$verdict" ]; then
                echo "$mode, SIGKILL at $call #$n: $verdict"
                kill_failures=$((kill_failures + 1))
            fi
            n=$((n + 1))
        done
    done
}
killed=0
kill_failures=0
cut_off=0
kill_sweep old old.fon expected.fon
kill_sweep new old.fon expected.fon
kill_sweep linked old.fon expected.fon
kill_sweep shorten long.fon shortened.fon
kill_sweep shorten-again long.fon shortened.fon
kill_sweep shorten-linked long.fon shortened.fon
echo "$killed runs killed at one call, $kill_failures wrong; $cut_off left a copy in place cut off, which the next update refused"
[ $failures -eq 0 ] && [ $kill_failures -eq 0 ]
