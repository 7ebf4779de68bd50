#!/bin/sh
# The installed package names the C++ library it was built with, and a
# consumer compiled with the other one is stopped when it configures, with a
# message naming both, instead of failing later at link time.
# Arguments: build tree, work directory. Exits 77 (skipped) when this machine
# has no compiler for the other C++ library.
set -eu
build=$1
work=$2
here=$(dirname "$0")
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
cmake --install "$build" --prefix "$work/prefix" >/dev/null
lib=$(find "$work/prefix" -name 'libkalvordfx.so' | head -n 1)
pc="$(dirname "$lib")/pkgconfig"
fail() { echo "$*"; exit 1; }

# What the package says, against what the shared object really needs.
built=$(PKG_CONFIG_PATH="$pc" pkg-config --variable=cxx_library kalvordfx)
needed=$(readelf -d "$lib" | grep NEEDED)
case "$built" in
    libstdc++) other=libc++ other_cxx=clang++ other_flags=-stdlib=libc++ soname=libstdc++.so ;;
    libc++) other=libstdc++ other_cxx=g++ other_flags="" soname=libc++.so ;;
    *) fail "pkg-config names no C++ library: '$built'" ;;
esac
echo "$needed" | grep -qF "[$soname" || fail "the package says $built, but the library needs: $needed"
description=$(grep '^Description:' "$pc/kalvordfx.pc")
echo "$description" | grep -qF "built with $built" || fail "Description does not name $built: $description"

if ! printf '#include <string>\nint main() { return std::string("x").size() == 1 ? 0 : 1; }\n' |
    $other_cxx $other_flags -x c++ - -o "$work/probe" >/dev/null 2>&1; then
    echo "no $other_cxx $other_flags here to build a $other consumer: skipped"
    exit 77
fi
if cmake -S "$here" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$work/prefix" \
    -DCMAKE_CXX_COMPILER="$other_cxx" -DCMAKE_CXX_FLAGS="$other_flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$other_flags" >"$work/configure.log" 2>&1; then
    fail "a $other consumer of a $built package configured without error"
fi
# CMake wraps long messages; compare with the line breaks taken out.
message=$(tr -s ' \n' '  ' <"$work/configure.log")
for words in "was built with $built" "compiles C++ with $other"; do
    echo "$message" | grep -qF "$words" || { cat "$work/configure.log"; fail "no \"$words\" in the message"; }
done
echo "a $other consumer of the $built package is stopped at configure time:"
grep -A12 'Reason given by package' "$work/configure.log"
