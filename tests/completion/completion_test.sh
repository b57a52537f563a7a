#!/bin/bash
# Asks the bash completions of kadrix and kadrix-show for their words, as
# bash-completion runs them, in a folder of known files, and compares.
# Usage: completion_test.sh BASH_COMPLETION COMPLETIONS_DIR
# Exit status 77: bash-completion is not installed.
set -u
bash_completion=$1
completions=$2
if [ ! -r "$bash_completion" ]; then
    echo "bash-completion is not installed (Debian: bash-completion): $bash_completion"
    exit 77
fi
# shellcheck source=/dev/null
. "$bash_completion"
# shellcheck source=/dev/null
. "$completions/kadrix.bash"
# shellcheck source=/dev/null
. "$completions/kadrix-show.bash"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
mkdir boards 'old lists'
touch boards.lst notes.txt moscow.fon SPB.FON 'my list.lst' boards/kiev.fon

failures=0
# expect LINE EXPECTED...: the completions of LINE (completed at its end),
# sorted, are the words EXPECTED.
expect() {
    local line=$1
    shift
    local -a COMP_WORDS COMPREPLY=()
    local COMP_LINE=$line COMP_POINT=${#line} COMP_CWORD
    # The words as bash splits them for completion: an empty last word
    # when the line ends in a space.
    read -r -a COMP_WORDS <<<"$line"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    local function
    function=$(complete -p "${COMP_WORDS[0]}" | sed -E 's/.* -F ([^ ]+) .*/\1/')
    "$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    local got want
    got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort)
    want=$(printf '%s\n' "$@" | LC_ALL=C sort)
    if [ "$got" = "$want" ]; then
        echo "ok: '$line'"
    else
        echo "FAILED: '$line'"
        echo "  expected: $(echo $want)"
        echo "  got:      $(echo $got)"
        failures=$((failures + 1))
    fi
}

# kadrix: the switches, then any file for the list, then .fon files and
# folders for the directory.
expect 'kadrix --' --update --help --version
expect 'kadrix --v' --version
# /C, and what the root holds whose name begins so (other programs' files
# may come and go there).
shopt -s nullglob
root_c=(/C*)
shopt -u nullglob
expect 'kadrix /C' /C "${root_c[@]}"
expect "kadrix $scratch/b" "$scratch/boards" "$scratch/boards.lst"
expect 'kadrix b' boards boards.lst
expect 'kadrix ' boards boards.lst 'my list.lst' moscow.fon notes.txt 'old lists' SPB.FON
expect 'kadrix boards.lst ' boards moscow.fon 'old lists' SPB.FON
expect 'kadrix boards.lst boards/' boards/kiev.fon
expect 'kadrix boards.lst moscow.fon ' 
expect 'kadrix --update ' boards boards.lst 'my list.lst' moscow.fon notes.txt 'old lists' SPB.FON
expect 'kadrix --update boards.lst ' boards moscow.fon 'old lists' SPB.FON
expect 'kadrix /C '
expect 'kadrix --help '

# kadrix-show: its options, .fon files, any file after --settings.
expect 'kadrix-show --' --raw --settings --format= --help --version
expect 'kadrix-show --format=' csv json
expect 'kadrix-show --format=j' json
expect 'kadrix-show ' boards moscow.fon 'old lists' SPB.FON
expect 'kadrix-show --raw m' moscow.fon
expect 'kadrix-show --settings b' boards boards.lst
expect 'kadrix-show moscow.fon '

if [ "$failures" -ne 0 ]; then
    echo "$failures completion(s) differ"
    exit 1
fi
