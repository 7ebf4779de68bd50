#!/bin/sh
# After cmake --install: each tool has a man page that man renders without
# warnings and a bash completion that completes its commands, options and
# option values, as its help gives them.
# Arguments: build tree, work directory.
set -eu
build=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
man1="$work/prefix/share/man/man1"
completions="$work/prefix/share/bash-completion/completions"
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

for tool in kalvor-param kalvor-codec-sim kalvor-dump; do
    page="$man1/$tool.1"
    if [ ! -s "$page" ]; then
        fail "no man page $page"
        continue
    fi
    escaped=$(printf '%s' "$tool" | sed 's/-/\\\\-/g')
    grep -q "^$escaped \\\\- [a-z]" "$page" || fail "$page: no NAME line for $tool"
    if command -v groff >/dev/null 2>&1; then
        warnings=$(groff -man -ww -z "$page" 2>&1)
        [ -z "$warnings" ] || fail "$page: groff warns: $warnings"
        rendered=$(groff -man -Tutf8 "$page" 2>/dev/null | sed 's/.\x08//g')
        echo "$rendered" | grep -q "^SYNOPSIS" || fail "$page renders without a SYNOPSIS"
    fi
    [ -s "$completions/$tool" ] || fail "no bash completion $completions/$tool"
done
# Every command of a tool with commands has its own part of the page.
for entry in "kalvor-dump png" "kalvor-dump check" "kalvor-param unset" "kalvor-param restore"; do
    escaped=$(printf '%s' "$entry" | sed 's/-/\\\\-/g')
    grep -q "^\\.SS \"$escaped\"" "$man1/${entry%% *}.1" || fail "no part for '$entry' in its man page"
done

# complete TOOL WORD...: what the completion offers for the last WORD, in a
# directory that holds one file.
mkdir -p "$work/cwd"
: >"$work/cwd/clip.yuv"
complete_words() {
    tool=$1
    shift
    bash -c '
        completions=$1 directory=$2 tool=$3
        shift 3
        . "$completions/$tool"
        COMP_WORDS=("$tool" "$@")
        COMP_CWORD=$#
        function=$(complete -p "$tool" | sed "s/.*-F \([^ ]*\).*/\1/")
        cd "$directory"
        "$function"
        printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "' \
        bash "$completions" "$work/cwd" "$tool" "$@"
}
# tool | words typed (the last one being completed) | what must be offered
while IFS='|' read -r tool words expected; do
    # shellcheck disable=SC2086 # the words of the case, split on purpose
    got=$(complete_words "$tool" $words "")
    got=$(echo "$got" | sed 's/ *$//')
    [ "$got" = "$expected" ] || fail "$tool $words<TAB>: offered '$got', expected '$expected'"
done <<'CASES'
kalvor-dump||--help --version check compare crc hdr ls png report y4m
kalvor-dump|png --matrix|bt601 bt709
kalvor-dump|y4m --format|i420 nv12 nv21 p010 p010le yuv420p
kalvor-dump|png --frame|
kalvor-param||--help --version explain get ls restore save set unset wait
kalvor-dump|png|clip.yuv
kalvor-dump|png -o|clip.yuv
kalvor-codec-sim|--bit-depth|10 8
CASES
while IFS='|' read -r tool words prefix expected; do
    # shellcheck disable=SC2086
    got=$(complete_words "$tool" $words "$prefix" | sed 's/ *$//')
    [ "$got" = "$expected" ] || fail "$tool $words $prefix<TAB>: offered '$got', expected '$expected'"
done <<'CASES'
kalvor-dump|png|--ma|--matrix
kalvor-dump|compare|--j|--json
kalvor-dump||co|compare
kalvor-param|unset|--|--help
kalvor-codec-sim||--chan|--channel --channels
CASES
[ "$failed" -eq 0 ] && echo "man pages and bash completion installed for the three tools"
exit "$failed"
