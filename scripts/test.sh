#!/bin/sh
# The test command: builds and runs every test three ways.
#   1. GCC, plain build: all tests.
#   2. Clang with AddressSanitizer + UndefinedBehaviorSanitizer: all tests,
#      and each libFuzzer target for a bounded number of runs.
#   3. Clang with ThreadSanitizer: the threaded tests (the stress test among them).
# Build trees go below build/ (override with KALVOR_BUILD_ROOT).
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
root=${KALVOR_BUILD_ROOT:-build}
jobs=$(nproc 2>/dev/null || echo 2)

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

run() {
    name=$1
    shift
    label=$1
    shift
    echo "=== $name ==="
    cmake -S . -B "$root/$name" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
    cmake --build "$root/$name" -j "$jobs"
    if [ -n "$label" ]; then
        ctest --test-dir "$root/$name" -j "$jobs" --output-on-failure -L "$label"
    else
        ctest --test-dir "$root/$name" -j "$jobs" --output-on-failure
    fi
}

run gcc "" -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc
run clang-asan-ubsan "" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
    -DKALVOR_SANITIZE=address,undefined -DKALVOR_BUILD_BENCHMARKS=OFF
run clang-tsan threaded -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
    -DKALVOR_SANITIZE=thread -DKALVOR_BUILD_BENCHMARKS=OFF -DKALVOR_BUILD_FUZZERS=OFF
echo "all tests passed"
