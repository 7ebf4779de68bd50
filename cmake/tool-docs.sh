#!/bin/sh
# Makes a tool's man page (roff) and its bash completion from the tool's own
# --help and each of its commands' --help, so that neither can fall behind
# what the tool says of itself. Run by the build (cmake/KalvorToolDocs.cmake).
#
#   tool-docs.sh NAME VERSION SUMMARY MAN_PAGE COMPLETION -- RUN...
#
# RUN... starts the built tool (through the emulator of a cross build).
# SUMMARY is the NAME line's text for a tool whose help opens with no
# sentence of its own.
#
# What it reads, as the tools print it: a first line "usage: ..."; prose;
# sections headed by a line such as "options:" or "commands:" whose entries
# are indented. A command entry is its name (after the program's, if that
# is repeated); an option entry is "-o, --output OUT  help", continued on
# more indented lines, with its choices as "(a, b or c)".
set -eu
name=$1
version=$2
summary=$3
man_page=$4
completion=$5
shift 5
[ "$1" = -- ] && shift

fail() {
    echo "tool-docs.sh: $name: $*" >&2
    exit 1
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# help_of FILE [COMMAND]: the help of the tool or of one command, into FILE.
help_of() {
    file=$1
    shift
    if ! "$@" --help >"$file" 2>"$work/stderr" || ! [ -s "$file" ]; then
        fail "'$* --help' printed no help: $(head -n 3 "$work/stderr")"
    fi
}

help_of "$work/main" "$@"
commands=$(awk -v prog="$name" '
    /^commands:$/ { inside = 1; next }
    inside && /^$/ { inside = 0 }
    inside && /^  [^ ]/ {
        n = split($0, word, " ")
        print (word[1] == prog && n > 1) ? word[2] : word[1]
    }' "$work/main")
for command in $commands; do
    help_of "$work/command-$command" "$@" "$command"
done

# roff needs its escape character, minus signs (so that options copied from
# the page work) and a leading dot or quote escaped.
roff_escape() {
    sed -e 's/\\/\\e/g' -e 's/-/\\-/g' -e "s/^\\([.']\\)/\\\\\\&\\1/"
}
# The help's body after its usage line: prose filled, indented entries kept
# as they are laid out, section labels in bold.
roff_body() {
    sed '1{/^usage: /d;}' | roff_escape | awk '
        function close_block() { if (block) { print ".fi"; block = 0 } }
        /^$/ { close_block(); if (printed) pending = 1; next }
        /^[A-Za-z][A-Za-z ]*:$/ {
            close_block()
            if (printed) print ".PP"
            print ".B " $0
            printed = 1; pending = 0; next
        }
        {
            if (pending) { print ".PP"; pending = 0 }
            printed = 1
        }
        /^ / { if (!block) { print ".nf"; block = 1 } print; next }
        { close_block(); print }
        END { close_block() }'
}
usage_line() { sed -n '1s/^usage: //p' "$1"; }

# The first sentence of the help's prose, lower-cased at its start, or SUMMARY.
first_sentence=$(awk '
    NR == 1 && /^usage: / { next }
    /^$/ { if (text != "") exit; next }
    /:$/ && text == "" { exit }
    { text = text (text == "" ? "" : " ") $0 }
    END { print text }' "$work/main" | sed -e 's/\. .*//' -e 's/\.$//')
if [ -n "$first_sentence" ]; then
    summary=$(printf '%s' "$first_sentence" |
        awk '{ print tolower(substr($0, 1, 1)) substr($0, 2) }')
fi

upper=$(printf '%s' "$name" | tr '[:lower:]' '[:upper:]')
mkdir -p "$(dirname "$man_page")" "$(dirname "$completion")"
{
    echo ".\\\" Made by the build from '$name --help'; edit the tool's help, not this file."
    echo ".TH $upper 1 \"\" \"libkalvordfx $version\" \"libkalvordfx tools\""
    echo ".nh"
    echo ".SH NAME"
    printf '%s \\- %s\n' "$(printf '%s' "$name" | roff_escape)" "$(printf '%s' "$summary" | roff_escape)"
    echo ".SH SYNOPSIS"
    echo ".nf"
    usage_line "$work/main" | roff_escape
    for command in $commands; do
        usage_line "$work/command-$command" | roff_escape
    done
    echo ".fi"
    echo ".SH DESCRIPTION"
    roff_body <"$work/main"
    if [ -n "$commands" ]; then
        echo ".SH COMMANDS"
        for command in $commands; do
            echo ".SS \"$(printf '%s %s' "$name" "$command" | roff_escape)\""
            echo ".nf"
            usage_line "$work/command-$command" | roff_escape
            echo ".fi"
            echo ".PP"
            roff_body <"$work/command-$command"
        done
    fi
    echo ".SH VERSION"
    echo "libkalvordfx $version."
} >"$man_page.tmp"
mv "$man_page.tmp" "$man_page"

# One line per option of a help text: "NAMES<TAB>VALUE<TAB>CHOICES".
options_of() {
    awk '
        function flush() {
            if (forms == "") return
            names = ""; value = ""; choices = ""
            n = split(forms, token, " ")
            for (i = 1; i <= n; i++) {
                if (token[i] ~ /^-/) { sub(/,$/, "", token[i]); names = names " " token[i] }
                else value = token[i]
            }
            if (match(text, /\([a-z0-9]+(, [a-z0-9]+)* or [a-z0-9]+\)/)) {
                choices = substr(text, RSTART + 1, RLENGTH - 2)
                gsub(/,/, "", choices); gsub(/ or /, " ", choices)
            }
            print substr(names, 2) "\t" value "\t" choices
            forms = ""
        }
        /^options:$/ { inside = 1; next }
        inside && /^$/ { flush(); inside = 0; next }
        inside {
            match($0, /^ */)
            rest = substr($0, RLENGTH + 1)
            if (RLENGTH <= 6 && rest ~ /^-/) {
                flush()
                cut = index(rest, "  ")
                forms = cut ? substr(rest, 1, cut - 1) : rest
                text = cut ? substr(rest, cut) : ""
            } else {
                text = text " " rest
            }
        }
        END { flush() }'
}

# The completion of one command's help (or of a tool without commands):
# lines that complete the values of its options and set its options.
completion_body() {
    indent=$1
    options=$(options_of)
    words=$(printf '%s\n' "$options" | cut -f1 | tr '\n' ' ' | sed 's/ *$//')
    case " $words " in *" --help "*) ;; *) words="${words:+$words }--help" ;; esac
    echo "${indent}options='$words'"
    # A value is completed from its choices, as a file name when its name
    # says it is one, and not at all otherwise (a number, a size, a text).
    printf '%s\n' "$options" | while IFS="$(printf '\t')" read -r names value choices; do
        [ -n "$value" ] || continue
        pattern=$(printf '%s' "$names" | sed 's/ /|/g')
        if [ -n "$choices" ]; then
            reply="COMPREPLY=(\$(compgen -W '$choices' -- \"\$cur\"))"
        else
            case $value in
                *FILE* | *OUT* | *DIR* | *LOG* | *PATH*) reply="COMPREPLY=(\$(compgen -f -- \"\$cur\"))" ;;
                *) reply="COMPREPLY=()" ;;
            esac
        fi
        echo "${indent}case \$prev in $pattern) $reply; return ;; esac"
    done
}

