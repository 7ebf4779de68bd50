#!/bin/sh
# Installs the build tree into a scratch prefix, builds a consumer with
# find_package and another with pkg-config, and runs both.
# Arguments: build tree, work directory, C++ compiler, its flags (such as
# -stdlib=libc++), and the emulator that runs a cross build's programs.
set -eu
build=$1
work=$2
cxx=$3
flags=${4:-}
run=${5:-}
rm -rf "$work"
mkdir -p "$work/dump"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
cmake -S "$(dirname "$0")" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$work/prefix" \
      -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$flags" \
      -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$work/cmake" >/dev/null
libdir=$(find "$work/prefix" -name 'libkalvordfx.so' -exec dirname {} \; | head -n 1)
PKG_CONFIG_PATH="$libdir/pkgconfig" "$cxx" $flags -o "$work/pc-consumer" "$(dirname "$0")/main.cpp" \
    $(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags --libs kalvordfx) -Wl,-rpath,"$libdir"
KALVOR_DUMP_DIR="$work/dump" $run "$work/cmake/consumer"
KALVOR_DUMP_DIR="$work/dump" $run "$work/pc-consumer"
content=$(cat "$work/dump/video_roi_data.txt")
expected=$(printf 'installed\ninstalled')
if [ "$content" != "$expected" ]; then
    echo "unexpected dump: $content"
    exit 1
fi
echo "installed package consumed through CMake and pkg-config"
