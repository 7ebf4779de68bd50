# The bash completion of the libkalvordfx tools, shared by the three: the
# build puts it after a tool's word list (TOOL --completion-words), which
# says what the tool's tables hold, so nothing here knows a command or an
# option by name.
#
# _kalvor_complete TOOL WORDS: COMPREPLY for the word under the cursor.
_kalvor_complete() {
    local tool=$1 words=$2
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    local command=- line kind option="" prefix=""
    local -a fields
    local commands top
    commands=$(printf '%s\n' "$words" | sed -n 's/^commands //p')
    top=$(printf '%s\n' "$words" | sed -n 's/^top //p')
    if [ -n "$commands" ]; then
        if [ "$COMP_CWORD" -eq 1 ]; then
            COMPREPLY=($(compgen -W "$commands $top" -- "$cur"))
            return
        fi
        command=${COMP_WORDS[1]}
    fi
    # The option whose value is under the cursor: "--opt VALUE", and
    # "--opt=VALUE" whether or not readline splits it at the "=".
    if [ "$cur" = "=" ]; then
        option=$prev
        cur=""
    elif [ "$prev" = "=" ] && [ "$COMP_CWORD" -ge 2 ]; then
        option=${COMP_WORDS[COMP_CWORD-2]}
    elif [[ $cur == --*=* ]]; then
        option=${cur%%=*}
        prefix="$option="
        cur=${cur#*=}
    elif [[ $prev == -* ]]; then
        option=$prev
    fi
    if [ -n "$option" ]; then
        while read -r line; do
            read -r -a fields <<<"$line"
            [ "${fields[0]}" = option ] && [ "${fields[1]}" = "$command" ] || continue
            case ",${fields[2]}," in *",$option,"*) ;; *) continue ;; esac
            case ${fields[3]} in
                flag) break ;;
                choice) COMPREPLY=($(compgen -W "${fields[*]:4}" -- "$cur")) ;;
                file) COMPREPLY=($(compgen -f -- "$cur")) ;;
                dir) COMPREPLY=($(compgen -d -- "$cur")) ;;
                *) COMPREPLY=() ;;
            esac
            if [ -n "$prefix" ]; then
                COMPREPLY=("${COMPREPLY[@]/#/$prefix}")
            fi
            return
        done <<<"$words"
    fi
    if [[ $cur == -* ]]; then
        local names=""
        while read -r line; do
            read -r -a fields <<<"$line"
            [ "${fields[0]}" = option ] && [ "${fields[1]}" = "$command" ] || continue
            names="$names ${fields[2]//,/ }"
        done <<<"$words"
        COMPREPLY=($(compgen -W "$names" -- "$cur"))
        return
    fi
    kind=$(printf '%s\n' "$words" | sed -n "s/^operand $command //p")
    # A parameter's name is the first operand (set NAME VALUE: not the value).
    local first=1
    [ -n "$commands" ] && first=2
    if [ "$kind" = param ] && [ "$COMP_CWORD" -gt "$first" ]; then
        kind=none
    fi
    case $kind in
        param)
            # The names the store holds, as the tool itself lists them, and
            # the dump switch's, which may not be set yet.
            local names
            names=$({
                echo vendor.video.mntn
                "$tool" ls 2>/dev/null | sed -n 's/ = .*//p'
            } | sort -u)
            COMPREPLY=($(compgen -W "$names" -- "$cur"))
            ;;
        dump)
            # The working directory's files, and the dump directory's when
            # the word names no directory of its own.
            local state=${XDG_STATE_HOME:-$HOME/.local/state}
            local dir=${KALVOR_DUMP_DIR:-$state/kalvor/dump}
            COMPREPLY=($(compgen -f -- "$cur"))
            if [[ $cur != */* ]] && [ -d "$dir" ]; then
                COMPREPLY+=($(compgen -f -- "${dir%/}/$cur"))
            fi
            ;;
        file) COMPREPLY=($(compgen -f -- "$cur")) ;;
        dir) COMPREPLY=($(compgen -d -- "$cur")) ;;
        *) COMPREPLY=() ;;
    esac
}
