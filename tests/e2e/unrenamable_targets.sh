#!/bin/sh
# Directories that this user may write but that cannot be renamed over: a
# file of another user in a sticky folder (run as nobody), a file that is a
# bind mount (in a private mount namespace), and a rename refused at the end
# (strace makes it fail with EPERM, EBUSY or EXDEV). Each run succeeds, the
# file written where it is, byte for byte the directory a plain run makes,
# and nothing is left beside it. A signal while the finished directory is
# written in place after a refused rename leaves the old directory or a
# whole one. The parts that this machine cannot run say why and are passed
# over; with none left the test is skipped.
#
#   unrenamable_targets.sh KADRIX
set -u
# wait_for_write
. "$(cd "$(dirname "$0")" && pwd)/held_write.sh"
kadrix=$(realpath "$1") || exit 1
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
cd "$work" || exit 1
cp "$kadrix" kadrix && chmod 755 kadrix

python3 -c '
rows = ["\u2502 Board %d \u2502 095-%07d \u2502 2400 \u2502 21:00 \u2502 09:00 \u2502 x \u2502" % (i, 1000000 + i)
        for i in range(2400)]
text = "Intro\r\n\u251c\u2500\u2500\u2524\r\n" + "\r\n".join(rows) + "\r\n\u2514\u2500\u2500\u2518\r\n"
open("in.lst", "wb").write(text.encode("cp866"))
'
chmod 644 in.lst
./kadrix in.lst expected.fon >/dev/null 2>&1 || { echo "the plain run failed"; exit 1; }
printf 'an older directory' >old.fon

failures=0

done_parts=0
fail() {
    echo "$1"
    failures=$((failures + 1))
}

# -- a sticky folder, and a file of root's that nobody may write
if [ "$(id -u)" -ne 0 ] || ! command -v setpriv >/dev/null 2>&1; then
    echo "sticky folder: passed over, it needs root and setpriv to run as nobody"
else
    done_parts=$((done_parts + 1))
    mkdir -m 1777 st && cp old.fon st/shared.fon && chmod 666 st/shared.fon
    setpriv --reuid=65534 --regid=65534 --clear-groups ./kadrix in.lst st/shared.fon >out 2>err
    status=$?
    [ $status -eq 0 ] || fail "sticky folder: status $status: $(tail -c 200 out) $(cat err)"
    cmp -s st/shared.fon expected.fon || fail "sticky folder: the directory is not the whole one"
    [ "$(ls st)" = shared.fon ] || fail "sticky folder: left behind: $(ls st)"
    [ "$(stat -c %u:%a st/shared.fon)" = 0:666 ] || fail "sticky folder: owner and mode $(stat -c %u:%a st/shared.fon)"
fi

# -- a file mounted over another
if ! unshare -m true 2>/dev/null; then
    echo "bind mount: passed over, this user may not make a mount namespace (unshare -m)"
else
    done_parts=$((done_parts + 1))
    mkdir bind && cp old.fon bind/a.fon && cp old.fon bind/b.fon
    unshare -m sh -c 'mount --bind bind/b.fon bind/a.fon && ./kadrix in.lst bind/a.fon >out 2>err &&
        cmp -s bind/a.fon expected.fon'
    status=$?
    [ $status -eq 0 ] || fail "bind mount: status $status: $(tail -c 200 out) $(cat err)"
    cmp -s bind/b.fon expected.fon || fail "bind mount: the mounted file is not the whole directory"
    cmp -s bind/a.fon old.fon || fail "bind mount: the file under the mount changed"
    [ "$(ls bind | tr '\n' ' ')" = "a.fon b.fon " ] || fail "bind mount: left behind: $(ls bind)"
fi

# -- a rename refused at the end
if ! command -v strace >/dev/null 2>&1 || ! strace -qq -o /dev/null true 2>/dev/null; then
    echo "refused rename: passed over, strace is not installed (Debian: strace) or cannot trace here"
else
    done_parts=$((done_parts + 1))
    mkdir late
    for error in EPERM EBUSY EXDEV EIO; do
        cp old.fon late/out.fon
        strace -qq -o /dev/null -e trace=renameat -e inject=renameat:error=$error ./kadrix in.lst late/out.fon \
            >out 2>err
        status=$?
        [ "$(ls late)" = out.fon ] || fail "rename refused with $error: left behind: $(ls late)"
        if [ $error = EIO ]; then
            # Not a refusal of this name: the run fails, the old file stays.
            [ $status -eq 1 ] || fail "rename failing with EIO: status $status"
            cmp -s late/out.fon old.fon || fail "rename failing with EIO: the old directory changed"
            grep -q -x 'kadrix: late/out.fon: Input/output error' err || fail "rename failing with EIO: $(cat err)"
        else
            [ $status -eq 0 ] || fail "rename refused with $error: status $status: $(cat err)"
            cmp -s late/out.fon expected.fon || fail "rename refused with $error: the directory is not the whole one"
        fi
    done

    # SIGTERM while each write of the file itself is held open.
    cp old.fon late/out.fon
    strace -qq -o trace -e trace=pwrite64,renameat -e inject=renameat:error=EBUSY ./kadrix in.lst late/out.fon \
        >/dev/null 2>&1
    # The writes after the refused rename are those of the file itself.
    before=$(sed -n '/^renameat(/q;p' trace | grep -c '^pwrite64(')
    total=$(grep -c '^pwrite64(' trace)
    first=$((before + 1))
    [ $((total - before)) -ge 6 ] || fail "refused rename: expected several writes in place, saw $((total - before))"
    n=${first:-1}
    while [ "$n" -le "$total" ]; do
        cp old.fon late/out.fon
        rm -f held
        strace -qq -o held -e trace=pwrite64,renameat -e inject=renameat:error=EBUSY \
            -e inject=pwrite64:delay_exit=1000000:when=$n ./kadrix in.lst late/out.fon >out 2>err &
        tracer=$!
        wait_for_write $n
        target=$(pgrep -P $tracer)
        [ -n "$target" ] && kill -TERM "$target"
        wait $tracer 2>/dev/null
        status=$?
        [ -n "$target" ] || fail "refused rename, SIGTERM at write #$n: kadrix ended before the signal"
        [ $status -eq 143 ] || fail "refused rename, SIGTERM at write #$n: status $status"
        [ "$(ls late)" = out.fon ] || fail "refused rename, SIGTERM at write #$n: left behind: $(ls late)"
        if ! cmp -s late/out.fon old.fon && ! python3 -c '
import sys
b = open(sys.argv[1], "rb").read()
e = open(sys.argv[2], "rb").read()
n = b[6] | b[7] << 8 if len(b) >= 64 else -1
sys.exit(0 if n >= 0 and len(b) == 64 + 86 * n and b[:6] == e[:6] and b[8:] == e[8:len(b)] else 1)
' late/out.fon expected.fon; then
            fail "refused rename, SIGTERM at write #$n: neither the old directory nor a whole one"
        fi
        n=$((n + 1))
    done
fi

[ $done_parts -gt 0 ] || exit 77
echo "$done_parts parts run, $failures wrong"
[ $failures -eq 0 ]
