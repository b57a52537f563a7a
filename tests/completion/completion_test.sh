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

# kadrix: the options, then any file for the list, then .fon files and
# folders for the directory.
all_files=(boards boards.lst 'my list.lst' moscow.fon notes.txt 'old lists' SPB.FON)
expect 'kadrix --' --update --no-backup --help --version
expect 'kadrix --v' --version
expect 'kadrix -' --update --no-backup --help --version -C -U -h
expect 'kadrix ' --update --no-backup --help --version /C "${all_files[@]}"
# A DOS option, typed in either case, is itself and no start of a path
# under / (other programs' files come and go there).
for option in /c /C /u /U '/?' -c -C -u -U -h; do
    expect "kadrix $option" "$option"
done
expect 'kadrix -H'
expect "kadrix $scratch/b" "$scratch/boards" "$scratch/boards.lst"
expect 'kadrix b' boards boards.lst
expect 'kadrix boards.lst ' boards moscow.fon 'old lists' SPB.FON
expect 'kadrix boards.lst boards/' boards/kiev.fon
expect 'kadrix boards.lst moscow.fon '
expect 'kadrix boards.lst -'
for option in /C /c -C /? --help -h --version; do
    expect "kadrix $option "
done
# The update's options before the two names, in any order, each once;
# --dry-run only with --update.
expect 'kadrix --update ' --dry-run --no-backup "${all_files[@]}"
expect 'kadrix --update -' --dry-run --no-backup
expect 'kadrix /u -' --dry-run --no-backup
expect 'kadrix -U --dry-run -' --no-backup
expect 'kadrix --update --no-backup --dry-run ' "${all_files[@]}"
expect 'kadrix --update --no-backup --dry-run -'
expect 'kadrix --dry-run -' --update --no-backup -U
expect 'kadrix --dry-run /u' /u
expect 'kadrix --dry-run --update --d'
expect 'kadrix --no-backup ' --update "${all_files[@]}"
# Where no option may stand, /c and /u start paths under / again.
shopt -s nullglob
root_c=(/c*) root_u=(/u*)
shopt -u nullglob
expect 'kadrix --no-backup --update /u' "${root_u[@]}"
expect 'kadrix --update /c' "${root_c[@]}"
expect 'kadrix --no-backup -' --update -U
expect 'kadrix --update boards.lst ' boards moscow.fon 'old lists' SPB.FON
expect 'kadrix --update --dry-run boards.lst ' boards moscow.fon 'old lists' SPB.FON
expect 'kadrix --update boards.lst -'
expect 'kadrix --update boards.lst moscow.fon '
expect 'kadrix --update --update '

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
