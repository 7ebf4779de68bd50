# cmake --install: the library, the host platform libraries it needs, the
# public header, a CMake package (find_package(KalvorDfx) gives Kalvor::dfx)
# and a pkg-config file. Both record the C++ library the build used.
include(CMakePackageConfigHelpers)
include(cmake/KalvorCxxLibrary.cmake)
kalvor_cxx_library(KALVOR_CXX_LIBRARY)
message(STATUS "C++ library: ${KALVOR_CXX_LIBRARY}")

set(KALVOR_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/KalvorDfx)

set_target_properties(kalvordfx PROPERTIES EXPORT_NAME dfx)
install(TARGETS kalvordfx hilog kalvorcommon EXPORT KalvorDfxTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES interfaces/DataDump.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kalvordfx)
install(EXPORT KalvorDfxTargets NAMESPACE Kalvor:: DESTINATION ${KALVOR_CMAKE_DIR})

configure_package_config_file(cmake/KalvorDfxConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/KalvorDfxConfig.cmake INSTALL_DESTINATION ${KALVOR_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/KalvorDfxConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/KalvorDfxConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/KalvorDfxConfigVersion.cmake
              cmake/KalvorCxxLibrary.cmake
        DESTINATION ${KALVOR_CMAKE_DIR})

# The pkg-config file names the prefix it is installed to, which only the
# install step knows (cmake --install --prefix): its paths then come out
# plain, as <prefix>/include and <prefix>/lib. Everything else in it is
# filled in now, the prefix left for that step.
set(KALVOR_PC_PREFIX "@KALVOR_PC_PREFIX@")
configure_file(cmake/kalvordfx.pc.in ${CMAKE_CURRENT_BINARY_DIR}/kalvordfx.pc.in @ONLY)
install(CODE "
  set(KALVOR_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  configure_file(\"${CMAKE_CURRENT_BINARY_DIR}/kalvordfx.pc.in\"
                 \"${CMAKE_CURRENT_BINARY_DIR}/pkgconfig/kalvordfx.pc\" @ONLY)
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig\"
       TYPE FILE FILES \"${CMAKE_CURRENT_BINARY_DIR}/pkgconfig/kalvordfx.pc\")")

install(FILES LICENSE CHANGELOG.md README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The README's pages, beside it as its links expect.
file(GLOB KALVOR_DOC_PAGES ${PROJECT_SOURCE_DIR}/docs/*.md ${PROJECT_SOURCE_DIR}/docs/*.svg
     ${PROJECT_SOURCE_DIR}/docs/*.png)
install(FILES ${KALVOR_DOC_PAGES} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
