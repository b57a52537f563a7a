#!/bin/sh
# Run where the package is installed (in a throwaway root, or on the host
# with KADRIX_DPKG_ROOT set to the folder given to dpkg --root): installs
# it, runs the installed programs, removes it and looks for anything of it
# left. Writes CHECK_DIR/out/log, the directory made, and out/status, "ok"
# or "failed"; exits 0 either way, so that the root's maker goes on to copy
# the results out.
# Usage: installed_checks.sh CHECK_DIR ROOT
set -u
check=$1 root=${2%/}
out=$check/out
mkdir -p "$out"
exec >"$out/log" 2>&1
echo failed >"$out/status"

if [ -n "${KADRIX_DPKG_ROOT-}" ]; then
    mkdir -p "$root/var/log"
    dpkg() { command dpkg --root="$root" --log="$root/var/log/dpkg.log" --force-not-root --force-depends "$@"; }
fi
fail() {
    echo "FAILED: $*"
    exit 0
}
step() { echo "-- $*"; }

step "dpkg -i kadrix.deb"
dpkg -i "$check/kadrix.deb" || fail "the package does not install"
dpkg -L kadrix >"$out/files" || fail "dpkg does not list the package's files"
for f in /usr/bin/kadrix /usr/bin/kadrix-show /usr/share/man/man1/kadrix.1.gz /usr/share/man/man1/kadrix-show.1.gz \
    /usr/share/doc/kadrix/copyright /usr/share/doc/kadrix/changelog.gz /usr/share/doc/kadrix/examples/boards.lst \
    /usr/share/bash-completion/completions/kadrix /usr/share/bash-completion/completions/kadrix-show \
    /usr/share/kadrix/kadrix.html; do
    [ -f "$root$f" ] || fail "$f is not installed"
done

step "kadrix --version"
"$root/usr/bin/kadrix" --version || fail "kadrix --version"
example=/usr/share/doc/kadrix/examples/boards.lst
step "kadrix $example boards.fon (in $check)"
cd "$check" || fail "no $check"
"$root/usr/bin/kadrix" "$root$example" boards.fon >convert.out || fail "the conversion failed: $(cat convert.out)"
tr '\r' '\n' <convert.out | tail -n 2
cp boards.fon "$out/boards.fon"
step "kadrix-show boards.fon"
LC_ALL=C.UTF-8 "$root/usr/bin/kadrix-show" boards.fon >show.out || fail "kadrix-show failed"
head -n 7 show.out
step "kadrix-show --settings /usr/bin/kadrix"
"$root/usr/bin/kadrix-show" --settings "$root/usr/bin/kadrix" | head -n 4 || fail "no settings in the installed kadrix"

# As an ordinary user, where there is one who may not write the program
# (in a user namespace, root's files may be everybody's).
as_user() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
if [ "$(id -u)" -ne 0 ] || ! as_user true 2>/dev/null ||
    as_user sh -c 'test -w "$1" || test -w "${1%/*}"' _ "$root/usr/bin/kadrix"; then
    step "kadrix /C as an ordinary user: skipped, no user here who may not write $root/usr/bin/kadrix"
else
    step "kadrix /C as an ordinary user"
    status=0
    as_user "$root/usr/bin/kadrix" /C </dev/null >c.out 2>c.err || status=$?
    cat c.out c.err
    [ "$status" -eq 1 ] || fail "kadrix /C exited $status"
    grep -q "^kadrix: $root/usr/bin/kadrix: Permission denied; to keep settings of your own, copy it: install " c.err ||
        fail "kadrix /C does not say how to configure a copy"
fi

step "dpkg --purge kadrix"
dpkg --purge kadrix || fail "the package does not purge"
if dpkg -s kadrix >/dev/null 2>&1; then
    fail "dpkg still knows the package"
fi
left=0
while read -r f; do
    p=$root$f
    [ -e "$p" ] || [ -L "$p" ] || continue
    # A folder that holds the files of others stays.
    if [ -d "$p" ] && [ ! -L "$p" ] && { [ -n "$(ls -A "$p")" ] || dpkg -S "$f" >/dev/null 2>&1; }; then
        continue
    fi
    echo "left behind: $f"
    left=1
done <"$out/files"
[ "$left" -eq 0 ] || fail "files of the package are left after the purge"
echo "no file of the package is left"
echo ok >"$out/status"
