#!/bin/bash
# Makes the Windows zip from a Windows build whose own kadrix.exe was first
# configured with /C (it gets its bytes back at the end), unpacks it into a
# fresh folder as a user would, and under wine checks that the packaged
# kadrix.exe holds the shipped settings, converts the example list the zip
# ships, runs README.txt's example of /C with answer lines from a file as
# it is written there, and shows the result. The web page the Windows
# build's cache names (KADRIX_WEB_BUILD_DIR) is in the zip beside them.
# Usage: zip_test.sh CPACK WINE WINDOWS_BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail
cpack=$1 wine=$2 windows_build=$3 source=$4 version=$5

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
in_build_wine() { (cd "$windows_build" && WINEPREFIX="$windows_build/wine" WINEDEBUG=-all "$wine" "$@"); }

echo "== the build's own kadrix.exe configured first: local code 044"
cp -p "$windows_build/kadrix.exe" "$scratch/kadrix-as-built.exe"
answers_in_build=$windows_build/zip-test-answers.txt
# Given back whole, by a rename; the copy /C set aside goes too.
restore() {
    cp -p "$scratch/kadrix-as-built.exe" "$windows_build/kadrix.exe.restoring" &&
        mv -f "$windows_build/kadrix.exe.restoring" "$windows_build/kadrix.exe"
    rm -f "$windows_build/kadrix.exe.set-aside" "$answers_in_build"
}
trap 'restore; rm -rf "$scratch"' EXIT
printf '1\r\n1\r\n044\r\n' >"$answers_in_build"
in_build_wine cmd /c "kadrix.exe /C < zip-test-answers.txt" </dev/null | tr -d '\r' | tail -n 1
in_build_wine kadrix-show.exe --settings kadrix.exe | tr -d '\r' | grep -qx 'Your local code: 044' ||
    { echo "/C did not configure $windows_build/kadrix.exe"; exit 1; }

"$cpack" -G ZIP --config "$windows_build/CPackConfig.cmake" -B "$scratch/cpack" >"$scratch/cpack.log" ||
    { cat "$scratch/cpack.log"; exit 1; }
name=kadrix-$version-windows-x64
zip=$scratch/cpack/$name.zip
[ -f "$zip" ] || { echo "no $name.zip made:"; ls "$scratch/cpack"; exit 1; }

echo "== $name.zip"
unzip -l "$zip"
want=$(printf '%s\n' BOARDS.LST LICENSE.txt README.txt kadrix-show.exe kadrix-show.txt kadrix.exe kadrix.html \
    kadrix.txt |
    sed "s|^|$name/|")
got=$(unzip -Z1 "$zip" | grep -v '/$' | LC_ALL=C sort)
if [ "$got" != "$want" ]; then
    echo "the zip holds other files than expected:"
    diff <(echo "$want") <(echo "$got") || true
    exit 1
fi
mkdir "$scratch/user"
(cd "$scratch/user" && unzip -q "$zip")
folder=$scratch/user/$name

# The texts for Windows users: CR LF line ends only, no overstrikes, the
# pages' version the program's.
for text in README.txt LICENSE.txt kadrix.txt kadrix-show.txt; do
    file=$folder/$text
    if [ "$(tr -cd '\n' <"$file" | wc -c)" -ne "$(grep -c $'\r$' "$file")" ] || grep -q $'\b' "$file"; then
        echo "$text: not plain text with CR LF line ends"
        exit 1
    fi
done
for page in kadrix kadrix-show; do
    grep -q "kadrix $version" "$folder/$page.txt" || { echo "$page.txt does not name version $version"; exit 1; }
done
grep -q "^Using the directory in Telix under DOSBox" "$folder/README.txt"
# Written for Windows: nothing of the POSIX build's ways.
for text in README.txt kadrix.txt kadrix-show.txt; do
    if grep -n -E '\bELF\b|/usr|setsid|flock|SIGTERM|/dev/|~/' "$folder/$text"; then
        echo "$text speaks of the POSIX build"
        exit 1
    fi
done
cmp "$source/examples/boards.lst" "$folder/BOARDS.LST"
web=$(sed -n 's/^KADRIX_WEB_BUILD_DIR:PATH=//p' "$windows_build/CMakeCache.txt")
[ -n "$web" ] || { echo "no web page to ship: configure the Windows build with -DKADRIX_WEB_BUILD_DIR=<folder>"; exit 1; }
cmp "$web/kadrix.html" "$folder/kadrix.html"

run_wine() { (cd "$folder" && WINEPREFIX="$windows_build/wine" WINEDEBUG=-all "$wine" "$@"); }

echo "== the packaged kadrix.exe holds the shipped settings"
run_wine kadrix-show.exe --settings kadrix.exe | tr -d '\r' | tee "$scratch/shipped.settings"
in_build_wine kadrix-show.exe --settings tests/kadrix-pristine.exe | tr -d '\r' >"$scratch/pristine.settings"
diff <(tail -n +2 "$scratch/pristine.settings") <(tail -n +2 "$scratch/shipped.settings")
grep -qx 'Your local code: 095' "$scratch/shipped.settings"

echo "== kadrix.exe --version"
run_wine kadrix.exe --version | tr -d '\r' | tee "$scratch/version.out"
grep -qx "kadrix $version" "$scratch/version.out"

