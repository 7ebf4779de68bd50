#!/bin/sh
# kalvor-dump beside a baseline doing the same job, on whole-video dumps of
# 1080p frames made here with ffmpeg's test source: FRAMES (default 300,
# about 933 MB) of 8-bit NV12, and half as many 10-bit P010 frames (the same
# bytes), each beside a copy with noise added for compare, and the 8-bit
# frames again in a hardware decoder's padded buffers (stride 2048, plane
# height 1088). Needs ffmpeg.
#
# Every command runs on one CPU (CPU, default the last one), the files
# cached (read once before), REPS times (default 5) in a shuffled order each
# round, so that a machine busy with other work slows each job alike. It
# prints each job's median wall time with its range and its peak resident
# size, then each ratio to its baseline: the median of the rounds' ratios,
# with their range. The files go to a directory made in TMPDIR (default
# /tmp); TMPDIR=/dev/shm measures tmpfs.
set -eu
cd "$(dirname "$0")/.."
frames=${FRAMES:-300}
reps=${REPS:-5}
cpu=${CPU:-$(($(nproc) - 1))}
build=${KALVOR_BUILD_ROOT:-build}/bench-tools
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKALVOR_BUILD_TESTS=OFF \
      -DKALVOR_BUILD_FUZZERS=OFF -DKALVOR_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" --target kalvor-dump >/dev/null
