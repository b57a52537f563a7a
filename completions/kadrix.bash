# bash completion for kadrix                               -*- shell-script -*-
#
#   kadrix LIST_FILE DIRECTORY_FILE
#   kadrix --update LIST_FILE DIRECTORY_FILE
#   kadrix /C | --help | --version
#
# The list may be any file; the directory is a .fon file (either case) or a
# folder on the way to one.

_kadrix()
{
    local cur prev words cword
    _init_completion || return

    local first=1
    if ((cword > 1)); then
        case ${words[1]} in
        --update | [-/][uU]) first=2 ;;
        [-/][cC] | --help | -h | '/?' | --version) return ;; # nothing follows them
        esac
    fi

    if ((cword == 1)); then
        if [[ $cur == -* ]]; then
            mapfile -t COMPREPLY < <(compgen -W '--update --help --version' -- "$cur")
            return
        fi
        if [[ $cur == /* ]]; then
            # /C, and paths from the root.
            mapfile -t COMPREPLY < <(compgen -W '/C' -- "$cur")
        fi
        local switches=("${COMPREPLY[@]}")
        COMPREPLY=()
        _filedir
        COMPREPLY=("${switches[@]}" "${COMPREPLY[@]}")
    elif ((cword == first)); then
        _filedir
    elif ((cword == first + 1)); then
        _filedir '@(fon|FON)'
    fi
} &&
    complete -F _kadrix kadrix kadrix.exe
