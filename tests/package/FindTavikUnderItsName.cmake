# Included at the first project() of a project built outside the tree
# (CMAKE_PROJECT_TOP_LEVEL_INCLUDES) against a Tavik installed under another package name,
# TAVIK_CONFIG (TavikQt5 for the Qt 5 build): find_package(Tavik) then finds that one, so that
# the outside projects ask for Tavik as their authors write them.
if(TAVIK_CONFIG AND NOT TAVIK_CONFIG STREQUAL "Tavik")
  file(WRITE ${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/tavik-config.cmake
       "find_package(${TAVIK_CONFIG} \${Tavik_FIND_VERSION} REQUIRED COMPONENTS \${Tavik_FIND_COMPONENTS})\n")
  file(WRITE ${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/tavik-config-version.cmake
       "set(PACKAGE_VERSION_COMPATIBLE TRUE)\n")
endif()
