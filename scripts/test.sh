#!/bin/sh
# The test command: builds and runs every test, one build per line below,
# and closes with one summary line per build.
#   gcc              GCC, libstdc++: all tests
#   clang-asan-ubsan Clang with AddressSanitizer + UndefinedBehaviorSanitizer:
#                    all tests, and each libFuzzer target for a bounded run
#   clang-tsan       Clang with ThreadSanitizer: the threaded tests
#   clang-libcxx     Clang with libc++, as the device builds the library: all tests
#   i686             32-bit x86 with Debian's cross compiler, run natively: all tests
#   aarch64          64-bit ARM with Debian's cross compiler, run under qemu-user
#   gn               the library built from BUILD.gn by GN and ninja in a
#                    stand-in of the device tree (tests/device-tree), with
#                    its on-device test run, its exports compared with the
#                    clang-libcxx build's, and the tree's refusals tried
#
# Options:
#   --quick        gcc and clang-asan-ubsan only, for day-to-day work
#   --setup-cross  also prepare this machine for the cross builds: adds the
#                  i386 and arm64 package architectures (which upgrades some
#                  installed packages to matching versions) and installs
#                  their libraries. CI (CI=true) does this by itself. Without
#                  it, cross builds whose toolchains are missing are skipped.
#   --no-browser   installs no Chromium and uses none: the report's
#                  rendering test, the only one that needs it, then skips,
#                  saying why, even where Chromium is there (it is a hundred
#                  packages on a machine without a desktop; otherwise the
#                  install says first what it brings)
# Build trees go below build/ (override with KALVOR_BUILD_ROOT).
set -eu
cd "$(dirname "$0")/.."
quick=no
setup_cross=no
browser=--browser
[ "${CI:-}" = true ] && setup_cross=yes
for arg in "$@"; do
    case "$arg" in
        --quick) quick=yes ;;
        --setup-cross) setup_cross=yes ;;
        --no-browser) browser="" && export KALVOR_NO_BROWSER=1 ;;
        -h | --help)
            # The comment block at the top, whatever its length.
            sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"
            exit 0
            ;;
        *) echo "test.sh: unknown option $arg (try --help)" >&2; exit 2 ;;
    esac
done
if [ "$quick" = yes ]; then
    ./scripts/install-deps.sh $browser
else
    ./scripts/install-deps.sh --libcxx $browser --gn
    if [ "$setup_cross" = yes ]; then
        ./scripts/install-cross.sh
    fi
fi
root=${KALVOR_BUILD_ROOT:-build}
jobs=$(nproc 2>/dev/null || echo 2)

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$(pwd)/tests/lsan-suppressions.txt
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$(pwd)/tests/tsan-suppressions.txt

summary=""
failed=no
note() { summary="$summary$1
"; }

# run NAME LABEL CMAKE-ARGS...: configures, builds and tests one tree; LABEL
# limits the tests to that label when not empty.
run() {
    name=$1
    label=$2
    shift 2
    built=no
    echo "=== $name ==="
    tree="$root/$name"
    if ! cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKALVOR_WERROR=ON \
        "$@" >"$tree.configure.log" 2>&1; then
        cat "$tree.configure.log"
        note "$name: configure failed"
        failed=yes
        return
    fi
    if ! cmake --build "$tree" -j "$jobs"; then
        note "$name: build failed"
        failed=yes
        return
    fi
    built=yes
    junit="$tree/results.xml"
    rm -f "$junit"
    set -- --test-dir "$tree" -j "$jobs" --output-on-failure --output-junit results.xml
    [ -n "$label" ] && set -- "$@" -L "$label"
    ctest "$@" || failed=yes
    note "$(./scripts/test-summary.sh "$name" "$junit")"
}

# gn_check CMAKE-LIBRARY: the GN build in the stand-in tree; its last line is
# the summary's.
gn_check() {
    echo "=== gn ==="
    {
        status=0
        ./tests/device-tree/check.sh "$root/gn" "$@" || status=$?
        echo "$status" >"$root/gn.status"
    } 2>&1 | tee "$root/gn.log"
    case $(cat "$root/gn.status") in
        0 | 77) ;;
        *) failed=yes ;;
    esac
    note "$(tail -n 1 "$root/gn.log")"
}

skip() {
    echo "=== $1: skipped ($2) ==="
    note "$1: skipped, $2"
}

mkdir -p "$root"
run gcc "" -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc
run clang-asan-ubsan "" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
    -DKALVOR_SANITIZE=address,undefined -DKALVOR_BUILD_BENCHMARKS=OFF
if [ "$quick" = no ]; then
    run clang-tsan threaded -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
        -DKALVOR_SANITIZE=thread -DKALVOR_BUILD_BENCHMARKS=OFF -DKALVOR_BUILD_FUZZERS=OFF
    run clang-libcxx "" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/clang-libcxx.cmake
    if [ "$built" = yes ]; then
        gn_check "$root/clang-libcxx/src/libkalvordfx.so"
    else
        gn_check  # builds the CMake library of its own
    fi
    for target in i686 aarch64; do
        if reason=$(./scripts/install-cross.sh --check "$target"); then
            run "$target" "" -DCMAKE_TOOLCHAIN_FILE="cmake/toolchains/$target-linux-gnu.cmake"
        else
            skip "$target" "$reason (./scripts/test.sh --setup-cross installs it)"
        fi
    done
fi
echo "=== summary ==="
printf '%s' "$summary"
[ "$failed" = no ]
