#!/bin/sh
# Builds libkalvordfx from its BUILD.gn with GN and ninja inside the stand-in
# device tree of this folder (build/ohos.gni says what that is and cannot
# show), checks where its modules install, runs it once (smoke/), compares
# the shared object's exported dynamic symbols with the CMake build's, and
# checks that the stand-in's templates stop the faults they are meant to
# stop.
#
# usage: check.sh WORK_DIR [CMAKE_LIBRARY]
#   WORK_DIR       scratch folder, made anew
#   CMAKE_LIBRARY  libkalvordfx.so of a CMake build with Clang and libc++
#                  (same compiler, same C++ library); without it a
#                  library-only CMake build is made in WORK_DIR.
# The last line says what happened, for the test command's summary. Exit
# status: 0 passed, 1 failed, 77 skipped (no gn, or no Clang with libc++).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
project=$(cd "$here/../.." && pwd)
work=${1:?usage: check.sh WORK_DIR [CMAKE_LIBRARY]}
cmake_library=${2:-}

skip() {
    echo "gn: skipped, $1"
    exit 77
}
fail() {
    echo "gn: failed, $1"
    exit 1
}

command -v gn >/dev/null 2>&1 ||
    skip "gn not installed (./scripts/install-deps.sh --gn installs Debian's generate-ninja)"
command -v ninja >/dev/null 2>&1 || skip "ninja not installed"
rm -rf "$work"
mkdir -p "$work"
printf '#include <string>\nint main() { return std::string("x").size() == 1 ? 0 : 1; }\n' \
    >"$work/libcxx.cpp"
clang++ -stdlib=libc++ "$work/libcxx.cpp" -o "$work/libcxx" >/dev/null 2>&1 ||
    skip "no Clang with libc++ (./scripts/install-deps.sh --libcxx installs it)"

# The tree: the stand-in's files at the root, the project where bundle.json's
# destPath puts it.
root=$work/root
dest=vendor/kalvor/libkalvordfx
mkdir -p "$root/$(dirname "$dest")"
for entry in .gn BUILD.gn build components smoke; do
    ln -s "$here/$entry" "$root/$entry"
done
ln -s "$project" "$root/$dest"
common_arg='kalvordfx_codec_common="//components/codec_common:libkalvorcommon"'

echo "--- gn gen, ninja"
gn gen "$root/out" --root="$root" --args="$common_arg" || fail "gn gen stopped (above)"
ninja -C "$root/out" || fail "ninja stopped (above)"

gn_library=$root/out/libkalvordfx.so
for installed in vendor/lib64/libkalvordfx.so vendor/etc/param/kalvordfx.para.dac; do
    [ -f "$root/out/packages/$installed" ] || fail "nothing installed at packages/$installed"
done
needed=$(readelf -d "$gn_library" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort | tr '\n' ' ')
for lib in libhilog.so libkalvorcommon.so libsec_shared.z.so; do
    case " $needed" in
        *" $lib "*) ;;
        *) fail "$lib is not a NEEDED entry of the GN build's library (it has: $needed)" ;;
    esac
done

# The library at work, as a codec calls it, with the stand-ins beside it (the
# loader finds them in one folder, as in the image's lib64/).
mkdir -p "$work/dump"
LD_LIBRARY_PATH=$root/out VENDOR_VIDEO_MNTN=setsave,0,2,1 STANDIN_DUMP_DIR=$work/dump \
    "$root/out/kalvordfx_smoke" \
    2>"$work/smoke.log" || { cat "$work/smoke.log"; fail "the library did not dump as asked"; }
for line in "I KALVOR: VIDEO:[GetDumpParameter]:" "dump module[0], dumpFrameCount[2], saveType[1]" \
    "dump video data has completed"; do
    grep -qF "$line" "$work/smoke.log" ||
        { cat "$work/smoke.log"; fail "the library's log has no line with \"$line\""; }
done

if [ -z "$cmake_library" ]; then
    echo "--- the CMake build's library (Clang, libc++)"
    cmake -S "$project" -B "$work/cmake" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_TOOLCHAIN_FILE="$project/cmake/toolchains/clang-libcxx.cmake" \
        -DKALVOR_BUILD_TESTS=OFF -DKALVOR_BUILD_TOOLS=OFF -DKALVOR_BUILD_BENCHMARKS=OFF \
        -DKALVOR_BUILD_FUZZERS=OFF >"$work/cmake.log" 2>&1 ||
        { cat "$work/cmake.log"; fail "the CMake build's configure stopped"; }
    cmake --build "$work/cmake" --target kalvordfx || fail "the CMake build's library failed"
    cmake_library=$work/cmake/src/libkalvordfx.so
fi
[ -f "$cmake_library" ] || fail "no CMake library at $cmake_library"

# Exported symbols, mangled, with their kind: the same names whatever the
# build system, as both use the same compiler and C++ library.
exports() { nm -D --defined-only "$1" | awk '{print $2, $3}' | sort; }
exports "$gn_library" >"$work/gn.exports"
exports "$cmake_library" >"$work/cmake.exports"
if ! cmp -s "$work/gn.exports" "$work/cmake.exports"; then
    echo "exported dynamic symbols, GN build (<) and CMake build (>):"
    diff "$work/gn.exports" "$work/cmake.exports" | c++filt || true
    fail "the GN build's library exports other symbols than the CMake build's"