echo "== kadrix.exe BOARDS.LST BOARDS.FON"
run_wine kadrix.exe BOARDS.LST BOARDS.FON >"$scratch/convert.out"
tr '\r' '\n' <"$scratch/convert.out" | tail -n 2
grep -q "Written 33 records" "$scratch/convert.out"

echo "== README.txt's example of /C, as written there"
# The indented block after "answers.txt holds these", up to "and the
# command is:", is the file's lines; the indented line after that is the
# command.
tr -d '\r' <"$folder/README.txt" | awk '
    /answers.txt holds these/ { lines = 1; next }
    /^and the command is:/ { lines = 0; command = 1; next }
    lines && /^    / { lines = 2; print substr($0, 5) > "/dev/stderr"; next }
    lines == 2 && /^$/ { print "" > "/dev/stderr"; next }
    command && /^    / { print substr($0, 5); exit }
' 2>"$scratch/answers.lines" >"$scratch/command"
# Blank lines end the block: the last of them are no answers.
sed -i -e ':a' -e '/^\n*$/{$d;N;ba' -e '}' "$scratch/answers.lines"
echo "answers.txt:"
cat -A "$scratch/answers.lines"
command=$(cat "$scratch/command")
echo "command: $command"
[ "$command" = 'kadrix.exe /C < answers.txt' ] || { echo "no such example in README.txt"; exit 1; }
[ "$(wc -l <"$scratch/answers.lines")" -eq 5 ] || { echo "README.txt does not show five answer lines"; exit 1; }
sed 's/$/\r/' "$scratch/answers.lines" >"$folder/answers.txt"
run_wine cmd /c "$command" </dev/null >"$scratch/configure.out"
tr -d '\r' <"$scratch/configure.out" | tail -n 1
tr -d '\r' <"$scratch/configure.out" | grep -q '^Changes is permanently written to .*\\kadrix.exe$'

echo "== kadrix-show.exe --settings kadrix.exe: what README.txt says the answers store"
run_wine kadrix-show.exe --settings kadrix.exe | tr -d '\r' | tee "$scratch/settings.out"
for line in 'Telix prefix for local calls: 1' 'Telix prefix for long calls: 2' 'Your local code: 044' \
    'Phone prefix for long calls: 8W (not dialled: the two Telix prefixes differ)' \
    'Your modem speed: 4 - 9600 baud' 'Parity: 0 - None'; do
    grep -qxF "$line" "$scratch/settings.out" || { echo "not stored: $line"; exit 1; }
done

echo "== the configured kadrix.exe converts again; kadrix-show.exe --raw BOARDS.FON"
run_wine kadrix.exe BOARDS.LST BOARDS.FON >/dev/null
run_wine kadrix-show.exe --raw BOARDS.FON | tr -d '\r' >"$scratch/show.out"
head -n 8 "$scratch/show.out" | iconv -f CP866 -t UTF-8
# 095 is no longer local; the long prefix 2 is used with no dial text.
grep -q '^   5  phone      Alpha BBS                  0951234567         2 ' "$scratch/show.out"
echo "== kadrix.exe /C on a read-only kadrix.exe, then the way out it gives"
chmod a-w "$folder/kadrix.exe"
run_wine cmd /c "kadrix.exe /C < answers.txt > read-only.out 2> read-only.err" </dev/null || true
chmod u+w "$folder/kadrix.exe"
tr -d '\r' <"$folder/read-only.err"
# Its first line is the way out; the second says the copy's folder is not in PATH yet.
advice=$(tr -d '\r' <"$folder/read-only.err" | head -n 1)
tr -d '\r' <"$folder/read-only.err" | sed -n 2p | grep -q '\\Programs\\kadrix" is not in PATH: for kadrix to start the copy' ||
    { echo "no word of PATH for a read-only kadrix.exe"; exit 1; }
tr -d '\r' <"$folder/read-only.out" | grep -q '^Can not open : .*\\kadrix.exe$'
lead='; to keep settings of your own, copy it: '
case $advice in
"kadrix: "*"\\kadrix.exe: Permission denied$lead"'mkdir "'*'", copy "'*'", then run "'*'\kadrix.exe" /C') ;;
*) echo "no advice for a read-only kadrix.exe"; exit 1 ;;
esac
# Followed as written, one command a line of a batch file (wine passes a
# quote inside an argument to cmd as \", and its cmd runs no "&" after a
# mkdir), the answers from a file.
commands=${advice#*"$lead"}
commands=${commands//, copy /$'\r\n'copy }
commands=${commands//, then run /$'\r\n'}
own_folder=${commands#mkdir \"}
own_folder=${own_folder%%\"*}
printf '4\r\n' >"$folder/answers-own.txt"
printf '%s < answers-own.txt > own.out\r\n' "$commands" >"$folder/own.bat"
run_wine cmd /c own.bat </dev/null
tr -d '\r' <"$folder/own.out" | tail -n 1
tr -d '\r' <"$folder/own.out" | grep -q '^Changes is permanently written to .*\\Programs\\kadrix\\kadrix.exe$'
printf '@rmdir /s /q "%s"\r\n' "$own_folder" >"$folder/clean.bat"
run_wine cmd /c clean.bat </dev/null

echo "the zip unpacks, converts, configures and shows under wine"
