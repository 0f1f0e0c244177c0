# `make deb`: Debian packages made by CPack from the install components of Install.cmake,
#
#   libtavik1     the shared libraries (lib*.so.1*)
#   libtavik-dev  headers, the .so links, the CMake package and the pkg-config files
#   tavik-tools   tavik-pkginfo and tavik-palette
#
# and, from the Qt 5 build, libtavik-qt5-1, libtavik-qt5-dev and tavik-qt5-tools. The two
# builds' libraries and tools install side by side; their development packages hold the
# same headers and so exclude each other.

if(TAVIK_QT_MAJOR EQUAL 5)
  set(TAVIK_DEB_RUNTIME libtavik-qt5-1)
  set(TAVIK_DEB_DEV libtavik-qt5-dev)
  set(tavik_deb_other_dev libtavik-dev)
  set(TAVIK_DEB_TOOLS tavik-qt5-tools)
  set(tavik_deb_qt_dev qtbase5-dev)
else()
  set(TAVIK_DEB_RUNTIME libtavik1)
  set(TAVIK_DEB_DEV libtavik-dev)
  set(tavik_deb_other_dev libtavik-qt5-dev)
  set(TAVIK_DEB_TOOLS tavik-tools)
  set(tavik_deb_qt_dev qt6-base-dev)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_PACKAGE_NAME ${TAVIK_PC_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tavik")
set(CPACK_PACKAGE_CONTACT "Tavik developers <tavik@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Plug-in framework for desktop GUI applications (Qt ${TAVIK_QT_MAJOR})")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The packages carry stripped binaries; the records of a package file are an allocated
# section and survive strip.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime development tools)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS runtime)
set(CPACK_COMPONENT_TOOLS_DEPENDS runtime)
# The libraries' own dependencies (Qt, the C++ runtime) as dpkg-shlibdeps finds them; the
# build's library folder stands for libtavik1 while the tools are looked at.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/${CMAKE_INSTALL_LIBDIR})
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${TAVIK_DEB_RUNTIME})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
string(CONCAT CPACK_DEBIAN_RUNTIME_DESCRIPTION
  "The library that hosts and plug-in packages link, and tavik-qtui, which shows app\n"
  "objects in a Qt Widgets window.")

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
