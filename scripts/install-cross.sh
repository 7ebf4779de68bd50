#!/bin/sh
# The cross builds' toolchains and libraries.
#   install-cross.sh             installs them: adds the i386 and arm64
#                                package architectures (apt then upgrades some
#                                installed packages to matching versions),
#                                the cross compilers, qemu-user and each
#                                architecture's test libraries
#   install-cross.sh --check T   exits 0 when target T (i686, aarch64) can be
#                                built and tested here, else prints what is
#                                missing and exits 1; changes nothing
# A package manager busy in another process is waited for
# (KALVOR_APT_LOCK_TIMEOUT seconds, default 300); a failure prints the
# command to retry.
set -eu
. "$(dirname "$0")/package-manager.sh"
multiarch_libs="libgtest-dev libgmock-dev zlib1g-dev libpng-dev libdeflate-dev libstdc++6"
arch_of() { case "$1" in i686) echo i386 ;; aarch64) echo arm64 ;; esac; }
tools_of() {
    case "$1" in
        i686) echo g++-i686-linux-gnu ;;
        aarch64) echo g++-aarch64-linux-gnu qemu-user ;;
    esac
}
# missing_of TARGET: what target TARGET lacks, each with a space before it.
missing_of() {
    arch=$(arch_of "$1")
    for pkg in $(tools_of "$1"); do
        have_pkg "$pkg" || printf ' %s' "$pkg"
    done
    for pkg in $multiarch_libs; do
        have_pkg "$pkg:$arch" || printf ' %s' "$pkg:$arch"
    done
}

if [ "${1:-}" = --check ]; then
    missing=$(missing_of "$2")
    if [ -n "$missing" ]; then
        echo "missing:$missing"
        exit 1
    fi
    exit 0
fi

need=""
for target in i686 aarch64; do
    arch=$(arch_of "$target")
    if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
        echo "adding package architecture $arch"
        pm_run "adding package architecture $arch" dpkg --add-architecture "$arch"
    fi
    need="$need$(missing_of "$target")"
done
if [ -n "$need" ]; then
    echo "installing:$need"
    apt_get "updating the package lists" update -q
    # shellcheck disable=SC2086 # one word per package
    apt_get "installing$need" install -y -q $need
fi
