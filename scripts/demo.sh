#!/bin/sh
# The main job: builds the library, its host platform and its tools, makes a
# short H.264 clip with ffmpeg (its test sources, encoded by libx264; nothing
# is downloaded), plays it through a real codec channel while the dump switch
# is flipped, and opens what was dumped.
#
# KALVOR_DEMO_TOOLS: a directory of tools already built (kalvor-param,
# kalvor-codec-sim, kalvor-dump) to use instead of building them, as the
# demo's own test does with its build's.
set -eu
cd "$(dirname "$0")/.."
build=${KALVOR_BUILD_ROOT:-build}/demo
mkdir -p "$build"
# quietly LOG COMMAND...: the command's output goes to LOG, shown only when
# it fails.
quietly() {
    log=$1
    shift
    if ! "$@" >"$log" 2>&1; then
        cat "$log"
        echo "demo.sh: failed: $* (its output above, and in $log)" >&2
        exit 1
    fi
}
# quoted TEXT: TEXT as one word for a shell, in single quotes.
quoted() {
    printf "'%s'" "$(printf '%s' "$1" | sed "s/'/'\\\\''/g")"
}
# probe FILE [FFPROBE-INPUT-OPTIONS...]: the stream's codec, size and the
# number of frames ffprobe decodes in it, without the errors it prints
# about pictures it cannot decode (those before the first key frame).
probe() {
    file=$1
    shift
    if out=$(ffprobe -v quiet "$@" -count_frames \
            -show_entries stream=codec_name,width,height,nb_read_frames \
            -of default=noprint_wrappers=1 "$file"); then
        printf '%s\n' "$out" | sed 's/^nb_read_frames=/decoded frames=/; s/^/      /'
    else
        echo "      ffprobe could not read $file"
    fi
}
if [ -n "${KALVOR_DEMO_TOOLS:-}" ]; then
    echo "== 0. the tools built in $KALVOR_DEMO_TOOLS"
    tools=$(cd "$KALVOR_DEMO_TOOLS" && pwd)
else
    echo "== 0. building: the packages it needs (scripts/install-deps.sh installs what is missing)"
    ./scripts/install-deps.sh
    echo "      configuring $build (CMake, Ninja, RelWithDebInfo; no tests, fuzzers or benchmarks)"
    quietly "$build/configure.log" cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DKALVOR_BUILD_TESTS=OFF -DKALVOR_BUILD_FUZZERS=OFF -DKALVOR_BUILD_BENCHMARKS=OFF
    echo "      compiling libkalvordfx.so, its platform libraries libhilog.so and libkalvorcommon.so,"
    echo "      and the tools kalvor-param, kalvor-codec-sim and kalvor-dump"
    quietly "$build/build.log" cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)"
    tools=$(cd "$build/tools" && pwd)
fi
echo
sim=$tools/kalvor-codec-sim
param=$tools/kalvor-param
dump=$tools/kalvor-dump

# Everything of the session stays inside the build tree.
session=$(cd "$build" && pwd)/session
rm -rf "$session"
mkdir -p "$session/dump"
chmod 700 "$session"
export KALVOR_DUMP_DIR="$session/dump"
export KALVOR_PARAM_DIR="$session/param"
cd "$session"

if command -v ffmpeg >/dev/null 2>&1; then
    echo "== 1. a 4-second 640x360 H.264 clip, made here by ffmpeg"
    ffmpeg -v error -y -f lavfi -i "testsrc2=size=640x360:rate=25" -f lavfi -i "sine=frequency=440" \
           -t 4 -c:v libx264 -preset veryfast -g 25 -pix_fmt yuv420p -c:a aac clip.mp4
    ls -l clip.mp4
    input="--input clip.mp4"
else
    echo "== 1. no ffmpeg here: the built-in pattern stands in for a clip"
    input="--size 640x360 --frames 100"
fi

echo
echo "== 2. the clip played at its own rate; 0.8 s in, the switch arms decoder input"
echo "      and output (modules 0 and 1) for 30 frames into one file each"
"$sim" $input --set setsave,off --output encoded.h264 --roi "160,90,320,180,-0.2" &
sim_pid=$!
sleep 0.8
[ -t 1 ] && echo  # below the simulator's progress line
"$param" set vendor.video.mntn setsave,0,1,30,1
wait "$sim_pid"

echo
echo "== 3. the dumps"
"$dump" ls

video="$KALVOR_DUMP_DIR/mntn_usr_video_001_[640x360]_8bit_DECODER_OUTPUT_chan_0.yuv"
packets="$KALVOR_DUMP_DIR/mntn_usr_video_000_DECODER_INPUT_chan_0.bin"
echo
echo "== 4. opened with kalvor-dump"
"$dump" check "$video" | tail -n 1
"$dump" png "$video" --frame 10 -o frame10.png
"$dump" y4m "$video" -o decoded.y4m
if command -v ffprobe >/dev/null 2>&1 && [ -n "${input##--size*}" ]; then
    echo
    echo "== 5. the dumped decoder input is an H.264 stream as it stands. The capture began"
    echo "      between key frames, so a decoder skips the pictures before its first key"
    echo "      frame and decodes from there (ffprobe's complaints about those are left out):"
    probe "$packets" -f h264
    echo "   and so is the encoder's output:"
    probe encoded.h264
fi

echo
echo "session:         $session"
echo "dump files:      $KALVOR_DUMP_DIR"
echo "parameter store: $KALVOR_PARAM_DIR (the demo's own, not your shell's)"
echo
echo "The tools are in $tools. To call them by name:"
echo "  export PATH=$(quoted "$tools"):\"\$PATH\""
echo "Each of these works pasted into a new shell (they name the demo's store and dumps):"
echo "  KALVOR_PARAM_DIR=$(quoted "$KALVOR_PARAM_DIR") $(quoted "$param") get vendor.video.mntn"
echo "  $(quoted "$dump") ls $(quoted "$KALVOR_DUMP_DIR")"
echo "  $(quoted "$dump") check $(quoted "$video")"
if command -v ffplay >/dev/null 2>&1 && [ -n "${input##--size*}" ]; then
    echo "  ffplay -f h264 $(quoted "$packets")"
    echo "  ffplay $(quoted "$session/decoded.y4m")"
fi
