#!/bin/sh
# Installs what the build and the tests need, with apt-get, only where it is
# missing: a machine that has everything is left alone. --libcxx adds libc++
# and GoogleTest's sources for the libc++ build; --browser adds Chromium,
# which only the report's rendering test uses (it is large: it says what it
# installs first, keeps installed packages at their versions where apt can,
# and the demo never asks for it; test.sh asks unless --no-browser); --gn
# adds GN (Debian's generate-ninja), python3 and lld for the check of the
# device tree's build files. A package manager busy in another process is waited for
# (KALVOR_APT_LOCK_TIMEOUT seconds, default 300); a failure prints the
# command to retry.
set -eu
. "$(dirname "$0")/package-manager.sh"
need=""
packages="cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev
          libbenchmark-dev zlib1g-dev libpng-dev libdeflate-dev pkg-config binutils
          libavformat-dev libavcodec-dev libswscale-dev libavutil-dev"
browser=no
gn=no
for arg in "$@"; do
    case "$arg" in
        --libcxx) packages="$packages libc++-14-dev libc++abi-14-dev googletest" ;;
        --browser) browser=yes ;;
        --gn) gn=yes ;;
        *) echo "install-deps.sh: unknown option $arg" >&2; exit 2 ;;
    esac
done
for pkg in $packages; do
    have_pkg "$pkg" || need="$need $pkg"
done
updated=no
if [ -n "$need" ]; then
    echo "installing:$need"
    apt_get "updating the package lists" update -q
    updated=yes
    # shellcheck disable=SC2086 # one word per package
    apt_get "installing$need" install -y -q $need
fi
# ffmpeg only reads dumps back in the viewer tests; without it they skip.
if ! command -v ffmpeg >/dev/null 2>&1; then
    echo "installing: ffmpeg"
    { [ "$updated" = yes ] || apt_get "updating the package lists" update -q; } &&
        apt_get "installing ffmpeg" install -y -q ffmpeg ||
        echo "ffmpeg could not be installed: the tests that need it will skip"
fi
# Chromium renders the report page in its test; without it that test skips.
# It is large (a hundred packages on a machine without a desktop), so what
# it brings is said first, and test.sh --no-browser leaves it out.
if [ "$browser" = yes ] && ! command -v chromium >/dev/null 2>&1; then
    echo "Chromium renders the report page in one test, which skips without it;" \
         "./scripts/test.sh --no-browser leaves it out"
    { [ "$updated" = yes ] || apt_get "updating the package lists" update -q; } &&
        pm_install_keeping "chromium, for the report's rendering test" chromium ||
        echo "chromium could not be installed: the report's rendering test will skip"
fi
# GN builds the library as the device tree does, after the stand-in's loader
# (python3); without them that check skips. lld links its cross-DSO CFI
# build, which is left out without it.
gn_need=""
if [ "$gn" = yes ]; then
    command -v gn >/dev/null 2>&1 || gn_need="generate-ninja"
    command -v python3 >/dev/null 2>&1 || gn_need="$gn_need python3"
    command -v ld.lld >/dev/null 2>&1 || gn_need="$gn_need lld"
fi
if [ -n "$gn_need" ]; then
    echo "installing: $gn_need"
    # shellcheck disable=SC2086 # one word per package
    { [ "$updated" = yes ] || apt_get "updating the package lists" update -q; } &&
        apt_get "installing $gn_need" install -y -q $gn_need ||
        echo "$gn_need could not be installed: the GN check will skip"
fi
