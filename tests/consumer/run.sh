#!/bin/sh
# Installs the build tree into a scratch prefix, builds a consumer with
# find_package and another with pkg-config, each including the header both
# as <kalvordfx/DataDump.h> and as <DataDump.h>, and runs both. The
# pkg-config paths must come out plain, as <prefix>/include and <prefix>/lib.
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
work=$(cd "$work" && pwd)
cmake --install "$build" --prefix "$work/prefix" >/dev/null
cmake -S "$(dirname "$0")" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$work/prefix" \
      -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$flags" \
      -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$work/cmake" >/dev/null
libdir=$(find "$work/prefix" -name 'libkalvordfx.so' -exec dirname {} \; | head -n 1)
here=$(dirname "$0")
flags_pc=$(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags --libs kalvordfx | sed 's/ *$//')
expected_pc="-I$work/prefix/include -I$work/prefix/include/kalvordfx -L$libdir -lkalvordfx"
if [ "$flags_pc" != "$expected_pc" ]; then
    echo "pkg-config gives: $flags_pc"
    echo "expected:         $expected_pc"
    exit 1
fi
# shellcheck disable=SC2086 # the flags are words
"$cxx" $flags -o "$work/pc-consumer" "$here/main.cpp" "$here/OldInclude.cpp" $flags_pc \
    -Wl,-rpath,"$libdir"
KALVOR_DUMP_DIR="$work/dump" $run "$work/cmake/consumer"
KALVOR_DUMP_DIR="$work/dump" $run "$work/pc-consumer"
content=$(cat "$work/dump/video_roi_data.txt")
expected=$(printf 'installed\nold include\ninstalled\nold include')
if [ "$content" != "$expected" ]; then
    echo "unexpected dump: $content"
    exit 1
fi
# A package moved after it was installed: pkg-config --define-prefix finds
# the prefix from where the file is (<prefix>/lib/pkgconfig).
if [ "$libdir" = "$work/prefix/lib" ]; then
    mv "$work/prefix" "$work/moved"
    moved=$(PKG_CONFIG_PATH="$work/moved/lib/pkgconfig" pkg-config --define-prefix --cflags kalvordfx |
        sed 's/ *$//')
    if [ "$moved" != "-I$work/moved/include -I$work/moved/include/kalvordfx" ]; then
        echo "pkg-config --define-prefix gives, for the moved package: $moved"
        exit 1
    fi
fi
echo "installed package consumed through CMake and pkg-config"