tool=$(cd "$build" && pwd)/tools/kalvor-dump
command -v ffmpeg >/dev/null || { echo "ffmpeg is needed"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dump="$work/mntn_usr_video_001_[1920x1080]_8bit_DECODER_OUTPUT_chan_0.yuv"
dump10="$work/mntn_usr_video_001_[1920x1080]_10bit_DECODER_OUTPUT_chan_0.yuv"
padded="$work/padded/mntn_usr_video_001_[1920x1080]_8bit_DECODER_OUTPUT_chan_0.yuv"
clip() {  # FRAMES PIX_FMT FILE [FILTER]
    ffmpeg -v error -f lavfi -i "testsrc2=size=1920x1080:rate=30" -frames:v "$1" \
           ${4:+-vf "$4"} -pix_fmt "$2" -f rawvideo "$3"
}
noise="noise=alls=3:allf=t"
clip "$frames" nv12 "$dump"
# NV12 of the picture padded to 2048x1088 is its buffer of stride 2048 and
# plane height 1088: the chroma plane after the luma plane's 1088 rows.
mkdir "$work/padded"
clip "$frames" nv12 "$padded" "pad=2048:1088:0:0:white"
clip "$frames" nv12 "$work/noisy.yuv" "$noise"
clip $((frames / 2)) p010le "$dump10"
clip $((frames / 2)) p010le "$work/noisy10.yuv" "$noise"
"$tool" crc "$dump" >"$work/video_decode_image.crc"
cat "$dump" "$work/noisy.yuv" "$dump10" "$work/noisy10.yuv" "$padded" >/dev/null
raw() { echo "-f rawvideo -pix_fmt $1 -video_size 1920x1080 -i '$2'"; }
psnr() { echo "ffmpeg -v error $(raw "$1" "$2") $(raw "$1" "$3") -lavfi psnr -f null -"; }
last=$((frames * 2 / 3))

# id|exit status|label|command. Outputs go to $work/out.*, removed after
# each run; compare exits 1 because the files differ.
cat >"$work/jobs" <<JOBS
cat|0|cat to /dev/null|cat '$dump'
cp|0|cp|cp '$dump' '$work/out.copy'
y4m|0|kalvor-dump y4m|'$tool' y4m '$dump' -o '$work/out.y4m'
ffy4m|0|ffmpeg rawvideo to yuv4mpegpipe|ffmpeg -v error -y $(raw nv12 "$dump") -pix_fmt yuv420p -f yuv4mpegpipe '$work/out.ff.y4m'
png|0|kalvor-dump png --frame $last|'$tool' png '$dump' --frame $last -o '$work/out.png'
ffpng|0|ffmpeg select frame $last to png|ffmpeg -v error -y $(raw nv12 "$dump") -vf 'select=eq(n\\,$last)' -frames:v 1 '$work/out.ff.png'
crc|0|kalvor-dump crc (CRC-32 of each plane)|'$tool' crc '$dump'
ffcrc|0|ffmpeg -f framecrc (Adler-32)|ffmpeg -v error $(raw nv12 "$dump") -f framecrc -
check|0|kalvor-dump check (against its CRC log)|'$tool' check '$dump'
catpad|0|cat of the padded file|cat '$padded'
crcpad|0|kalvor-dump crc, padded buffers|'$tool' crc '$padded' --stride 2048 --plane-height 1088
cat2|0|cat of both 8-bit files|cat '$dump' '$work/noisy.yuv'
compare|1|kalvor-dump compare, 8-bit|'$tool' compare '$dump' '$work/noisy.yuv'
psnr|0|ffmpeg psnr filter, 8-bit|$(psnr nv12 "$dump" "$work/noisy.yuv")
compare10|1|kalvor-dump compare, 10-bit|'$tool' compare '$dump10' '$work/noisy10.yuv'
psnr10|0|ffmpeg psnr filter, 10-bit|$(psnr p010le "$dump10" "$work/noisy10.yuv")
JOBS

ids=$(cut -d'|' -f1 "$work/jobs")
round=1
while [ "$round" -le "$reps" ]; do
    # shellcheck disable=SC2086 # one word per job
    for id in $(printf '%s\n' $ids | shuf); do
        expect=$(grep "^$id|" "$work/jobs" | cut -d'|' -f2)
        command=$(grep "^$id|" "$work/jobs" | cut -d'|' -f4-)
        status=0
        start=$(date +%s%N)
        taskset -c "$cpu" /usr/bin/time -f %M -o "$work/rss.$id" sh -c "$command" \
            >/dev/null 2>"$work/errors" || status=$?
        end=$(date +%s%N)
        if [ "$status" -ne "$expect" ]; then
            echo "$command: exit status $status, not $expect"
            tail -5 "$work/errors"
            exit 1
        fi
        echo "$round $(((end - start) / 1000))" >>"$work/t.$id"
        rm -f "$work"/out.*
    done
    round=$((round + 1))
done

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
seconds() { awk -v us="$1" 'BEGIN { printf "%.3f", us / 1e6 }'; }
echo "$(stat -c %s "$dump") bytes: $frames 8-bit frames, $((frames / 2)) 10-bit frames;" \
     "$reps rounds on CPU $cpu, files on $(df --output=fstype "$work" | tail -1)"
while IFS='|' read -r id _ label _; do
    times=$(cut -d' ' -f2 "$work/t.$id" | sort -n)
    printf '%-44s %s s (%s-%s), %s KiB\n' "$label" "$(seconds "$(echo "$times" | median)")" \
        "$(seconds "$(echo "$times" | head -1)")" "$(seconds "$(echo "$times" | tail -1)")" \
        "$(tail -1 "$work/rss.$id")"
done <"$work/jobs"
echo "ratios to the baseline, round by round (median, range):"
ratio() {  # JOB BASELINE LABEL
    r=$(awk 'NR == FNR { base[$1] = $2; next } { printf "%.2f\n", $2 / base[$1] }' \
            "$work/t.$2" "$work/t.$1" | sort -n)
    printf '%-44s %s (%s-%s)\n' "$3" "$(echo "$r" | median)" "$(echo "$r" | head -1)" \
        "$(echo "$r" | tail -1)"
}
ratio crc cat "crc / cat"
ratio check cat "check / cat"
ratio crcpad catpad "crc / cat, padded buffers"
ratio crcpad crc "crc padded / crc packed"
ratio y4m cp "y4m / cp"
ratio png ffpng "png / ffmpeg png"
ratio compare psnr "compare / ffmpeg psnr, 8-bit"
ratio compare10 psnr10 "compare / ffmpeg psnr, 10-bit"
ratio compare cat2 "compare / cat of both files, 8-bit"
