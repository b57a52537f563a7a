# bash completion for kadrix                               -*- shell-script -*-
#
#   kadrix [--no-backup] LIST_FILE DIRECTORY_FILE
#   kadrix --update [--dry-run] [--no-backup] LIST_FILE DIRECTORY_FILE
#   kadrix /C | --help | --version
#
# The update's options stand before the two names, in any order, each at
# most once; --dry-run only with --update. /C, /U, /? and -C, -U, -h are
# taken in either case. A word that already is one of them completes as
# itself, so that "/c" is never taken for the start of a path under /.
# The list may be any file; the directory is a .fon file (either case) or a
# folder on the way to one.

_kadrix()
{
    local cur prev words cword
    _init_completion || return

    # What the words before this one are: options, then the names.
    local i update=false dry_run=false no_backup=false names=0
    for ((i = 1; i < cword; i++)); do
        if ((names == 0)); then
            case ${words[i]} in
            [-/][cC] | --help | -h | '/?' | --version) return ;; # nothing follows them
            --update | [-/][uU])
                $update && return
                update=true
                continue
                ;;
            --dry-run)
                $dry_run && return
                dry_run=true
                continue
                ;;
            --no-backup)
                $no_backup && return
                no_backup=true
                continue
                ;;
            esac
        fi
        names=$((names + 1))
    done

    if ((names == 1)); then
        _filedir '@(fon|FON)'
        return
    fi
    ((names == 0)) || return

    # The options that may still stand here.
    local long=() dash=() dos=()
    if ! $update; then
        long+=(--update)
        dash+=(-U)
        dos+=(/U)
    fi
    $update && ! $dry_run && long+=(--dry-run)
    $no_backup || long+=(--no-backup)
    if ((cword == 1)); then
        long+=(--help --version)
        dash+=(-C -h)
        dos+=(/C '/?')
    fi

    local option
    for option in "${dash[@]}" "${dos[@]}"; do
        if [[ $cur == "$option" || ($option == [-/][CU] && ${cur^^} == "$option") ]]; then
            COMPREPLY=("$cur")
            return
        fi
    done
    case $cur in
    -*)
        mapfile -t COMPREPLY < <(compgen -W '"${long[@]}" "${dash[@]}"' -- "$cur")
        return
        ;;
    '')
        # The options spelt out, and /C, which has no long form.
        local offered=("${long[@]}")
        ((cword == 1)) && offered+=(/C)
        _filedir
        COMPREPLY=("${offered[@]}" "${COMPREPLY[@]}")
        return
        ;;
    /)
        # The DOS options, and paths from the root.
        _filedir
        COMPREPLY=("${dos[@]}" "${COMPREPLY[@]}")
        return
        ;;
    esac
    _filedir
} &&
    complete -F _kadrix kadrix kadrix.exe