function_name=_$(printf '%s' "$name" | tr -c 'A-Za-z0-9\n' '_')
{
    echo "# bash completion for $name, made by the build from '$name --help'."
    command_words=$(printf '%s\n' "$commands" | tr '\n' ' ' | sed 's/ *$//')
    # --version where the tool's help offers it.
    version_word=""
    if grep -q -e "--version" "$work/main"; then
        version_word=" --version"
    fi
    echo "$function_name() {"
    echo "    local cur=\${COMP_WORDS[COMP_CWORD]} prev=\${COMP_WORDS[COMP_CWORD-1]} options=''"
    if [ -n "$commands" ]; then
        echo "    if [ \"\$COMP_CWORD\" -eq 1 ]; then"
        echo "        COMPREPLY=(\$(compgen -W '$command_words --help$version_word' -- \"\$cur\"))"
        echo "        return"
        echo "    fi"
        echo "    case \${COMP_WORDS[1]} in"
        for command in $commands; do
            echo "    $command)"
            completion_body "        " <"$work/command-$command"
            echo "        ;;"
        done
        echo "    esac"
    else
        completion_body "    " <"$work/main"
        echo "    options=\"\$options$version_word\""
    fi
    echo "    if [[ \$cur == -* ]]; then"
    echo "        COMPREPLY=(\$(compgen -W \"\$options\" -- \"\$cur\"))"
    echo "    else"
    echo "        COMPREPLY=(\$(compgen -f -- \"\$cur\"))"
    echo "    fi"
    echo "}"
    echo "complete -o filenames -F $function_name $name"
} >"$completion.tmp"
mv "$completion.tmp" "$completion"
