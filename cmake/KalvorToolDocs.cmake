# Man pages and bash completion of the tools, made at build time from what
# the built tools print of their own tables (cmake/tool-docs.sh), so that
# they say what the tools' help says, and installed by cmake --install.
#
# The tools must run on the build machine: natively, or through the
# emulator of a cross build (CMAKE_CROSSCOMPILING_EMULATOR). A cross build
# without an emulator leaves them out unless told its programs run here
# (the i686 toolchain file does so: 32-bit x86 runs on the x86-64 kernel).
set(KALVOR_TOOL_DOCS_DEFAULT ON)
if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(KALVOR_TOOL_DOCS_DEFAULT OFF)
endif()
option(KALVOR_BUILD_TOOL_DOCS "Man pages and bash completion, made by running the built tools"
       ${KALVOR_TOOL_DOCS_DEFAULT})
if(NOT KALVOR_BUILD_TOOL_DOCS)
  message(STATUS "Tool man pages and completion: off (the cross-built tools cannot run here)")
  return()
endif()

set(KALVOR_TOOL_DOCS_DIR ${PROJECT_BINARY_DIR}/tool-docs)
set(outputs "")
foreach(tool kalvor-param kalvor-codec-sim kalvor-dump)
  set(page ${KALVOR_TOOL_DOCS_DIR}/man1/${tool}.1)
  set(completion ${KALVOR_TOOL_DOCS_DIR}/completions/${tool})
  # The tools run with a store and a dump directory of the build's own, so
  # that making their pages never touches the user's.
  add_custom_command(
    OUTPUT ${page} ${completion}
    COMMAND ${CMAKE_COMMAND} -E env KALVOR_PARAM_DIR=${KALVOR_TOOL_DOCS_DIR}/param
            KALVOR_DUMP_DIR=${KALVOR_TOOL_DOCS_DIR}/dump
            sh ${PROJECT_SOURCE_DIR}/cmake/tool-docs.sh ${tool} ${page} ${completion}
            ${PROJECT_SOURCE_DIR}/cmake/kalvor-completion.bash
            -- ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${tool}>
    DEPENDS ${tool} ${PROJECT_SOURCE_DIR}/cmake/tool-docs.sh
            ${PROJECT_SOURCE_DIR}/cmake/kalvor-completion.bash
    COMMENT "Man page and bash completion of ${tool}, from its tables"
    VERBATIM)
  list(APPEND outputs ${page} ${completion})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${completion} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
endforeach()
add_custom_target(kalvor_tool_docs ALL DEPENDS ${outputs})
