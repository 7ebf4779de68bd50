# BUILD.gn's libkalvordfx is built from the same sources as the CMake
# library, so that the device's library is the one tested here.
#   cmake -DBUILD_GN=FILE -DSOURCES="src/a.cpp|src/b.cpp" -P check_gn_sources.cmake
# SOURCES: the CMake library's sources, relative to the project's root (the
# folder of BUILD.gn), "|" between.
cmake_minimum_required(VERSION 3.20)
file(READ "${BUILD_GN}" text)
set(target "ohos_shared_library(\"libkalvordfx\")")
string(FIND "${text}" "${target}" start)
if(start LESS 0)
  message(FATAL_ERROR "${BUILD_GN}: no ${target}")
endif()
string(SUBSTRING "${text}" ${start} -1 block)
# The target's block ends at the first line that is a closing brace alone;
# comment lines go, so that a file named in a comment does not count.
string(REGEX MATCH "^[^\n]*\n([^\n]*\n)*}" block "${block}")
string(FIND "${block}" "\n}" end)
string(SUBSTRING "${block}" 0 ${end} block)
string(REGEX REPLACE "\n[ \t]*#[^\n]*" "" block "${block}")

string(REGEX MATCHALL "sources \\+?= \\[[^]]*\\]" lists "${block}")
set(gn_sources "")
foreach(list IN LISTS lists)
  string(REGEX MATCHALL "\"[^\"]+\"" items "${list}")
  foreach(item IN LISTS items)
    string(REPLACE "\"" "" item "${item}")
    if(item MATCHES "\\.(c|cc|cpp)$")
      list(APPEND gn_sources "${item}")
    endif()
  endforeach()
endforeach()

string(REPLACE "|" ";" cmake_sources "${SOURCES}")
list(FILTER cmake_sources INCLUDE REGEX "\\.(c|cc|cpp)$")
list(SORT gn_sources)
list(SORT cmake_sources)
if(NOT gn_sources STREQUAL cmake_sources)
  set(only_gn ${gn_sources})
  list(REMOVE_ITEM only_gn ${cmake_sources})
  set(only_cmake ${cmake_sources})
  list(REMOVE_ITEM only_cmake ${gn_sources})
  list(JOIN only_gn " " only_gn)
  list(JOIN only_cmake " " only_cmake)
  message(FATAL_ERROR
          "BUILD.gn's libkalvordfx and the CMake library list different sources:\n"
          "  only in BUILD.gn: ${only_gn}\n"
          "  only in the CMake library: ${only_cmake}\n"
          "(a file listed twice in one of them shows in neither line)")
endif()
list(LENGTH gn_sources count)
message(STATUS "BUILD.gn and the CMake library: the same ${count} sources")
