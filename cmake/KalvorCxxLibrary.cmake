# kalvor_cxx_library(OUT): sets OUT to the C++ standard library the current
# C++ compiler and flags build against: libstdc++, libc++ or unknown.
#
# The library's interface passes std::string, whose mangled names differ
# between the two libraries, so a program built with the other one fails
# only when it links. The build records its library in the installed
# package, and the package checks its consumer with this same function at
# configure time. It compiles a static library and reads a marker string out
# of it, so it also works for cross compilers whose programs cannot run here.
function(kalvor_cxx_library out)
  # Detected again when the compiler or its flags change.
  set(key "${CMAKE_CXX_COMPILER}|${CMAKE_CXX_FLAGS}|${CMAKE_CXX_COMPILER_TARGET}|${CMAKE_SYSROOT}")
  if(DEFINED KALVOR_CXX_LIBRARY_DETECTED AND KALVOR_CXX_LIBRARY_KEY STREQUAL key)
    set(${out} "${KALVOR_CXX_LIBRARY_DETECTED}" PARENT_SCOPE)
    return()
  endif()

  set(dir "${CMAKE_BINARY_DIR}${CMAKE_FILES_DIRECTORY}/KalvorCxxLibrary")
  file(WRITE "${dir}/cxx_library.cpp" [=[
#include <cstddef>
#if defined(_LIBCPP_VERSION)
#define KALVOR_CXX_LIBRARY "libc++"
#elif defined(__GLIBCXX__)
#define KALVOR_CXX_LIBRARY "libstdc++"
#else
#define KALVOR_CXX_LIBRARY "unknown"
#endif
extern const char kalvorCxxLibraryMarker[];
const char kalvorCxxLibraryMarker[] = "KALVOR_CXX_LIBRARY=<" KALVOR_CXX_LIBRARY ">";
]=])
  set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
  try_compile(compiled "${dir}/build" SOURCES "${dir}/cxx_library.cpp"
              COPY_FILE "${dir}/cxx_library.a" OUTPUT_VARIABLE output)
  set(library unknown)
  if(compiled)
    file(STRINGS "${dir}/cxx_library.a" marker REGEX "KALVOR_CXX_LIBRARY=<[a-z+]+>")
    if(marker MATCHES "KALVOR_CXX_LIBRARY=<([a-z+]+)>")
      set(library "${CMAKE_MATCH_1}")
    endif()
  endif()
  # An unknown result is looked for again at the next configure.
  if(NOT library STREQUAL "unknown")
    set(KALVOR_CXX_LIBRARY_DETECTED "${library}" CACHE INTERNAL "C++ library of the C++ compiler")
    set(KALVOR_CXX_LIBRARY_KEY "${key}" CACHE INTERNAL "What KALVOR_CXX_LIBRARY_DETECTED was found for")
  endif()
  set(${out} "${library}" PARENT_SCOPE)
endfunction()
