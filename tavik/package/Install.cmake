# Installation: the headers, the libraries, the tools, a CMake package configuration (the
# imported targets Tavik::tavik and, as the component qtui, Tavik::qtui, and
# tavik_add_package for plug-in authors) and pkg-config files. Included by the top folder
# once every installed target exists.
#
# Each build installs under its own names, so that both can share a prefix: the Qt 6 build
# as find_package(Tavik), tavik.pc, tavik-qtui.pc, libtavik-qtui.so and tavik-pkginfo, the
# Qt 5 build as find_package(TavikQt5), tavik-qt5.pc, tavik-qt5-qtui.pc,
# libtavik-qt5-qtui.so and tavik-qt5-pkginfo. The headers are the same for both.
#
# Every rule belongs to one of three install components, the Debian packages of
# package/Debian.cmake: runtime (the shared libraries), development (headers, the .so
# links, CMake and pkg-config files) and tools (with their manual pages, and tavik-bitmap,
# which tavik_add_package runs).

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(tavik_install_templates ${PROJECT_SOURCE_DIR}/tavik/package/install)
set(tavik_install_out ${PROJECT_BINARY_DIR}/package/install)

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
set(TAVIK_QTUI_LIBRARY_NAME ${TAVIK_PC_NAME}-qtui)
# It finds the library it needs beside itself, also for a host whose run path names only
# the libraries it links directly.
set_target_properties(tavik-qtui PROPERTIES OUTPUT_NAME ${TAVIK_QTUI_LIBRARY_NAME} EXPORT_NAME qtui
  INSTALL_RPATH "$ORIGIN")
set(tavik_tools tavik-pkginfo tavik-palette)
foreach(tool IN LISTS tavik_tools)
  string(REPLACE "tavik-" "${TAVIK_PC_NAME}-" tool_name ${tool})
  # The tools find the libraries beside them, in the build tree as in any prefix.
  set_target_properties(${tool} PROPERTIES OUTPUT_NAME ${tool_name}
    INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
endforeach()
set(tavik_config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/${TAVIK_PACKAGE_NAME})

install(TARGETS tavik EXPORT TavikTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development)
install(TARGETS tavik-qtui EXPORT TavikQtuiTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development)
install(TARGETS ${tavik_tools} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)

# The public headers of each folder; the *_p.h beside the sources and the tree's internal
# *_i.h stay in the tree.
foreach(folder platform core server dialog qtui)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/tavik/${folder}/ DESTINATION include/tavik/${folder}
    COMPONENT development
    FILES_MATCHING PATTERN "*.h"
    PATTERN "*_p.h" EXCLUDE
    PATTERN "*_i.h" EXCLUDE
    PATTERN "glyphs" EXCLUDE)
endforeach()

# The CMake package: the targets of the library, those of each component (loaded when it is
# asked for), tavik_add_package and the records generator it shares with builds without CMake,
# and beside them tavik-bitmap, which both run to make bitmaps of PNG and SVG images.
install(EXPORT TavikTargets NAMESPACE Tavik:: DESTINATION ${tavik_config_dir} COMPONENT development)
install(EXPORT TavikQtuiTargets NAMESPACE Tavik:: DESTINATION ${tavik_config_dir} COMPONENT development)
configure_package_config_file(${tavik_install_templates}/TavikConfig.cmake.in
  ${tavik_install_out}/${TAVIK_PACKAGE_NAME}Config.cmake
  INSTALL_DESTINATION ${tavik_config_dir})
write_basic_package_version_file(${tavik_install_out}/${TAVIK_PACKAGE_NAME}ConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES
  ${tavik_install_out}/${TAVIK_PACKAGE_NAME}Config.cmake
  ${tavik_install_out}/${TAVIK_PACKAGE_NAME}ConfigVersion.cmake
  ${PROJECT_SOURCE_DIR}/cmake/TavikPackage.cmake
  ${PROJECT_SOURCE_DIR}/cmake/TavikPackageRecords.cpp.in
  ${PROJECT_SOURCE_DIR}/cmake/TavikPackageRecords.cmake
  DESTINATION ${tavik_config_dir} COMPONENT development)
# It belongs to the tools, so that the development files hold no program of their own.
install(TARGETS tavik-bitmap RUNTIME DESTINATION ${tavik_config_dir} COMPONENT tools)

# The .pc files find the prefix from their own place, so that the installed tree can move.
set(TAVIK_PC_TO_PREFIX "..")
string(REGEX MATCHALL "[^/]+" tavik_libdir_parts "${CMAKE_INSTALL_LIBDIR}")
foreach(part IN LISTS tavik_libdir_parts)
  string(APPEND TAVIK_PC_TO_PREFIX "/..")
endforeach()
configure_file(${tavik_install_templates}/tavik.pc.in ${tavik_install_out}/${TAVIK_PC_NAME}.pc @ONLY)
configure_file(${tavik_install_templates}/tavik-qtui.pc.in ${tavik_install_out}/${TAVIK_QTUI_LIBRARY_NAME}.pc @ONLY)
install(FILES ${tavik_install_out}/${TAVIK_PC_NAME}.pc ${tavik_install_out}/${TAVIK_QTUI_LIBRARY_NAME}.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)

# The tools' manual pages, written in docs/man and named as the tools are, compressed as
# Debian keeps them. That of tavik-demo is made (and checked by the tests) as well, but the
# demo is installed nowhere.
set(TAVIK_MAN_DIR ${PROJECT_BINARY_DIR}/package/man)
string(REPLACE "tavik-" "${TAVIK_PC_NAME}-" TAVIK_PKGINFO_MAN_NAME tavik-pkginfo)
string(REPLACE "tavik-" "${TAVIK_PC_NAME}-" TAVIK_PALETTE_MAN_NAME tavik-palette)
set(tavik_man_pages "")
foreach(page tavik-pkginfo tavik-palette tavik-demo)
  if(page STREQUAL "tavik-demo")
    set(TAVIK_MAN_NAME ${page})
  else()
    string(REPLACE "tavik-" "${TAVIK_PC_NAME}-" TAVIK_MAN_NAME ${page})
    list(APPEND tavik_man_pages ${TAVIK_MAN_DIR}/${TAVIK_MAN_NAME}.1.gz)
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/docs/man/${page}.1.in ${TAVIK_MAN_DIR}/${TAVIK_MAN_NAME}.1 @ONLY)
  execute_process(COMMAND gzip -9nc ${TAVIK_MAN_DIR}/${TAVIK_MAN_NAME}.1
    OUTPUT_FILE ${TAVIK_MAN_DIR}/${TAVIK_MAN_NAME}.1.gz RESULT_VARIABLE tavik_man_gzip)
  if(NOT tavik_man_gzip EQUAL 0)
    message(FATAL_ERROR "Cannot compress ${TAVIK_MAN_DIR}/${TAVIK_MAN_NAME}.1 with gzip: ${tavik_man_gzip}")
  endif()
endforeach()
install(FILES ${tavik_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)

include(${CMAKE_CURRENT_LIST_DIR}/Debian.cmake)
