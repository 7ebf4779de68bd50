# aarch64 with Debian's cross compiler; the test libraries (GoogleTest, zlib,
# libpng, libdeflate) come from the arm64 multiarch packages.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
# Google Benchmark is packaged for the build machine only.
set(KALVOR_BUILD_BENCHMARKS OFF CACHE BOOL "")
# Tests run under qemu-user. No -L: the multiarch loader and C library are
# found where the host's loader cache says; the cross toolchain's own
# sysroot mixed with them hangs every program that starts a thread.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
