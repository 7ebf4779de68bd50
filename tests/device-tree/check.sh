#!/bin/sh
# Builds libkalvordfx from its BUILD.gn with GN and ninja inside the stand-in
# device tree of this folder (build/ohos.gni says what that is and cannot
# show), found and configured by the stand-in's loader from a product
# (product/config.json with the project's device/product overlay): with the
# stand-in of the vendor's codec common library, with the project's reference
# library, and with cross-DSO CFI where lld is there. Each time it checks
# where the modules install, runs the library through a codec component
# (consumer/) and the on-device test, and compares the exported dynamic
# symbols with the CMake build's; then it checks that the stand-in refuses
# what the device's build refuses and takes what it takes.
#
# usage: check.sh WORK_DIR [CMAKE_LIBRARY]
#   WORK_DIR       scratch folder, made anew
#   CMAKE_LIBRARY  libkalvordfx.so of a CMake build with Clang and libc++
#                  (same compiler, same C++ library); without it a
#                  library-only CMake build is made in WORK_DIR.
# The last line says what happened, for the test command's summary. Exit
# status: 0 passed, 1 failed, 77 skipped (no gn, python3, Clang with libc++
# or GoogleTest's sources).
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
command -v python3 >/dev/null 2>&1 ||
    skip "python3 not installed (the stand-in's loader; ./scripts/install-deps.sh --gn installs it)"
[ -f /usr/src/googletest/googletest/src/gtest-all.cc ] ||
    skip "no GoogleTest sources (./scripts/install-deps.sh --libcxx installs them)"
rm -rf "$work"
mkdir -p "$work"
# Absolute: the reference library takes a dump directory below it at build
# time, which must be an absolute path.
work=$(cd "$work" && pwd)
printf '#include <string>\nint main() { return std::string("x").size() == 1 ? 0 : 1; }\n' \
    >"$work/libcxx.cpp"
clang++ -stdlib=libc++ "$work/libcxx.cpp" -o "$work/libcxx" >/dev/null 2>&1 ||
    skip "no Clang with libc++ (./scripts/install-deps.sh --libcxx installs it)"

# make_tree ROOT: the stand-in's files at the root, the project where
# bundle.json's destPath puts it, the codec component in the multimedia
# subsystem's folder, and the product with the project's overlay, which
# makes the search reach the project.
dest=vendor/kalvor/libkalvordfx
make_tree() {
    mkdir -p "$1/$(dirname "$dest")" "$1/foundation/multimedia" "$1/vendor/standin/product"
    for entry in .gn BUILD.gn build components; do
        ln -s "$here/$entry" "$1/$entry"
    done
    ln -s "$project" "$1/$dest"
    ln -s "$here/consumer" "$1/foundation/multimedia/codec_consumer"
    cp "$here/product/config.json" "$1/vendor/standin/product/config.json"
    cp "$project/device/product/subsystem_config_overlay.json" "$1/vendor/standin/product/"
}
# build ROOT PRODUCT [GN-ARGS]: the loader, gn gen and ninja into ROOT/out,
# quietly unless something stops (its output in $work/build.log).
build() {
    rm -rf "$1/out"
    { python3 "$1/build/loader.py" "$1" "$2" out ${3:+--gn-args "$3"} &&
        gn gen "$1/out" --root="$1" && ninja -C "$1/out"; } >"$work/build.log" 2>&1
}

