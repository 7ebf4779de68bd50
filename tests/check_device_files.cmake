# The device's configuration files name the same things as BUILD.gn: the
# dump switch in its access rule and its SELinux label, the reference
# library's dump directory in BUILD.gn, the init configuration that makes it
# and its file label; the init configuration is JSON.
#   cmake -DSOURCE_DIR=DIR -P check_device_files.cmake
cmake_minimum_required(VERSION 3.20)
set(problems "")
macro(problem text)
  string(APPEND problems "\n  ${text}")
endmacro()
file(READ "${SOURCE_DIR}/BUILD.gn" gn)
file(READ "${SOURCE_DIR}/etc/param/kalvordfx.para.dac" dac)
file(READ "${SOURCE_DIR}/etc/init/kalvordfx.cfg" cfg)
file(READ "${SOURCE_DIR}/device/sepolicy/parameter_contexts" parameter_contexts)
file(READ "${SOURCE_DIR}/device/sepolicy/file_contexts" file_contexts)
file(READ "${SOURCE_DIR}/device/sepolicy/kalvordfx.te" te)

# The switch: the one rule of the .para.dac, labelled with a declared type.
string(REGEX MATCH "\n([a-z0-9_.]+) = [a-z_]+:[a-z_]+:[0-7]+" rule "\n${dac}")
set(switch "${CMAKE_MATCH_1}")
if(NOT switch STREQUAL "vendor.video.mntn")
  problem("the .para.dac's rule is for \"${switch}\", not vendor.video.mntn")
endif()
string(REPLACE "." "\\." switch_pattern "${switch}")
if(NOT "\n${parameter_contexts}" MATCHES "\n${switch_pattern} u:object_r:([a-z0-9_]+):s0")
  problem("parameter_contexts has no label for ${switch}")
elseif(NOT "\n${te}" MATCHES "\ntype ${CMAKE_MATCH_1}, parameter_attr;")
  problem("kalvordfx.te does not declare the switch's type ${CMAKE_MATCH_1} a parameter_attr")
endif()

# The dump directory: BUILD.gn's default, made by init, labelled, and the
# label's type declared.
if(NOT gn MATCHES "\n[ \t]*kalvordfx_reference_dump_dir = \"([^\"]+)\"")
  problem("BUILD.gn has no kalvordfx_reference_dump_dir default")
endif()
set(dir "${CMAKE_MATCH_1}")
string(JSON type ERROR_VARIABLE error TYPE "${cfg}" jobs)
if(error OR NOT type STREQUAL "ARRAY")
  problem("kalvordfx.cfg is not JSON with a jobs list: ${error}")
elseif(NOT cfg MATCHES "\"mkdir ${dir} [0-7]+ [a-z_]+ [a-z_]+\"")
  problem("kalvordfx.cfg does not mkdir ${dir} with a mode, user and group")
endif()
if(NOT "\n${file_contexts}" MATCHES "\n${dir}\\(/\\.\\*\\)\\? u:object_r:([a-z0-9_]+):s0")
  problem("file_contexts does not label ${dir} and what is in it")
elseif(NOT "\n${te}" MATCHES "\ntype ${CMAKE_MATCH_1}, ")
  problem("kalvordfx.te does not declare the directory's type ${CMAKE_MATCH_1}")
endif()

if(problems)
  message(FATAL_ERROR "the device's files:${problems}")
endif()
message(STATUS "the device's files name the switch ${switch} and the directory ${dir} alike")
