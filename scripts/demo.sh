#!/bin/sh
# The main job: builds the library, its host platform and its tools.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
build=${KALVOR_BUILD_ROOT:-build}/demo
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKALVOR_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)"
echo "built: $build/src/libkalvordfx.so"
