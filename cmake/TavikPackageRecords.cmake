# cmake -P TavikPackageRecords.cmake -- <name> [DESCRIPTION <text>] [UNITS <unit>...]
#                                       [VERSION ...] [VENDOR ...] [COPYRIGHT ...] [LICENSE ...] [REQUIRES ...]
#                                       [ACTIVATION ...] [DECLARATIONS <file>]
#                                       [RESOURCES [<kind>:]<NAME>=<file>...]
#
# Writes the source that makes a shared library the package <name>, for builds without
# CMake: the unit table, the entry points and the records, from the arguments that
# tavik_add_package takes (see TavikPackage.cmake), by the same code. The source goes to
# <name>.package/<name>_package.cpp in the current folder, relative resource files are
# found in the current folder, and the source embeds the files by their absolute names,
# so it is compiled where it was written, into the library with the package's sources:
#
#   cmake -P "$(pkg-config --variable=package_records tavik)" -- Sales UNITS Sales
#   g++ -shared -fPIC -fvisibility=hidden -fvisibility-inlines-hidden -fno-gnu-unique \
#       sales.cpp Sales.package/Sales_package.cpp $(pkg-config --cflags --libs tavik) -o Sales.bpl

cmake_minimum_required(VERSION 3.25)
if(NOT CMAKE_SCRIPT_MODE_FILE)
  message(FATAL_ERROR "TavikPackageRecords.cmake is run with cmake -P; CMake builds call tavik_add_package")
endif()
include("${CMAKE_CURRENT_LIST_DIR}/TavikPackage.cmake")

set(tavik_records_args "")
set(tavik_records_after_dashes FALSE)
math(EXPR tavik_records_last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${tavik_records_last})
  if(tavik_records_after_dashes)
    list(APPEND tavik_records_args "${CMAKE_ARGV${i}}")
  elseif(CMAKE_ARGV${i} STREQUAL "--")
    set(tavik_records_after_dashes TRUE)
  endif()
endforeach()
if(NOT tavik_records_args)
  message(FATAL_ERROR "usage: cmake -P TavikPackageRecords.cmake -- NAME [DESCRIPTION text] [UNITS unit...] "
                      "[RESOURCES [kind:]NAME=file...]")
endif()
list(POP_FRONT tavik_records_args tavik_records_name)
if(NOT tavik_records_name MATCHES "^[A-Za-z0-9_.+-]+$")
  message(FATAL_ERROR "TavikPackageRecords.cmake: '${tavik_records_name}' is no package name "
                      "(letters, digits and _ . + -)")
endif()
tavik_add_package_records(${tavik_records_name} ${tavik_records_args})
