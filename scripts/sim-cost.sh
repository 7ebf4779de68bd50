#!/bin/sh
# What the library costs inside a real transcode. One clip, made here with
# ffmpeg, goes through kalvor-codec-sim (decode, conversion, CRCs, encode to
# /dev/null) three ways, interleaved round by round so that each sees the
# same machine:
#   no-dump  --no-dump: not a single library call (the switch set all the
#            same, so that the parameter store is written alike)
#   off      the library called at every dump point, the switch off
#   dumping  whole-file dumping of all three dump points (decoder input,
#            decoder output and encoder input: modules 0 and 1, --modules 0,1,1)
# and, after each dumping run, the raw I/O of writing the same bytes in the
# same sizes with dd (one open per file, where the library opens per frame).
# Each run's wall time and CPU time (user + system) come from /usr/bin/time;
# the summary gives each mode's range and median and the ratios of each
# round. Release build below build/bench, as scripts/bench.sh makes it.
#
# Timings on a busy machine wander by more than the library's cost; where
# valgrind is installed, the instructions of the first 25 pictures with
# --no-dump and with the switch off (callgrind) close the report, and do not
# wander at all (SIM_COST_CALLGRIND=no leaves them out).
#
# Environment: SIM_COST_SIZE (1920x1080), SIM_COST_SECONDS (5, at 25 fps),
# SIM_COST_ROUNDS (5), SIM_COST_DIR (the work directory, where the clip is
# kept and the dumps go: build/sim-cost; a tmpfs path measures no disk).
set -eu
cd "$(dirname "$0")/.."
size=${SIM_COST_SIZE:-1920x1080}
seconds=${SIM_COST_SECONDS:-5}
rounds=${SIM_COST_ROUNDS:-5}
root=${KALVOR_BUILD_ROOT:-build}
work=${SIM_COST_DIR:-$root/sim-cost}
for tool in ffmpeg /usr/bin/time; do
    command -v "$tool" >/dev/null 2>&1 || { echo "sim-cost.sh: needs $tool" >&2; exit 1; }
done

echo "== building (Release, $root/bench)"
./scripts/install-deps.sh >/dev/null
build=$root/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKALVOR_BUILD_TESTS=OFF \
      -DKALVOR_BUILD_FUZZERS=OFF >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target kalvor-codec-sim >/dev/null
sim=$(cd "$build/tools" && pwd)/kalvor-codec-sim

mkdir -p "$work"
work=$(cd "$work" && pwd)
clip=$work/clip-$size-${seconds}s.mp4
if [ ! -s "$clip" ]; then
    echo "== making a ${seconds} s $size clip with ffmpeg"
    ffmpeg -v error -y -f lavfi -i "testsrc2=size=$size:rate=25" -t "$seconds" -c:v libx264 \
           -preset veryfast -g 25 -pix_fmt yuv420p "$clip"
