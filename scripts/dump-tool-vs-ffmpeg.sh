#!/bin/sh
# kalvor-dump beside ffmpeg doing the same job, on one whole-video dump of
# 1080p NV12 frames made here with ffmpeg's test source (FRAMES, default
# 300: about 933 MB). Needs ffmpeg; reports wall time and peak resident size
# of each command, the file cached (read once before).
set -eu
cd "$(dirname "$0")/.."
frames=${FRAMES:-300}
build=${KALVOR_BUILD_ROOT:-build}/bench-tools
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKALVOR_BUILD_TESTS=OFF \
      -DKALVOR_BUILD_FUZZERS=OFF -DKALVOR_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" --target kalvor-dump >/dev/null
tool=$(cd "$build" && pwd)/tools/kalvor-dump
command -v ffmpeg >/dev/null || { echo "ffmpeg is needed"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dump="$work/mntn_usr_video_001_[1920x1080]_8bit_DECODER_OUTPUT_chan_0.yuv"
ffmpeg -v error -f lavfi -i "testsrc2=size=1920x1080:rate=30" -frames:v "$frames" \
       -pix_fmt nv12 -f rawvideo "$dump"
raw="-f rawvideo -pix_fmt nv12 -video_size 1920x1080 -i $dump"
cat "$dump" >/dev/null
measure() {
    label=$1
    shift
    /usr/bin/time -f "%e s, %M KiB" -o "$work/time" sh -c "$*" >/dev/null 2>&1
    printf '%-44s %s\n' "$label" "$(cat "$work/time")"
}
echo "$(stat -c %s "$dump") bytes, $frames frames"
measure "cat" "cat '$dump'"
measure "kalvor-dump y4m" "'$tool' y4m '$dump' -o '$work/a.y4m'"
measure "ffmpeg rawvideo to yuv4mpegpipe" "ffmpeg -v error -y $raw -pix_fmt yuv420p -f yuv4mpegpipe '$work/b.y4m'"
rm -f "$work/a.y4m" "$work/b.y4m"
last=$((frames * 2 / 3))
measure "kalvor-dump png --frame $last" "'$tool' png '$dump' --frame $last -o '$work/a.png'"
measure "ffmpeg select frame $last to png" "ffmpeg -v error -y $raw -vf 'select=eq(n\\,$last)' -frames:v 1 '$work/b.png'"
measure "kalvor-dump crc (CRC-32 of each plane)" "'$tool' crc '$dump'"
measure "ffmpeg -f framecrc (Adler-32)" "ffmpeg -v error $raw -f framecrc -"
