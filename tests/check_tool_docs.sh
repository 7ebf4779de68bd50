#!/bin/sh
# After cmake --install: each tool has a man page that man renders without
# warnings, with the sections a Debian user looks for (the environment
# variables it reads among them), and a bash completion that completes its
# commands, options and option values as its tables give them, parameter
# names from the store and dump files from the dump directory.
# Arguments: build tree, work directory, and the run prefix of a cross
# build (its emulator, or empty).
set -eu
build=$1
work=$2
run_prefix=${3:-}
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
        for section in NAME SYNOPSIS DESCRIPTION ENVIRONMENT FILES "EXIT STATUS" EXAMPLES \
            "SEE ALSO"; do
            echo "$rendered" | grep -q "^$section\$" || fail "$page renders without $section"
        done
    fi
    # Every KALVOR_* variable the tool reads, in its ENVIRONMENT section.
    case $tool in
        kalvor-param) variables="KALVOR_PARAM_DIR" ;;
        kalvor-dump) variables="KALVOR_DUMP_DIR" ;;
        kalvor-codec-sim)
            variables="KALVOR_PARAM_DIR KALVOR_DUMP_DIR KALVOR_LOG_FILE KALVOR_LOG_LEVEL KALVOR_LOG_PRIVATE"
            ;;
    esac
    environment=$(sed -n '/^\.SH ENVIRONMENT/,/^\.SH /p' "$page")
    for variable in $variables; do
        printf '%s\n' "$environment" | grep -q "^\.B $variable\$" ||
            fail "$page: $variable not in ENVIRONMENT"
    done
    [ -s "$completions/$tool" ] || fail "no bash completion $completions/$tool"
done
# Every command of a tool with commands has its own part of the page.
for entry in "kalvor-dump png" "kalvor-dump check" "kalvor-param unset" "kalvor-param restore"; do
    escaped=$(printf '%s' "$entry" | sed 's/-/\\\\-/g')
    grep -q "^\\.SS \"$escaped\"" "$man1/${entry%% *}.1" || fail "no part for '$entry' in its man page"
done

# complete TOOL WORD...: what the completion offers for the last WORD, in a
# directory that holds one file, with the installed tools on PATH, a store
# that holds two names and a dump directory that holds one dump.
mkdir -p "$work/cwd" "$work/dump"
: >"$work/cwd/clip.yuv"
: >"$work/dump/mntn_usr_video_001_DECODER_INPUT_chan_0.bin"
# The completion runs kalvor-param to list the store's names: on PATH, as
# installed, started through the emulator of a cross build.
mkdir -p "$work/bin"
printf '#!/bin/sh\nexec %s"%s" "$@"\n' "$run_prefix" "$work/prefix/bin/kalvor-param" \
    >"$work/bin/kalvor-param"
chmod +x "$work/bin/kalvor-param"
export PATH="$work/bin:$PATH" KALVOR_PARAM_DIR="$work/param" KALVOR_DUMP_DIR="$work/dump"
kalvor-param set vendor.video.mntn setsave,off >/dev/null 2>&1 || fail "cannot set up the store"
kalvor-param set debug.trace 1 >/dev/null 2>&1 || fail "cannot set up the store"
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
    got=$(echo "$got" | sed -e 's/ *$//' -e "s|$work|WORK|g")
    [ "$got" = "$expected" ] || fail "$tool $words<TAB>: offered '$got', expected '$expected'"
done <<'CASES'
kalvor-dump||--help --version check compare crc hdr ls playable png report triage y4m
kalvor-dump|png --matrix|bt601 bt709
kalvor-dump|y4m --format|i420 nv12 nv21 p010 p010le yuv420p
kalvor-dump|png --frame|
kalvor-param||--help --version explain get ls restore save set unset wait
kalvor-dump|png|WORK/dump/mntn_usr_video_001_DECODER_INPUT_chan_0.bin clip.yuv
kalvor-dump|ls|
kalvor-dump|png -o|clip.yuv
kalvor-dump|png --matrix =|bt601 bt709
kalvor-codec-sim|--bit-depth|10 8
kalvor-codec-sim|--bit-depth =|10 8
kalvor-param|get|debug.trace vendor.video.mntn
kalvor-param|set|debug.trace vendor.video.mntn
kalvor-param|set vendor.video.mntn|
kalvor-param|explain|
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
kalvor-dump|png --matrix =|bt7|bt709
kalvor-dump|png|--matrix=bt|--matrix=bt601 --matrix=bt709
kalvor-param|unset|vendor.|vendor.video.mntn
CASES
[ "$failed" -eq 0 ] && echo "man pages and bash completion installed for the three tools"
exit "$failed"
