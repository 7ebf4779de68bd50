#!/bin/sh
# The main job: builds the library, its host platform and its tools, then
# plays a codec channel against it, flips the dump switch while it runs, and
# shows what was dumped.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
build=${KALVOR_BUILD_ROOT:-build}/demo
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKALVOR_BUILD_TESTS=OFF -DKALVOR_BUILD_FUZZERS=OFF \
      -DKALVOR_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
sim=$build/tools/kalvor-codec-sim
param=$build/tools/kalvor-param

# Everything of the session stays inside the build tree.
session=$(cd "$build" && pwd)/session
rm -rf "$session"
mkdir -p "$session/dump"
chmod 700 "$session"
export KALVOR_DUMP_DIR="$session/dump"
export KALVOR_PARAM_DIR="$session/param"

echo "== 1. whole-file dump: decoder input and output, 30 frames each"
"$sim" --size 640x360 --frames 60 --set setsave,0,1,30,1

echo
echo "== 2. the switch flipped while the codec runs: 5 encoder-input images"
"$sim" --size 640x360 --frames 45 --fps 30 --set off --quiet &
sim_pid=$!
sleep 0.5
"$param" set vendor.video.mntn setsave,2,5,0
wait "$sim_pid"
ls -l "$KALVOR_DUMP_DIR"

image="$KALVOR_DUMP_DIR/mntn_usr_002_img_[640x360]_0001_ENCODER_INPUT.yuv"
video="$KALVOR_DUMP_DIR/mntn_usr_video_001_[640x360]_8bit_DECODER_OUTPUT_chan_0.yuv"
echo
echo "dump files:      $KALVOR_DUMP_DIR"
echo "parameter store: $KALVOR_PARAM_DIR"
echo "a dumped image as PNG:"
echo "  ffmpeg -y -f rawvideo -pixel_format nv12 -video_size 640x360 -i '$image' -frames:v 1 '$session/image.png'"
echo "frame 10 of the whole decoder output as PNG:"
echo "  ffmpeg -y -f rawvideo -pixel_format nv12 -video_size 640x360 -i '$video' -vf 'select=eq(n\\,10)' -frames:v 1 '$session/frame10.png'"
if command -v ffmpeg >/dev/null 2>&1; then
    ffmpeg -loglevel error -y -f rawvideo -pixel_format nv12 -video_size 640x360 -i "$image" \
           -frames:v 1 "$session/image.png"
    echo "written: $session/image.png"
fi
