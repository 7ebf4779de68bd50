#!/bin/sh
# The demo with this build's tools reads clean: it succeeds, prints no error
# log line (a level E line) and none of ffprobe's errors, and its closing
# hints work when pasted into a new shell.
# Arguments: source tree, the directory of the built tools, work directory.
set -eu
source=$1
tools=$2
work=$3
rm -rf "$work"
mkdir -p "$work"
out="$work/demo.out"
fail() {
    echo "FAIL: $*"
    echo "--- the demo's output:"
    cat "$out"
    exit 1
}
if ! KALVOR_BUILD_ROOT="$work" KALVOR_DEMO_TOOLS="$tools" "$source/scripts/demo.sh" >"$out" 2>&1; then
    fail "the demo failed"
fi
# A log line: "MM-DD HH:MM:SS.mmm PID TID LEVEL TAG: ..."
errors=$(grep -E '^[0-9-]+ [0-9:.]+ +[0-9]+ +[0-9]+ E ' "$out" || true)
[ -z "$errors" ] || fail "error log lines: $errors"
ffprobe_errors=$(grep -iE 'non-existing|no frame|error' "$out" || true)
[ -z "$ffprobe_errors" ] || fail "error lines: $ffprobe_errors"
grep -q 'vendor.video.mntn = setsave,0,1,30,1' "$out" || fail "the switch was not flipped"
# The hints, each run alone in a shell with an empty environment.
hints=$(sed -n '/^Each of these works pasted into a new shell/,$p' "$out" | sed -n 's/^  //p')
[ -n "$hints" ] || fail "no closing hints"
printf '%s\n' "$hints" | grep -v '^ffplay' | while IFS= read -r hint; do
    if ! answer=$(env -i PATH=/usr/bin:/bin sh -c "$hint" 2>&1); then
        fail "the hint fails in a new shell: $hint: $answer"
    fi
    case "$hint" in
        *"get vendor.video.mntn") [ "$answer" = "setsave,0,1,30,1" ] ||
            fail "the hint answers '$answer': $hint" ;;
    esac
done
echo "the demo reads clean and its hints work in a new shell"
