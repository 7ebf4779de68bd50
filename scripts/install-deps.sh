#!/bin/sh
# Installs what the build and the tests need, with apt-get, only where it is
# missing: a machine that has everything is left alone. --libcxx adds libc++
# and GoogleTest's sources for the libc++ build.
set -eu
need=""
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
packages="cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev
          libbenchmark-dev zlib1g-dev libpng-dev pkg-config binutils
          libavformat-dev libavcodec-dev libswscale-dev libavutil-dev"
if [ "${1:-}" = --libcxx ]; then
    packages="$packages libc++-14-dev libc++abi-14-dev googletest"
fi
for pkg in $packages; do
    have_pkg "$pkg" || need="$need $pkg"
done
apt() {
    if [ "$(id -u)" -ne 0 ]; then
        sudo apt-get "$@"
    else
        DEBIAN_FRONTEND=noninteractive apt-get "$@"
    fi
}
updated=no
if [ -n "$need" ]; then
    echo "installing:$need"
    apt update -q && updated=yes
    apt install -y -q $need
fi
# ffmpeg only reads dumps back in the viewer tests; without it they skip.
if ! command -v ffmpeg >/dev/null 2>&1; then
    echo "installing: ffmpeg"
    { [ "$updated" = yes ] || apt update -q; } && apt install -y -q ffmpeg ||
        echo "ffmpeg could not be installed: the tests that need it will skip"
fi
