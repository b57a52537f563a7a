#!/bin/bash
# Makes the Debian package from this build and checks it as Debian would:
# lintian with no error and no warning, then installed into a throwaway
# Debian made by mmdebstrap, where the installed kadrix converts the
# example list the package ships, and removed again, leaving no file of it
# behind. Before packaging, the build's own kadrix is configured with a
# scripted /C (and given back its bytes at the end): the package must
# still carry the shipped settings. Where
# mmdebstrap cannot make a root (not installed, no mirror), the package is
# installed with dpkg --root into an empty folder instead, and the programs
# run on this system's libraries.
# The web page built in WEB_BUILD_DIR ships as /usr/share/kadrix/kadrix.html.
# Usage: deb_test.sh CPACK BUILD_DIR SOURCE_DIR VERSION WEB_BUILD_DIR
# KADRIX_PACKAGE_ROOT=dpkg in the environment takes the fallback at once.
# Exit status 77: neither lintian nor dpkg is there (not a Debian system).
set -euo pipefail
cpack=$1 build=$2 source=$3 version=$4 web=${5-}
here=$(cd "$(dirname "$0")" && pwd)

for tool in dpkg dpkg-deb lintian; do
    if ! command -v "$tool" >/dev/null; then
        echo "$tool is not installed (tools/setup ci installs it): the package is not checked"
        exit 77
    fi
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"

echo "== build/kadrix configured with /C first, as the README (\"The settings and /C\") does it"
command -v setsid >/dev/null || { echo "setsid is not installed (Debian: util-linux)"; exit 1; }
cp -p "$build/kadrix" "$scratch/kadrix-as-built"
# Given back whole, by a rename: the other tests may be reading it.
restore() {
    cp -p "$scratch/kadrix-as-built" "$build/kadrix.restoring" && mv -f "$build/kadrix.restoring" "$build/kadrix"
}
trap 'restore; rm -rf "$scratch"' EXIT
# Local prefix 1, long prefix 2, local code 044, long text kept, 9600 baud, the rest kept.
printf '1\n2\n044\n\n4\n\n\n\n\n\n' | setsid -w "$build/kadrix" /C >"$scratch/configure.out"
tail -n 1 "$scratch/configure.out"
"$build/kadrix-show" --settings "$build/kadrix" >"$scratch/configured.settings"
grep -qx 'Your local code: 044' "$scratch/configured.settings" ||
    { cat "$scratch/configured.settings"; echo "/C did not configure build/kadrix"; exit 1; }

"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/cpack" >"$scratch/cpack.log" ||
    { cat "$scratch/cpack.log"; exit 1; }
deb=$scratch/cpack/kadrix_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { echo "no $(basename "$deb") made:"; ls "$scratch/cpack"; exit 1; }

echo "== $(basename "$deb")"
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"

echo "== lintian"
# Every tag shown, the overridden and the informational ones too; an error
# or a warning (a line E: or W:) fails.
lintian --fail-on none --display-info --show-overrides "$deb" 2>&1 | grep -v 'running with root privileges' |
    tee "$scratch/lintian.log"
if grep -q '^[EW]: ' "$scratch/lintian.log"; then
    echo "lintian gives errors or warnings"
    exit 1
fi
echo "lintian: no error and no warning"

echo "== the programs in the package"
dpkg-deb -x "$deb" "$scratch/unpacked"
for program in kadrix kadrix-show; do
    if ! file -b "$scratch/unpacked/usr/bin/$program" | grep -q ', stripped'; then
        echo "$program is not stripped: $(file -b "$scratch/unpacked/usr/bin/$program")"
        exit 1
    fi
done
# The settings block survives the stripping, and it holds the shipped
# settings, not those /C stored in build/kadrix.
"$build/kadrix-show" --settings "$scratch/unpacked/usr/bin/kadrix" >"$scratch/packaged.settings"
"$build/kadrix-show" --settings "$build/tests/kadrix-pristine" >"$scratch/built.settings"
cat "$scratch/packaged.settings"
diff <(tail -n +2 "$scratch/built.settings") <(tail -n +2 "$scratch/packaged.settings")
grep -qx 'Your local code: 095' "$scratch/packaged.settings"
echo "stripped; kadrix holds the shipped settings, whatever /C stored in build/kadrix"
cmp "$source/examples/boards.lst" "$scratch/unpacked/usr/share/doc/kadrix/examples/boards.lst"
echo "the example list ships as /usr/share/doc/kadrix/examples/boards.lst"
if [ -z "$web" ]; then
    echo "no web page to ship: configure with -DKADRIX_WEB_BUILD_DIR=<the web preset's build folder>"
    exit 1
fi
cmp "$web/kadrix.html" "$scratch/unpacked/usr/share/kadrix/kadrix.html"
echo "the web page ships as /usr/share/kadrix/kadrix.html"

# What the installed kadrix must write: the build's own program on the example.
cp "$source/examples/boards.lst" "$scratch/boards.lst"
(cd "$scratch" && "$build/tests/kadrix-pristine" boards.lst expected.fon >/dev/null)

mkdir "$scratch/check"
cp "$deb" "$scratch/check/kadrix.deb"
cp "$here/installed_checks.sh" "$scratch/check/"
chmod -R a+rX "$scratch/check"

made_root=false
if [ "${KADRIX_PACKAGE_ROOT-}" = dpkg ]; then
    echo "KADRIX_PACKAGE_ROOT=dpkg: no throwaway root"
elif ! command -v mmdebstrap >/dev/null; then
    echo "mmdebstrap is not installed (tools/setup ci installs it)"
elif ! { [ "$(id -u)" -eq 0 ] || unshare --user --map-root-user true 2>/dev/null; }; then
    echo "mmdebstrap can make no root here: not root, and no user namespaces"
else
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
    echo "== a throwaway $codename root from mmdebstrap --variant=minbase"
    # The checks run in the root through its hooks; the root itself is
    # thrown away (target /dev/null) when they are done.
    if mmdebstrap --variant=minbase --quiet \
        --customize-hook="copy-in $scratch/check /tmp" \
        --customize-hook='chroot "$1" sh /tmp/check/installed_checks.sh /tmp/check /' \
        --customize-hook="copy-out /tmp/check/out $scratch" \
        "$codename" /dev/null >"$scratch/mmdebstrap.log" 2>&1; then
        made_root=true
        cat "$scratch/out/log"
    elif [ -f "$scratch/out/status" ]; then
        cat "$scratch/mmdebstrap.log"
        exit 1
    else
        echo "mmdebstrap could not make the root:"
        tail -n 5 "$scratch/mmdebstrap.log"
    fi
fi
if ! $made_root; then
    echo "== the fallback: dpkg --root into an empty folder, the programs on this system's libraries"
    root=$scratch/root
    mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info" "$root/tmp"
    touch "$root/var/lib/dpkg/status"
    mv "$scratch/check" "$root/tmp/check"
    KADRIX_DPKG_ROOT=$root sh "$here/installed_checks.sh" "$root/tmp/check" "$root"
    mkdir -p "$scratch/out"
    cp "$root/tmp/check/out/"* "$scratch/out/"
    cat "$scratch/out/log"
fi

[ "$(cat "$scratch/out/status")" = ok ] || exit 1
cmp "$scratch/expected.fon" "$scratch/out/boards.fon"
echo "the installed kadrix wrote the shipped example's directory byte for byte as the build's"
