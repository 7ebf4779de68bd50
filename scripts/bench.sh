#!/bin/sh
# Builds a Release tree and runs every benchmark, repetitions interleaved so
# that each figure and its baseline see the same machine. Not part of the
# test command. Extra arguments go to every benchmark binary.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
build=${KALVOR_BUILD_ROOT:-build}/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKALVOR_BUILD_TESTS=OFF -DKALVOR_BUILD_FUZZERS=OFF >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
# The disk cases write below the current directory.
cd "$build"
for bench in param_read idle_path idle_path_host switch_change side_data dumping; do
    echo "== $bench"
    "./bench/${bench}_benchmark" --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
        --benchmark_report_aggregates_only=true --benchmark_display_aggregates_only=true "$@" |
        grep -E "median|^Run on|CPU"
done
