# Clang with libc++, the device's C++ library. Debian's packaged GoogleTest is
# built against libstdc++, so the tests build it from Debian's sources.
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_FLAGS_INIT "-stdlib=libc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-stdlib=libc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-stdlib=libc++")
set(KALVOR_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources to build")
# Google Benchmark is packaged for libstdc++ only.
set(KALVOR_BUILD_BENCHMARKS OFF CACHE BOOL "")
