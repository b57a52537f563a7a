#!/bin/bash
# Makes the Windows zip from a Windows build, unpacks it into a fresh folder
# as a user would, and under wine converts the example list with the
# unpacked kadrix.exe, configures it with answer lines from a file (cmd's
# redirection, as a script on Windows does it) and shows the result.
# Usage: zip_test.sh CPACK WINE WINDOWS_BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail
cpack=$1 wine=$2 windows_build=$3 source=$4 version=$5

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$cpack" -G ZIP --config "$windows_build/CPackConfig.cmake" -B "$scratch/cpack" >"$scratch/cpack.log" ||
    { cat "$scratch/cpack.log"; exit 1; }
name=kadrix-$version-windows-x64
zip=$scratch/cpack/$name.zip
[ -f "$zip" ] || { echo "no $name.zip made:"; ls "$scratch/cpack"; exit 1; }

echo "== $name.zip"
unzip -l "$zip"
want=$(printf '%s\n' LICENSE.txt README.txt kadrix-show.exe kadrix-show.txt kadrix.exe kadrix.txt | sed "s|^|$name/|")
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

run_wine() { (cd "$folder" && WINEPREFIX="$windows_build/wine" WINEDEBUG=-all "$wine" "$@"); }
cp "$source/examples/boards.lst" "$folder/BOARDS.LST"

echo "== kadrix.exe --version"
run_wine kadrix.exe --version | tr -d '\r' | tee "$scratch/version.out"
grep -qx "kadrix $version" "$scratch/version.out"

echo "== kadrix.exe BOARDS.LST BOARDS.FON"
run_wine kadrix.exe BOARDS.LST BOARDS.FON >"$scratch/convert.out"
tr '\r' '\n' <"$scratch/convert.out" | tail -n 2
grep -q "Written 33 records" "$scratch/convert.out"

echo "== kadrix.exe /C, the answers from a file"
# Local prefix 2, long prefix 3, local code 044, the rest kept.
printf '2\r\n3\r\n044\r\n' >"$folder/answers.txt"
run_wine cmd /c "kadrix.exe /C < answers.txt > configure.out" </dev/null
tr -d '\r' <"$folder/configure.out" | tail -n 1
tr -d '\r' <"$folder/configure.out" | grep -q '^Changes is permanently written to .*\\kadrix.exe$'

echo "== kadrix-show.exe --settings kadrix.exe"
run_wine kadrix-show.exe --settings kadrix.exe | tr -d '\r' | tee "$scratch/settings.out"
grep -q "044" "$scratch/settings.out"

echo "== the configured kadrix.exe converts again; kadrix-show.exe --raw BOARDS.FON"
run_wine kadrix.exe BOARDS.LST BOARDS.FON >/dev/null
run_wine kadrix-show.exe --raw BOARDS.FON | tr -d '\r' >"$scratch/show.out"
head -n 8 "$scratch/show.out" | iconv -f CP866 -t UTF-8
# 095 is no longer local; the long prefix 3 is used with no dial text.
grep -q '^   5  phone      Alpha BBS                  0951234567         3 ' "$scratch/show.out"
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