# check_build ROOT DUMP_DIR LIBRARIES: what one build of the product made,
# run: the installed files, the library's NEEDED entries, the codec
# component's program (the switch set, two pictures dumped byte for byte, the
# library's log lines) and the on-device test, twice: in an empty dump
# directory, which it leaves empty, and beside files of an earlier capture,
# which it leaves as they were.
check_build() {
    out=$1/out
    for installed in vendor/lib64/libkalvordfx.so vendor/etc/param/kalvordfx.para.dac \
        vendor/etc/init/kalvordfx.cfg vendor/bin/kalvordfx_smoke; do
        [ -f "$out/packages/$installed" ] || fail "$4: nothing installed at packages/$installed"
    done
    needed=$(readelf -d "$out/libkalvordfx.so" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort | tr '\n' ' ')
    for lib in $3; do
        case " $needed" in
            *" $lib "*) ;;
            *) fail "$4: $lib is not a NEEDED entry of the GN build's library (it has: $needed)" ;;
        esac
    done
    rm -rf "$2" && mkdir -p "$2"
    LD_LIBRARY_PATH=$out VENDOR_VIDEO_MNTN=setsave,0,2,1 STANDIN_DUMP_DIR=$2 \
        "$out/kalvordfx_smoke" 2>"$work/smoke.log" ||
        { cat "$work/smoke.log"; fail "$4: the library did not dump as asked"; }
    for line in "I KALVOR: VIDEO:[GetDumpParameter]:" "dump module[0], dumpFrameCount[2], saveType[1]" \
        "dump video data has completed"; do
        grep -qF "$line" "$work/smoke.log" ||
            { cat "$work/smoke.log"; fail "$4: the library's log has no line with \"$line\""; }
    done
    unittest=$out/tests/unittest/kalvordfx/kalvordfx/kalvordfx_unittest
    rm -rf "$2" && mkdir -p "$2"
    LD_LIBRARY_PATH=$out STANDIN_DUMP_DIR=$2 "$unittest" >"$work/unittest.log" 2>&1 ||
        { cat "$work/unittest.log"; fail "$4: the on-device test failed"; }
    grep -q "PASSED.* 3 tests" "$work/unittest.log" ||
        { cat "$work/unittest.log"; fail "$4: the on-device test did not pass its 3 tests"; }
    [ -z "$(ls -A "$2")" ] || fail "$4: the on-device test left files in the dump directory: $(ls -A "$2" | tr "\n" " ")"
    printf 'earlier\n' >"$2/video_hdr_dyn_data.txt"
    printf 'frame[0]-Luma: 00000001\n' >"$2/video_decode_image.crc"
    LD_LIBRARY_PATH=$out STANDIN_DUMP_DIR=$2 "$unittest" >"$work/unittest.log" 2>&1 ||
        { cat "$work/unittest.log"; fail "$4: the on-device test failed beside an earlier capture"; }
    [ "$(cat "$2/video_hdr_dyn_data.txt")" = earlier ] &&
        [ "$(cat "$2/video_decode_image.crc")" = "frame[0]-Luma: 00000001" ] &&
        [ "$(ls -A "$2" | wc -l)" -eq 2 ] ||
        fail "$4: the on-device test changed an earlier capture: $(ls -A "$2" | tr "\n" " ")"
}

root=$work/root
make_tree "$root"
product=vendor/standin/product
echo "--- the product, with the vendor's codec common library"
build "$root" $product || { cat "$work/build.log"; fail "the product's build stopped (above)"; }
check_build "$root" "$work/dump" "libhilog.so libkalvorcommon.so libsec_shared.z.so" "vendor's library"
gn_library=$work/gn-libkalvordfx.so
cp "$root/out/libkalvordfx.so" "$gn_library"

echo "--- the product, with the reference codec common library"
reference=vendor/standin/reference
mkdir -p "$root/$reference"
cp "$root/$product/subsystem_config_overlay.json" "$root/$reference/"
sed 's|"kalvordfx_codec_common = [^]]*\]|"kalvordfx_reference_common = true" ]|' \
    "$root/$product/config.json" >"$root/$reference/config.json"
grep -q 'kalvordfx_reference_common = true' "$root/$reference/config.json" ||
    fail "the reference product's feature was not set"
build "$root" $reference "kalvordfx_reference_dump_dir=\"$work/reference-dump\"" ||
    { cat "$work/build.log"; fail "the reference build stopped (above)"; }
check_build "$root" "$work/reference-dump" "libhilog.so libkalvordfx_common.so libsec_shared.z.so" \
    "reference library"
readelf -d "$root/out/libkalvordfx_common.so" | grep -q 'NEEDED.*\[libbegetutil.z.so\]' ||
    fail "the reference library does not take init's parameter library"

