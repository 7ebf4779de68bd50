#!/bin/sh
# The figures of bundle.json's rom and ram, measured on 64-bit ARM builds of
# the library alone, -O2 with the device's return-address signing
# (-mbranch-protection=pac-ret), stripped:
#   clang  Clang and lld for aarch64-linux-gnu with cross-DSO CFI, as the
#          device's build links the library (but with libstdc++: Debian's
#          arm64 libc++ cannot be installed beside the host's)
#   gcc    Debian's aarch64 cross compiler and its linker, which pads each
#          segment to 64 KiB in the file; this build also runs, under
#          qemu-aarch64, for the heap figure
# For each: rom, the stripped libkalvordfx.so's size, and the bytes of its
# loaded segments; ram, its writable segments as the 4 KiB pages they touch.
# Then the heap the library keeps after its first calls (the instance, a
# frame call with the switch unset, the three side-data calls), measured
# with mallinfo2. Both builds hold the project's own two bounds-checking
# functions (the device's are libsec_shared). docs/device.md has the
# figures. Needs ./scripts/install-cross.sh (and clang, lld for the first).
#   usage: device-budget.sh [BUILD_DIR]    (default build/device-budget)
set -eu
cd "$(dirname "$0")/.."
build=${1:-build/device-budget}
mkdir -p "$build"
reason=$(./scripts/install-cross.sh --check aarch64) || {
    echo "device-budget: $reason (./scripts/install-cross.sh installs it)" >&2
    exit 77
}
protect=-mbranch-protection=pac-ret
# configure_library DIR CMAKE-ARGS...: the library alone, built in DIR.
configure_library() {
    dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
        -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DKALVOR_BUILD_TESTS=OFF -DKALVOR_BUILD_TOOLS=OFF \
        -DKALVOR_BUILD_BENCHMARKS=OFF -DKALVOR_BUILD_FUZZERS=OFF -DKALVOR_BUILD_TOOL_DOCS=OFF "$@" \
        >"$dir.log" 2>&1 && cmake --build "$dir" --target kalvordfx >>"$dir.log" 2>&1 ||
        { cat "$dir.log"; exit 1; }
    aarch64-linux-gnu-strip -o "$dir/libkalvordfx.stripped.so" "$dir/src/libkalvordfx.so"
}
kb() { echo $((($1 + 1023) / 1024)); }
# measure NAME DIR: its rom and writable pages, on one line.
measure() {
    library=$2/libkalvordfx.stripped.so
    size=$(wc -c <"$library")
    # LOAD lines of readelf -lW: VirtAddr, FileSiz, MemSiz are columns 3, 5, 6.
    loaded=0
    pages=0
    for segment in $(aarch64-linux-gnu-readelf -lW "$library" |
        awk '$1 == "LOAD" { print $3 ":" $5 ":" $6 ":" ($7 ~ /W/) }'); do
        IFS=: read -r address filesize memsize writable <<SEGMENT
$segment
SEGMENT
        loaded=$((loaded + filesize))
        if [ "$writable" = 1 ]; then
            pages=$((pages + (address + memsize + 4095) / 4096 - address / 4096))
        fi
    done
    exports=$(aarch64-linux-gnu-nm -D --defined-only "$library" | wc -l)
    echo "$1: rom $size bytes stripped ($(kb "$size")KB), $loaded bytes of loaded segments;" \
        "ram $((pages * 4096)) bytes of writable pages ($pages); $exports exported symbols"
}

configure_library "$build/gcc" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake \
    -DCMAKE_CXX_FLAGS=$protect -DCMAKE_C_FLAGS=$protect
if command -v clang++ >/dev/null 2>&1 && command -v ld.lld >/dev/null 2>&1; then
    cat >"$build/clang-aarch64.cmake" <<'CMAKE'
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET aarch64-linux-gnu)
set(CMAKE_CXX_COMPILER_TARGET aarch64-linux-gnu)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
# No CFI runtime for arm64 here: the checks compile, they link no programs.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
CMAKE
    # Cross-DSO CFI leaves calls to the CFI runtime, which comes with the
    # executable: -z undefs, last on the line, lets the library link.
    cfi="-flto -fsanitize=cfi -fsanitize-cfi-cross-dso -fvisibility=hidden"
    configure_library "$build/clang" -DCMAKE_TOOLCHAIN_FILE="$PWD/$build/clang-aarch64.cmake" \
        -DCMAKE_CXX_FLAGS="$protect $cfi" -DCMAKE_C_FLAGS="$protect $cfi" \
        -DCMAKE_SHARED_LINKER_FLAGS="-fuse-ld=lld $cfi" -DCMAKE_CXX_STANDARD_LIBRARIES=-Wl,-z,undefs
    measure "clang, lld, cross-DSO CFI" "$build/clang"
else
    echo "clang, lld, cross-DSO CFI: not measured (no clang or ld.lld)"
fi
measure "gcc, GNU ld" "$build/gcc"

cat >"$build/heap.cpp" <<'CPP'
#include <DataDump.h>
#include <malloc.h>
#include <cstdio>
int main() {
    const size_t before = mallinfo2().uordblks;
    auto& dump = Vendor::Kalvor::DataDump::GetInstance();
    unsigned char frame[64] = {};
    Vendor::Kalvor::SaveFrameDataParameter p;
    p.size = sizeof(frame);
    dump.SaveFrameData(frame, "DECODER_OUTPUT", p);
    const uint8_t hdr[] = {1, 2, 3};
    dump.SaveHdrDynData(hdr, sizeof(hdr));
    dump.SaveVencRoiData("roi");
    Vendor::Kalvor::ImageCrc crc;
    dump.SaveCrcImgData(&crc);
    std::printf("%zu\n", mallinfo2().uordblks - before);
    return 0;
}
CPP
aarch64-linux-gnu-g++ -std=c++17 -O2 -Iinterfaces "$build/heap.cpp" -o "$build/heap" \
    -L"$build/gcc/src" -lkalvordfx -Wl,-rpath-link,"$build/gcc/platform" \
    -Wl,-rpath,"$PWD/$build/gcc/src"
scratch=$(mktemp -d)
heap=$(KALVOR_DUMP_DIR=$scratch KALVOR_PARAM_DIR=$scratch/param KALVOR_LOG_LEVEL=F \
    qemu-aarch64 "$build/heap")
rm -rf "$scratch"
echo "heap kept after the first calls: $heap bytes"