fi
symbols=$(wc -l <"$work/gn.exports")
[ "$symbols" -gt 0 ] || fail "neither library exports anything"

# The stand-in catches what it says it catches. Each case is a small
# component of its own ("probe"), built by the stand-in's root from its
# bundle.json; each must build, or stop GN with its message.
echo "--- the stand-in's own checks"
probe=$work/probe-root
cp -R "$root" "$probe"
rm -rf "$probe/out"
mkdir -p "$probe/probe"
printf 'void Probe() {}\n' >"$probe/probe/probe.cpp"
probe_bundle() {
    cat >"$probe/probe/bundle.json" <<EOF
{ "segment": { "destPath": "$1" },
  "component": { "build": { "sub_component": [ "$2" ], "inner_kits": [] } } }
EOF
}
# probe_module TEMPLATE FIELD...: the probe's BUILD.gn, one module.
probe_module() {
    {
        echo 'import("//build/ohos.gni")'
        echo "$1(\"libprobe\") {"
        shift
        for field in "$@"; do
            echo "  $field"
        done
        echo '}'
    } >"$probe/probe/BUILD.gn"
}
probes=0
# probe EXPECTED NAME: gn gen over the probe; EXPECTED is "builds" or a
# message GN must print.
probe() {
    expected=$1
    shift
    probes=$((probes + 1))
    if gn gen "$probe/out" --root="$probe" --args="standin_components=[\"//probe\"] standin_smoke=false $*" \
        >"$work/probe.log" 2>&1; then
        if [ "$expected" = builds ]; then
            ninja -C "$probe/out" >"$work/probe.log" 2>&1 ||
                { cat "$work/probe.log"; fail "probe $probes: ninja stopped"; }
            return 0
        fi
        fail "probe $probes: gn gen went through, expected \"$expected\""
    fi
    if [ "$expected" = builds ]; then
        cat "$work/probe.log"
        fail "probe $probes: gn gen stopped, expected it to go through"
    fi
    grep -qF "$expected" "$work/probe.log" || {
        cat "$work/probe.log"
        fail "probe $probes: gn gen stopped without \"$expected\""
    }
}
lib=ohos_shared_library
sources='sources = [ "probe.cpp" ]'
part='part_name = "probe"'
subsystem='subsystem_name = "probe"'
printf '{ global: Probe*; local: *; };\n' >"$probe/probe/probe.map"
probe_bundle probe //probe:libprobe
# Every field the device's template takes.
probe_module $lib "$sources" "$part" "$subsystem" 'output_name = "probe"' \
    'output_extension = "so"' 'install_enable = true' 'install_images = [ "vendor" ]' \
    'module_install_dir = "lib64/probe"' 'relative_install_dir = "more"' \
    'version_script = "probe.map"' 'use_exceptions = true' 'sanitize = { cfi = true }' \
    'external_deps = [ "hilog:libhilog" ]' 'deps = []' 'configs = []' 'include_dirs = [ "." ]' \
    'defines = [ "PROBE" ]' 'cflags = []' 'cflags_cc = []' 'ldflags = []' 'public_configs = []'
probe builds
probe_module $lib "$sources" "$part" "$subsystem" 'ouput_extension = "so"'
probe "Assignment had no effect."
probe_module $lib "$sources" "$subsystem"
probe "ohos_shared_library(\"libprobe\"): part_name is mandatory"
probe_module $lib "$sources" "$part"
probe "ohos_shared_library(\"libprobe\"): subsystem_name is mandatory"
probe_module $lib "$sources" "$part" "$subsystem" 'external_deps = [ "hilog" ]'
probe "is not component:module"
probe_module ohos_prebuilt_etc 'source = "probe.map"' "$part" "$subsystem" \
    'relative_install_dir = "param"' 'install_images = [ "vendor" ]' 'module_install_dir = "etc"' \
    'install_enable = true'
probe builds
probe_module ohos_prebuilt_etc 'source = "probe.map"' "$part" "$subsystem" \
    'relative_instal_dir = "param"'
probe "Assignment had no effect."
probe_module ohos_prebuilt_etc 'source = "probe.map"' "$subsystem"
probe "ohos_prebuilt_etc(\"libprobe\"): part_name is mandatory"
probe_module $lib "$sources" "$part" "$subsystem"
probe_bundle probe //probe:libprob
probe "//probe:libprob"
probe_bundle elsewhere //probe:libprobe
probe "segment.destPath is elsewhere"
# The library's own BUILD.gn without the codec common library's label.
rm -rf "$probe/out"
gn gen "$probe/out" --root="$probe" >"$work/probe.log" 2>&1 &&
    fail "gn gen went through with kalvordfx_codec_common's placeholder"
grep -qF "kalvordfx_codec_common is still its placeholder" "$work/probe.log" ||
    { cat "$work/probe.log"; fail "the placeholder stopped GN without saying so"; }
probes=$((probes + 1))

echo "gn: libkalvordfx.so built from BUILD.gn dumps as asked and exports the CMake build's $symbols symbols; $probes stand-in checks passed"
