#!/bin/sh
# The figures of bundle.json's rom and ram, measured on a 64-bit ARM build:
# the library alone, built by Debian's aarch64 cross compiler with -O2 and
# the device's return-address signing (-mbranch-protection=pac-ret), then
# stripped.
#   rom  the stripped libkalvordfx.so's size on disk, and the part of it
#        that is loaded segments (the rest is alignment padding)
#   ram  what a codec process holds for it: its writable segments (data,
#        relocations made read-only after loading, bss), each rounded up to
#        whole 4 KiB pages, and the heap the library keeps after its first
#        calls (the instance, a frame call with the switch unset, the three
#        side-data calls), measured with mallinfo2 under qemu-aarch64
# Its own bounds-checking functions are inside this build (the device's are
# libsec_shared) and it uses libstdc++, not the device's libc++ and CFI:
# docs/device.md says what that changes. Needs ./scripts/install-cross.sh.
#   usage: device-budget.sh [BUILD_DIR]    (default build/device-budget)
set -eu
cd "$(dirname "$0")/.."
build=${1:-build/device-budget}
mkdir -p "$build"
reason=$(./scripts/install-cross.sh --check aarch64) || {
    echo "device-budget: $reason (./scripts/install-cross.sh installs it)" >&2
    exit 77
}
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DCMAKE_CXX_FLAGS="-mbranch-protection=pac-ret" -DCMAKE_C_FLAGS="-mbranch-protection=pac-ret" \
    -DKALVOR_BUILD_TESTS=OFF -DKALVOR_BUILD_TOOLS=OFF -DKALVOR_BUILD_BENCHMARKS=OFF \
    -DKALVOR_BUILD_FUZZERS=OFF -DKALVOR_BUILD_TOOL_DOCS=OFF >"$build.log" 2>&1 ||
    { cat "$build.log"; exit 1; }
cmake --build "$build" --target kalvordfx >>"$build.log" 2>&1 || { cat "$build.log"; exit 1; }
aarch64-linux-gnu-strip -o "$build/libkalvordfx.stripped.so" "$build/src/libkalvordfx.so"
rom=$(wc -c <"$build/libkalvordfx.stripped.so")
# Writable LOAD segments: MemSiz is the 6th column of readelf -lW's lines.
# Writable LOAD segments, as the pages they touch (VirtAddr and MemSiz are
# readelf -lW's 3rd and 6th columns).
segments=0
for range in $(aarch64-linux-gnu-readelf -lW "$build/libkalvordfx.stripped.so" |
    awk '$1 == "LOAD" && $7 ~ /W/ { print $3 ":" $6 }'); do
    start=$((${range%%:*} / 4096))
    end=$(((${range%%:*} + ${range##*:} + 4095) / 4096))
    segments=$((segments + (end - start) * 4096))
done
# The bytes of the segments themselves, without the file's alignment padding
# (the cross linker aligns segments to 64 KiB pages in the file).
content=0
for size in $(aarch64-linux-gnu-readelf -lW "$build/libkalvordfx.stripped.so" |
    awk '$1 == "LOAD" { print $5 }'); do
    content=$((content + size))
done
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
    -L"$build/src" -lkalvordfx -Wl,-rpath-link,"$build/platform" -Wl,-rpath,"$PWD/$build/src"
scratch=$(mktemp -d)
heap=$(KALVOR_DUMP_DIR=$scratch KALVOR_PARAM_DIR=$scratch/param KALVOR_LOG_LEVEL=F \
    qemu-aarch64 "$build/heap")
rm -rf "$scratch"
kb() { echo $((($1 + 1023) / 1024)); }
echo "rom: $rom bytes stripped ($(kb "$rom")KB), of which $content bytes of loaded segments ($(kb "$content")KB)"
echo "ram: $segments bytes of writable pages + $heap bytes of heap ($(kb $((segments + heap)))KB)"
