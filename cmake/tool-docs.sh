#!/bin/sh
# Makes a tool's man page and its bash completion from what the tool prints
# of its own tables (the hidden options --roff and --completion-words), so
# that neither can fall behind its help. Run by the build
# (cmake/KalvorToolDocs.cmake).
#
#   tool-docs.sh NAME MAN_PAGE COMPLETION COMPLETION_TEMPLATE -- RUN...
#
# RUN... starts the built tool (through the emulator of a cross build).
set -eu
name=$1
man_page=$2
completion=$3
template=$4
shift 4
[ "$1" = -- ] && shift

mkdir -p "$(dirname "$man_page")" "$(dirname "$completion")"
if ! "$@" --roff >"$man_page.tmp" || ! [ -s "$man_page.tmp" ]; then
    echo "tool-docs.sh: '$* --roff' printed no page" >&2
    exit 1
fi
if ! words=$("$@" --completion-words) || [ -z "$words" ]; then
    echo "tool-docs.sh: '$* --completion-words' printed no words" >&2
    exit 1
fi
function_name=_$(printf '%s' "$name" | tr -c 'A-Za-z0-9\n' '_')
{
    echo "# bash completion for $name, made by the build from '$name --completion-words'."
    cat "$template"
    echo
    echo "${function_name}_words='$words'"
    echo "$function_name() { _kalvor_complete $name \"\$${function_name}_words\"; }"
    echo "complete -o filenames -F $function_name $name"
} >"$completion.tmp"
mv "$man_page.tmp" "$man_page"
mv "$completion.tmp" "$completion"
