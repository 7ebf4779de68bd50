#!/bin/sh
# Installs what the build and the tests need, with apt-get, only where it is
# missing: a machine that has everything is left alone.
set -eu
need=""
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
for pkg in cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev \
           libbenchmark-dev zlib1g-dev libpng-dev pkg-config binutils; do
    have_pkg "$pkg" || need="$need $pkg"
done
if [ -n "$need" ]; then
    echo "installing:$need"
    if [ "$(id -u)" -ne 0 ]; then
        sudo apt-get update -q && sudo apt-get install -y -q $need
    else
        apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q $need
    fi
fi
