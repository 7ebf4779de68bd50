# i686 with Debian's cross compiler; the test libraries (GoogleTest, zlib,
# libpng, libdeflate) come from the i386 multiarch packages.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
# Google Benchmark is packaged for the build machine only.
set(KALVOR_BUILD_BENCHMARKS OFF CACHE BOOL "")
# 32-bit x86 programs run natively on the x86-64 kernel, so the build can
# run its tools to make their man pages and completion.
set(KALVOR_BUILD_TOOL_DOCS ON CACHE BOOL "")
