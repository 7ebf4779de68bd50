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

file(RELATIVE_PATH KALVOR_PC_TO_PREFIX "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
configure_file(cmake/kalvordfx.pc.in ${CMAKE_CURRENT_BINARY_DIR}/kalvordfx.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/kalvordfx.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(FILES LICENSE CHANGELOG.md README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
