# `make deb`: Debian packages made by CPack from the install components of Install.cmake,
#
#   libtavik1     the shared libraries (lib*.so.1*)
#   libtavik-dev  headers, the .so links, the CMake package and the pkg-config files, the
#                 guide and the API reference as HTML
#   tavik-tools   tavik-pkginfo and tavik-palette with their manual pages, and tavik-bitmap
#
# and, from the Qt 5 build, libtavik-qt5-1, libtavik-qt5-dev and tavik-qt5-tools. The two
# builds' libraries and tools install side by side; their development packages hold the
# same headers and so exclude each other. Each package carries its copyright file and
# Debian changelog. `make deb` packs them from a tree of their own (build-deb) configured
# for the prefix /usr, whose libraries GNUInstallDirs puts in the multiarch folder
# (lib/x86_64-linux-gnu); a tree for any other prefix keeps lib/.

if(TAVIK_QT_MAJOR EQUAL 5)
  set(TAVIK_DEB_RUNTIME libtavik-qt5-1)
  set(TAVIK_DEB_DEV libtavik-qt5-dev)
  set(tavik_deb_other_dev libtavik-dev)
  set(TAVIK_DEB_TOOLS tavik-qt5-tools)
  # tavik_add_package(... TRANSLATIONS ...) compiles translations with Qt's lrelease.
  set(tavik_deb_qt_dev "qtbase5-dev, qttools5-dev, qttools5-dev-tools")
else()
  set(TAVIK_DEB_RUNTIME libtavik1)
  set(TAVIK_DEB_DEV libtavik-dev)
  set(tavik_deb_other_dev libtavik-qt5-dev)
  set(TAVIK_DEB_TOOLS tavik-tools)
  set(tavik_deb_qt_dev "qt6-base-dev, qt6-tools-dev, qt6-l10n-tools")
endif()

# The Maintainer field and the copyright holders are the packager's to set; the defaults say
# plainly that nobody has, and a tree configured for /usr, as `make deb` packs, warns of it.
set(tavik_deb_unset_maintainer "Unnamed Tavik packager <tavik-packager@example.org>")
set(TAVIK_DEB_MAINTAINER "${tavik_deb_unset_maintainer}" CACHE STRING
  "The Maintainer of the Debian packages, as Name <address>")
set(TAVIK_DEB_COPYRIGHT "the Tavik developers" CACHE STRING
  "The copyright holders that the Debian packages' copyright file names")
if(TAVIK_DEB_MAINTAINER STREQUAL tavik_deb_unset_maintainer AND CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  message(WARNING "The Debian packages name the placeholder maintainer '${TAVIK_DEB_MAINTAINER}': "
                  "set TAVIK_DEB_MAINTAINER to the name and address of whoever publishes them")
endif()
if(NOT TAVIK_DEB_MAINTAINER MATCHES "^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$")
  message(FATAL_ERROR "TAVIK_DEB_MAINTAINER '${TAVIK_DEB_MAINTAINER}' is not Name <address>")
endif()

# The packages' version carries the Debian revision.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(TAVIK_DEB_VERSION ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})

# Each package's /usr/share/doc/<package>: the copyright file (machine-readable) and the
# Debian changelog, compressed as Debian keeps it; the -dev package adds the guide and the API
# reference as HTML, which `make deb` builds first (the target docs). They go into the
# packages alone: a plain `cmake --install` leaves them out.
set(tavik_deb_templates ${PROJECT_SOURCE_DIR}/tavik/package/debian)
set(tavik_deb_out ${PROJECT_BINARY_DIR}/package/debian)
configure_file(${tavik_deb_templates}/copyright.in ${tavik_deb_out}/copyright @ONLY)
configure_file(${tavik_deb_templates}/changelog.in ${tavik_deb_out}/changelog.Debian @ONLY)
execute_process(COMMAND gzip -9nc ${tavik_deb_out}/changelog.Debian
  OUTPUT_FILE ${tavik_deb_out}/changelog.Debian.gz RESULT_VARIABLE tavik_deb_gzip)
if(NOT tavik_deb_gzip EQUAL 0)
  message(FATAL_ERROR "Cannot compress ${tavik_deb_out}/changelog.Debian with gzip: ${tavik_deb_gzip}")
endif()
foreach(component_package IN ITEMS runtime:${TAVIK_DEB_RUNTIME} development:${TAVIK_DEB_DEV}
                                    tools:${TAVIK_DEB_TOOLS})
  string(REPLACE ":" ";" component_package ${component_package})
  list(GET component_package 0 component)
  list(GET component_package 1 package)
  install(FILES ${tavik_deb_out}/copyright ${tavik_deb_out}/changelog.Debian.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()
install(DIRECTORY ${PROJECT_BINARY_DIR}/docs/html/ DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${TAVIK_DEB_DEV}/html
  COMPONENT development EXCLUDE_FROM_ALL OPTIONAL)
configure_file(${tavik_deb_templates}/libtavik-dev.lintian-overrides.in
  ${tavik_deb_out}/lintian-overrides/${TAVIK_DEB_DEV} @ONLY)
install(FILES ${tavik_deb_out}/lintian-overrides/${TAVIK_DEB_DEV}
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides COMPONENT development EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_PACKAGE_NAME ${TAVIK_PC_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tavik")
set(CPACK_PACKAGE_CONTACT "${TAVIK_DEB_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Plug-in framework for desktop GUI applications (Qt ${TAVIK_QT_MAJOR})")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The packages carry stripped binaries; the records of a package file are an allocated
# section and survive strip.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime development tools)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
# tavik_add_package runs tavik-bitmap of the tools.
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS runtime tools)
set(CPACK_COMPONENT_TOOLS_DEPENDS runtime)
# The libraries' and the tools' own dependencies (Qt, the C++ runtime) as dpkg-shlibdeps finds
# them; the build's library folder stands for libtavik1 while the tools are looked at. The
# development package holds no program, and is not looked at: CPack would run file(1) on
# each page of its HTML. For the same reason the libraries' shlibs file is written here
# rather than generated.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${TAVIK_DEB_RUNTIME})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# The shared libraries' folder is looked at again when the package is installed or removed.
configure_file(${tavik_deb_templates}/shlibs.in ${tavik_deb_out}/shlibs @ONLY)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${tavik_deb_templates}/triggers ${tavik_deb_out}/shlibs)
string(CONCAT CPACK_DEBIAN_RUNTIME_DESCRIPTION
  "The library that hosts and plug-in packages link, and tavik-qtui, which shows\n"
  "app objects in a Qt Widgets window.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME ${TAVIK_DEB_DEV})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS ${tavik_deb_qt_dev})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SUGGESTS "cmake, pkg-config")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_CONFLICTS ${tavik_deb_other_dev})
string(CONCAT CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
  "Headers, the CMake package (find_package(${TAVIK_PACKAGE_NAME}), tavik_add_package) and\n"
  "the pkg-config files for writing plug-in packages and hosts.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME ${TAVIK_DEB_TOOLS})
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION devel)
string(CONCAT CPACK_DEBIAN_TOOLS_DESCRIPTION
  "tavik-pkginfo shows what a package file says about itself without loading it;\n"
  "tavik-palette lists the palette pages that packages register.")

include(CPack)
