# cmake --install: the versioned shared library, its header, a CMake package (find_package(Lumenstack)
# gives Lumenstack::lumenstack) and a pkg-config file (pkg-config --cflags --libs lumenstack).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(
  TARGETS lumenstack
  EXPORT LumenstackTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development)
install(FILES ${PROJECT_SOURCE_DIR}/include/lumenstack.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Lumenstack)
install(EXPORT LumenstackTargets NAMESPACE Lumenstack:: DESTINATION ${package_dir}
        COMPONENT development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/install/LumenstackConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/LumenstackConfig.cmake
                              INSTALL_DESTINATION ${package_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/LumenstackConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/LumenstackConfig.cmake
              ${PROJECT_BINARY_DIR}/LumenstackConfigVersion.cmake
        DESTINATION ${package_dir} COMPONENT development)

# The file finds the prefix from where it lies, so that `cmake --install --prefix` may move it.
file(RELATIVE_PATH PC_PREFIX_FROM_FILE ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" PC_PREFIX_FROM_FILE "${PC_PREFIX_FROM_FILE}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/install/lumenstack.pc.in
               ${PROJECT_BINARY_DIR}/lumenstack.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/lumenstack.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
