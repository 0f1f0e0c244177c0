# Installation: the headers, the library, a CMake package configuration (the imported
# target Tavik::tavik and tavik_add_package for plug-in authors) and a pkg-config file.
#
# Each build installs under its own names, so that both can share a prefix: the Qt 6 build
# as find_package(Tavik) and tavik.pc, the Qt 5 build as find_package(TavikQt5) and
# tavik-qt5.pc. The headers are the same for both.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

if(TAVIK_QT_MAJOR EQUAL 5)
  set(TAVIK_PACKAGE_NAME TavikQt5)
  set(TAVIK_PC_NAME tavik-qt5)
else()
  set(TAVIK_PACKAGE_NAME Tavik)
  set(TAVIK_PC_NAME tavik)
endif()
get_target_property(TAVIK_LIBRARY_NAME tavik OUTPUT_NAME)
if(NOT TAVIK_LIBRARY_NAME)
  set(TAVIK_LIBRARY_NAME tavik)
endif()
set(tavik_config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/${TAVIK_PACKAGE_NAME})

install(TARGETS tavik EXPORT TavikTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The public headers of each folder; the *_p.h beside the sources stay private.
foreach(folder platform core server dialog)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/${folder}/ DESTINATION include/tavik/${folder}
    FILES_MATCHING PATTERN "*.h"
    PATTERN "*_p.h" EXCLUDE
    PATTERN "glyphs" EXCLUDE)
endforeach()

install(EXPORT TavikTargets NAMESPACE Tavik:: DESTINATION ${tavik_config_dir})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/install/TavikConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/${TAVIK_PACKAGE_NAME}Config.cmake
  INSTALL_DESTINATION ${tavik_config_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/${TAVIK_PACKAGE_NAME}ConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/${TAVIK_PACKAGE_NAME}Config.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/${TAVIK_PACKAGE_NAME}ConfigVersion.cmake
  ${PROJECT_SOURCE_DIR}/cmake/TavikPackage.cmake
  ${PROJECT_SOURCE_DIR}/cmake/TavikPackageRecords.cpp.in
  DESTINATION ${tavik_config_dir})

# The .pc file finds the prefix from its own place, so that the installed tree can move.
set(TAVIK_PC_TO_PREFIX "..")
string(REGEX MATCHALL "[^/]+" tavik_libdir_parts "${CMAKE_INSTALL_LIBDIR}")
foreach(part IN LISTS tavik_libdir_parts)
  string(APPEND TAVIK_PC_TO_PREFIX "/..")
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/install/tavik.pc.in ${CMAKE_CURRENT_BINARY_DIR}/${TAVIK_PC_NAME}.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${TAVIK_PC_NAME}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