cfi="; cross-DSO CFI not built (no ld.lld: ./scripts/install-deps.sh --gn installs lld)"
if command -v ld.lld >/dev/null 2>&1; then
    echo "--- the product, with cross-DSO CFI"
    build "$root" $product "standin_cfi=true" ||
        { cat "$work/build.log"; fail "the CFI build stopped (above)"; }
    check_build "$root" "$work/dump" "libhilog.so libkalvorcommon.so" "CFI"
    nm "$root/out/libkalvordfx.so" | grep -q ' __cfi_check$' ||
        fail "the CFI build's library has no __cfi_check: it was not built with cross-DSO CFI"
    cp "$root/out/libkalvordfx.so" "$work/gn-cfi-libkalvordfx.so"
    cfi=", with cross-DSO CFI too"
fi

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
exports "$cmake_library" >"$work/cmake.exports"
for library in "$gn_library" "$work/gn-cfi-libkalvordfx.so"; do
    [ -f "$library" ] || continue
    exports "$library" >"$work/gn.exports"
    if ! cmp -s "$work/gn.exports" "$work/cmake.exports"; then
        echo "exported dynamic symbols, $library (<) and the CMake build (>):"
        diff "$work/gn.exports" "$work/cmake.exports" | c++filt || true
        fail "the GN build's library exports other symbols than the CMake build's"
    fi
done
symbols=$(wc -l <"$work/gn.exports")
[ "$symbols" -gt 0 ] || fail "neither library exports anything"

