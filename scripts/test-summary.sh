#!/bin/sh
# One line for a build from CTest's JUnit file, such as
# "gcc: 104 passed, 0 failed, 1 skipped".
set -eu
name=$1
junit=$2
if [ ! -f "$junit" ]; then
    echo "$name: no test results"
    exit 0
fi
field() {
    sed -n "s/.*[[:space:]]$1=\"\([0-9]*\)\".*/\1/p" "$junit" | head -n 1
}
tests=$(field tests)
failures=$(field failures)
disabled=$(field disabled)
skipped=$(field skipped)
skipped=$((${skipped:-0} + ${disabled:-0}))
echo "$name: $((tests - failures - skipped)) passed, $failures failed, $skipped skipped"
