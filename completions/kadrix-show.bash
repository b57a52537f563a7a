# bash completion for kadrix-show                          -*- shell-script -*-
#
#   kadrix-show [--raw] [--format=csv|json] DIRECTORY_FILE
#   kadrix-show [--raw] --settings [KADRIX]
#   kadrix-show --help | --version
#
# A directory is a .fon file (either case); --settings takes a kadrix
# executable, any file.

_kadrix_show()
{
    local cur prev words cword split
    _init_completion -s || return

    case $prev in
    --format)
        mapfile -t COMPREPLY < <(compgen -W 'csv json' -- "$cur")
        return
        ;;
    esac
    $split && return

    local i settings=false
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
        --settings) settings=true ;;
        --help | -h | --version) return ;;
        -*) ;;
        *) return ;; # one file only
        esac
    done

    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W '--raw --settings --format= --help --version' -- "$cur")
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
        return
    fi
    if $settings; then
        _filedir
    else
        _filedir '@(fon|FON)'
    fi
} &&
    complete -F _kadrix_show kadrix-show kadrix-show.exe