# The stand-in refuses what the device's build refuses and takes what it
# takes. Each case is a small component of its own ("probe", in subsystem
# probe, which the probe product's overlay adds), built by the stand-in's
# root from its bundle.json; each must build, or stop the loader or GN with
# its message.
echo "--- the stand-in's own checks"
probe=$work/probe-root
make_tree "$probe"
mkdir -p "$probe/probe" "$probe/vendor/standin/probe"
printf 'void Probe() {}\n' >"$probe/probe/probe.cpp"
printf '{ global: Probe*; local: *; };\n' >"$probe/probe/probe.map"
# probe_bundle DEST LABEL [FEATURES] [DEPS_COMPONENTS]: the probe's bundle.json.
probe_bundle() {
    cat >"$probe/probe/bundle.json" <<JSON
{ "segment": { "destPath": "$1" },
  "component": { "name": "probe", "subsystem": "probe", "features": [ ${3:-} ],
    "deps": { "components": [ ${4:-\"hilog\"} ] },
    "build": { "sub_component": [ "$2" ], "inner_kits": [] } } }
JSON
}
# probe_product [FEATURES] [no-overlay]: the probe product, with hilog for
# the probe's external_deps.
probe_product() {
    cat >"$probe/vendor/standin/probe/config.json" <<JSON
{ "subsystems": [
    { "subsystem": "probe", "components": [ { "component": "probe", "features": [ ${1:-} ] } ] },
    { "subsystem": "hiviewdfx", "components": [ { "component": "hilog", "features": [] } ] } ] }
JSON
    rm -f "$probe/vendor/standin/probe/subsystem_config_overlay.json"
    [ "${2:-}" = no-overlay ] ||
        printf '{ "probe": { "name": "probe", "path": [ "probe" ] } }\n' \
            >"$probe/vendor/standin/probe/subsystem_config_overlay.json"
}
# probe_module TEMPLATE FIELD...: the probe's BUILD.gn, one module.
probe_module() {
    {
        echo 'import("//build/ohos.gni")'
        echo 'import("//build/test.gni")'
        echo "$1(\"libprobe\") {"
        shift
        for field in "$@"; do
            echo "  $field"
        done
        echo '}'
    } >"$probe/probe/BUILD.gn"
}
probes=0
# probe EXPECTED [ROOT PRODUCT GN-ARGS]: the loader and gn gen over the
# probe product (or the given one); EXPECTED is "builds" or a message the
# loader or GN must print.
probe() {
    expected=$1
    probes=$((probes + 1))
    if build "${2:-$probe}" "${3:-vendor/standin/probe}" "${4:-}"; then
        [ "$expected" = builds ] && return 0
        fail "probe $probes: the build went through, expected \"$expected\""
    fi
    if [ "$expected" = builds ]; then
        cat "$work/build.log"
        fail "probe $probes: the build stopped, expected it to go through"
    fi
    grep -qF "$expected" "$work/build.log" || {
        cat "$work/build.log"
        fail "probe $probes: the build stopped without \"$expected\""
    }
}
lib=ohos_shared_library
sources='sources = [ "probe.cpp" ]'
part='part_name = "probe"'
subsystem='subsystem_name = "probe"'
mandatory="ohos_shared_library(\"libprobe\"): part_name is mandatory"
probe_bundle probe //probe:libprobe
probe_product

# The fields: every one the device's template takes goes through, a
# misspelt one does not, in the module or in its sanitize block.
probe_module $lib "$sources" "$part" "$subsystem" 'output_name = "probe"' \
    'output_extension = "so"' 'install_enable = true' 'install_images = [ "vendor" ]' \
    'module_install_dir = "lib64/probe"' 'relative_install_dir = "more"' \
    'version_script = "probe.map"' 'use_exceptions = true' \
    'sanitize = { cfi = true cfi_cross_dso = true debug = false }' \
    'branch_protector_ret = "pac_ret"' 'stack_protector_ret = true' \
    'innerapi_tags = [ "chipsetsdk" ]' 'external_deps = [ "hilog:libhilog" ]' \
    'public_external_deps = [ "hilog:libhilog" ]' 'shlib_type = "sa"' 'stl = "libc++_shared"' \
    'use_rtti = true' 'remove_configs = [ "//build/config:no_undefined" ]' \
    'configs = [] no_default_deps = false' \
    'license_file = "probe.map"' 'symlink_target_name = [ "libprobe_alias.so" ]' 'testonly = true' \
    'deps = []' 'include_dirs = [ "." ]' 'defines = [ "PROBE" ]' 'cflags = []' 'cflags_cc = []' \
    'ldflags = []' 'public_configs = []'
probe builds
# module_install_dir wins over relative_install_dir, as in the tree.
[ -f "$probe/out/packages/vendor/lib64/probe/libprobe.so" ] ||
    fail "probe $probes: not installed at packages/vendor/lib64/probe/libprobe.so"
# Each field the tree's template takes beyond GN's own, alone.
for field in 'innerapi_tags = [ "chipsetsdk" ]' 'public_external_deps = [ "hilog:libhilog" ]' \
    'shlib_type = "sa"' 'stl = "libc++_shared"' 'use_rtti = true' \
    'sanitize = { cfi = true cfi_cross_dso = true debug = false }' \
    'branch_protector_ret = "pac_ret"' 'stack_protector_ret = true' \
    'remove_configs = [ "//build/config:no_undefined" ]' 'no_default_deps = false' \
    'license_file = "probe.map"' 'symlink_target_name = [ "libprobe_alias.so" ]' 'testonly = true'; do
    probe_module $lib "$sources" "$part" "$field"
    probe builds
done
probe_module $lib "$sources" "$part" "$subsystem" 'ouput_extension = "so"'
probe "Assignment had no effect."
probe_module $lib "$sources" "$part" "$subsystem" 'sanitize = { cfi = true cfi_crossdso = true }'
probe "Assignment had no effect."
probe_module $lib "$sources" "$part" "$subsystem" 'output_dir = "elsewhere"'
probe "output_dir is not allowed"
probe_module $lib "$sources" "$part" 'license_file = "LICENSE"'
probe "probe/LICENSE"
# part_name alone: the subsystem comes from the part's bundle.json; the
# subsystem alone: it is the part; neither stops it.
probe_module $lib "$sources" "$part"
probe builds
probe_module $lib "$sources" "$subsystem"
probe builds
probe_module $lib "$sources"
probe "$mandatory"
probe_module $lib "$sources" "$part" 'subsystem_name = "multimedia"'
probe "subsystem_name multimedia is not probe, the subsystem of part probe"
probe_module $lib "$sources" "$part" 'external_deps = [ "hilog" ]'
probe "is not component:module"

# The default dependency checks: deps only inside the part's folder, every
# external_deps component in deps.components, the module in the
# component's inner_kits, the component in the product. A test is exempt
# from the first two, and needs its module_out_path.
probe_module $lib "$sources" "$part" 'deps = [ "//components/hilog:libhilog" ]'
probe "deps validation of ohos_shared_library(\"libprobe\") failed"
probe_bundle probe //probe:libprobe "" '"init"'
probe_module $lib "$sources" "$part" 'external_deps = [ "hilog:libhilog" ]'
probe "component hilog is not in deps.components of part probe"
probe_module ohos_unittest 'sources = [ "probe.cpp" ]' "$part" 'module_out_path = "probe/probe"' \
    'deps = [ "//components/hilog:libhilog" ]' 'external_deps = [ "hilog:libhilog" ]'
probe builds
probe_module ohos_unittest 'sources = [ "probe.cpp" ]' "$part"
probe "ohos_unittest(\"libprobe\"): module_out_path is mandatory for a test"
probe_bundle probe //probe:libprobe
probe_module $lib "$sources" "$part" 'external_deps = [ "hilog:libnothing" ]'
probe "libnothing is not in the inner_kits of hilog"
probe_bundle probe //probe:libprobe "" '"hilog", "init"'
probe_module $lib "$sources" "$part" 'external_deps = [ "init:libbegetutil" ]'
probe "init is not a component of the product"
probe_bundle probe //probe:libprobe

# The prebuilt configuration files.
probe_module ohos_prebuilt_etc 'source = "probe.map"' "$part" "$subsystem" \
    'relative_install_dir = "param"' 'install_images = [ "vendor" ]' 'module_install_dir = "etc"' \
    'install_enable = true'
probe builds
probe_module ohos_prebuilt_etc 'source = "probe.map"' "$part" "$subsystem" \
    'relative_instal_dir = "param"'
probe "Assignment had no effect."
probe_module ohos_prebuilt_etc 'source = "probe.map"'
probe "ohos_prebuilt_etc(\"libprobe\"): part_name is mandatory"

# The loader: the search reaches a component only through a subsystem's
# paths; a product feature must be declared, and a declared one named with
# the component's name and "_"; a declared one the product sets reaches GN.
probe_module $lib "$sources" "$part"
probe_product "" no-overlay
probe "find component probe failed"
probe_product '"probe_level = 2"'
probe "The product use a feature that is not supported by this part: probe_level"
probe_bundle probe //probe:libprobe '"level"'
probe "feature level of part probe does not start with probe_"
probe_bundle probe //probe:libprobe '"probe_level"'
{
    echo 'declare_args() { probe_level = 1 }'
    echo 'assert(probe_level == 2, "probe_level is $probe_level, not the product'"'"'s 2")'
    cat "$probe/probe/BUILD.gn"
} >"$probe/probe/BUILD.gn.new" && mv "$probe/probe/BUILD.gn.new" "$probe/probe/BUILD.gn"
probe builds
probe_product

# The component's own folder list.
probe_module $lib "$sources" "$part"
probe_bundle probe //probe:libprob
probe "//probe:libprob"
probe_bundle elsewhere //probe:libprobe
probe "segment.destPath is elsewhere"

# The library's own files: the product without the project's overlay does
# not find it; a codec common library whose component bundle.json does not
# list is refused.
rm "$root/$product/subsystem_config_overlay.json"
probe "find component kalvordfx failed" "$root" $product
cp "$project/device/product/subsystem_config_overlay.json" "$root/$product/"
probe "component acme_codec is not in deps.components of part kalvordfx" "$root" $product \
    'kalvordfx_codec_common="acme_codec:libkalvorcommon"'

echo "gn: libkalvordfx.so built from BUILD.gn with the vendor's and the reference codec common library dumps as asked, runs its on-device test and exports the CMake build's $symbols symbols$cfi; $probes stand-in checks passed"