fi
frames=$((seconds * 25))
width=${size%x*}
height=${size#*x}
picture=$((width * height * 3 / 2))

dumps=$work/dump
times=$work/times
rm -rf "$dumps" "$times"
mkdir -p "$dumps" "$times"
chmod 700 "$work"
export KALVOR_DUMP_DIR="$dumps" KALVOR_PARAM_DIR="$work/param" KALVOR_LOG_FILE="$work/log"

# run MODE ROUND ARGS...: one timed run of the simulator.
run() {
    mode=$1
    round=$2
    shift 2
    /usr/bin/time -o "$times/$mode.$round" -f "%e %U %S" \
        "$sim" --input "$clip" --fps 0 --output /dev/null --quiet "$@"
}

# The raw I/O of the bytes the dumping run left: pictures in picture-sized
# writes, the packets ($input bytes) in writes of their mean size.
raw_io() {
    round=$1
    packet=$(( (input + frames - 1) / frames ))
    /usr/bin/time -o "$times/raw-io.$round" -f "%e %U %S" sh -c "
        dd if=/dev/zero of='$dumps/raw-in' bs=$packet count=$frames status=none &&
        dd if=/dev/zero of='$dumps/raw-out' bs=$picture count=$frames status=none &&
        dd if=/dev/zero of='$dumps/raw-enc' bs=$picture count=$frames status=none"
}

echo "== $rounds rounds of $frames pictures: no-dump, off, dumping, raw I/O"
bytes=0
round=1
while [ "$round" -le "$rounds" ]; do
    run no-dump "$round" --no-dump --set setsave,off
    run off "$round" --set setsave,off
    rm -f "$dumps"/*
    run dumping "$round" --modules 0,1,1 --set setsave,0,1,1000000,1
    bytes=$(find "$dumps" -type f -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }')
    input=$(find "$dumps" -name '*DECODER_INPUT*' -printf '%s\n')
    rm -f "$dumps"/*
    raw_io "$round"
    rm -f "$dumps"/*
    printf '   round %d:' "$round"
    for mode in no-dump off dumping raw-io; do
        printf ' %s %s s' "$mode" "$(cut -d' ' -f1 "$times/$mode.$round")"
    done
    echo
    round=$((round + 1))
done

echo "== $frames pictures of $size; dumping wrote $bytes bytes a run (the raw I/O the same)"
# summary MODE: wall and CPU seconds, min / median / max over the rounds.
summary() {
    cat "$times/$1".* | awk -v mode="$1" '
        { wall[NR] = $1; cpu[NR] = $2 + $3 }
        function sorted(a, n,    i, j, t) {
            for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j-1] > a[j]; j--) { t = a[j]; a[j] = a[j-1]; a[j-1] = t }
        }
        END {
            sorted(wall, NR); sorted(cpu, NR)
            printf "%-8s wall %.2f / %.2f / %.2f s   cpu %.2f / %.2f / %.2f s\n", mode,
                   wall[1], wall[int((NR + 1) / 2)], wall[NR], cpu[1], cpu[int((NR + 1) / 2)], cpu[NR]
        }'
}
echo "mode     (min / median / max)"
for mode in no-dump off dumping raw-io; do
    summary "$mode"
done
# ratios MODE: MODE against no-dump of the same round, wall and CPU.
ratios() {
    round=1
    while [ "$round" -le "$rounds" ]; do
        paste -d' ' "$times/$1.$round" "$times/no-dump.$round"
        round=$((round + 1))
    done | awk -v mode="$1" '
        { w = $1 / $4; c = ($2 + $3) / ($5 + $6)
          if (NR == 1 || w < wmin) wmin = w; if (NR == 1 || w > wmax) wmax = w
          if (NR == 1 || c < cmin) cmin = c; if (NR == 1 || c > cmax) cmax = c }
        END { printf "%-8s / no-dump, per round: wall %.3f to %.3f, cpu %.3f to %.3f\n", mode, wmin, wmax, cmin, cmax }'
}
ratios off
ratios dumping

if [ "${SIM_COST_CALLGRIND:-yes}" = yes ] && command -v valgrind >/dev/null 2>&1; then
    echo "== instructions of 25 pictures (callgrind)"
    # instructions MODE ARGS...: the run's instruction total.
    instructions() {
        mode=$1
        shift
        valgrind --tool=callgrind --callgrind-out-file="$times/callgrind.$mode" \
            "$sim" --input "$clip" --fps 0 --frames 25 --output /dev/null --quiet "$@" \
            >/dev/null 2>&1
        awk '/^summary:/ { print $2 }' "$times/callgrind.$mode"
    }
    none=$(instructions no-dump --no-dump --set setsave,off)
    off=$(instructions off --set setsave,off)
    awk -v none="$none" -v off="$off" 'BEGIN {
        printf "no-dump  %.0f\noff      %.0f  (%.5f of no-dump, %+.0f)\n", none, off, off / none, off - none }'
fi
