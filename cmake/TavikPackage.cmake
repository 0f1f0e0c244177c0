# tavik_add_package(<name>
#                   SOURCES <file>...
#                   [DESCRIPTION <text>]
#                   [VERSION <major>[.<minor>[.<patch>]]]
#                   [VENDOR <text>] [COPYRIGHT <text>] [LICENSE <text>]
#                   [REQUIRES <package>[>=<version>]...]
#                   [ACTIVATION at-start|on-demand]
#                   [DECLARATIONS <file>]
#                   [UNITS <unit>...]
#                   [RESOURCES [<kind>:]<NAME>=<file>...]
#                   [LIBS <library>...]
#                   [OUTPUT_DIRECTORY <dir>])
#
# Builds the plug-in package <name>.bpl, a shared library that links the Tavik
# library (Tavik::tavik, never a static copy), so that the host and all its
# packages share one registry.
#
#   SOURCES           the package's sources.
#   DESCRIPTION       its one-line description, UTF-8 text; hosts read it from the
#                     file without loading the package (GetPackageDescription).
#   VERSION           the package's version: major, major.minor or major.minor.patch
#                     (decimal numbers); a missing part is 0, and the record holds all
#                     three (VERSION 2 is stored as 2.0.0).
#   VENDOR, COPYRIGHT, LICENSE
#                     one-line UTF-8 texts that hosts and tavik-pkginfo show.
#   REQUIRES          packages this one needs, by name (the file <package>.bpl), each
#                     with an optional lowest version: Math>=1.2. A host loads them
#                     first and refuses this package when one cannot be loaded.
#   ACTIVATION        when the package wants to be loaded: at-start (the default), at
#                     the host's start, or on-demand, when one of its declared clients,
#                     services or app objects is first used; its declarations are shown
#                     before that without running its code.
#                     These six are stored in the record METADATA, read without
#                     loading the package; a package that declares none of them (at-start
#                     counts as none) has no such record and reads as declaring nothing.
#   DECLARATIONS      a form file that declares the clients the package builds in code,
#                     their Services and their app objects, for hosts to read without
#                     loading it: top-level objects of class TDynBPLClient, each with
#                     Services and AppObjects only, an app object's Glyph given as the
#                     name of a bitmap resource of the package (Glyph = 'NOTE'). Clients
#                     streamed from the package's form resources are declared by those
#                     already. Stored as the record DECLARATIONS (kind declarations), read
#                     by ReadPackageInfo, which refuses the package when it is damaged.
#   UNITS             its units in initialisation order; finalisation runs in reverse.
#                     Each unit is defined once in the sources, at global scope:
#                         TAVIK_UNIT(<unit>, <initialization>, <finalization>)
#                     (tavik/platform/packagefiles/PackageUnits.h). This list is the only place that states
#                     the order: the unit table the package runs and the unit names
#                     in its records are both generated from it, and a unit listed
#                     here but not defined fails to link.
#   RESOURCES         records carried in the file: NAME=file adds the file's bytes
#                     under NAME; a kind prefix says what they are: text, bitmap,
#                     form, version or data (the default), as in
#                     bitmap:TDYNBPLCLIENT=images/client.bmp. A bitmap is a BMP
#                     file or its data without the 14-byte file header (the file's
#                     first bytes say which, whatever its name), or a PNG or SVG image
#                     (SVG where Qt's SVG module is installed), which the build turns
#                     into a 24-bit bitmap with tavik-bitmap (installed beside this
#                     file): its transparent pixels take a colour of their own, which
#                     its bottom-left pixel must have, since that pixel's colour is a
#                     bitmap's transparent one; an image whose bottom-left pixel is
#                     opaque fails the build, saying so. Pixels with an alpha of 128
#                     or more are opaque, the others transparent, and an image with
#                     partly transparent pixels gets a warning. Anything else, a JPEG
#                     for one, is refused: at configure time, or for a file the build
#                     makes, before the package links. NAME is letters,
#                     digits, '_', '.' and '-'; names compare without regard to
#                     letter case; DESCRIPTION and UNITS are taken, METADATA
#                     when the package declares metadata and DECLARATIONS when it
#                     gives a DECLARATIONS file. A relative file
#                     is found in the calling folder.
#   LIBS              further libraries the package links.
#   OUTPUT_DIRECTORY  where <name>.bpl goes (default: the library output folder).
#
# The package is compiled with hidden symbols (only what TAVIK_API marks is
# exported), -fvisibility-inlines-hidden and -fno-gnu-unique, so that no unique
# symbol binds it and closing it really unmaps it. It is linked --as-needed: a
# library of LIBS whose symbols it does not use is not loaded with it. The
# generated source (made from TavikPackageRecords.cpp.in, installed beside this file)
# defines the exported entry points Initialize, Finalize and GetPackageInfoTable and
# lays out the records in the section .tavik.package (allocated and retained, so that
# it survives --gc-sections and strip), with a note that gives their place to a reader of
# the program headers; their format is described beside the reader, in
# tavik/platform/packagefiles/PackageFile_i.h.

# Fails unless <file> holds what a bitmap record may: a BMP file ("BM") or its data without
# the file header (a BMP information header of 12, 40, 52, 56, 108 or 124 bytes).
function(_tavik_check_bitmap package resource file)
  file(READ "${file}" head LIMIT 8 HEX)
  string(SUBSTRING "${head}00000000" 0 8 first)
  if(first MATCHES "^424d" OR first MATCHES "^(0c|28|34|38|6c|7c)000000$")
    return()
  endif()
  set(what "")
  if(head MATCHES "^89504e470d0a1a0a")
    set(what " (it is a PNG image; one that the build makes is turned into a bitmap when its name ends in .png)")
  elseif(head MATCHES "^ffd8ff")
    set(what " (it is a JPEG image)")
  elseif(head MATCHES "^47494638")
    set(what " (it is a GIF image)")
  endif()
  message(FATAL_ERROR "tavik_add_package(${package}): the bitmap resource ${resource}=${file} is not a bitmap${what}: "
                      "a bitmap resource is a BMP file, its data without the 14-byte file header, or a PNG or SVG image")
endfunction()

# cmake -DTAVIK_CHECK_BITMAP=<file> -DTAVIK_CHECK_PACKAGE=<name> -DTAVIK_CHECK_RESOURCE=<NAME>
#       -P TavikPackage.cmake checks a bitmap resource that the build makes.
if(CMAKE_SCRIPT_MODE_FILE AND DEFINED TAVIK_CHECK_BITMAP)
  _tavik_check_bitmap("${TAVIK_CHECK_PACKAGE}" "${TAVIK_CHECK_RESOURCE}" "${TAVIK_CHECK_BITMAP}")
  return()
endif()

# Sets <out> to the bitmap that tavik-bitmap makes of the image <file> at <bitmap>: at once in
# script mode (TavikPackageRecords.cmake), otherwise by a build step of the package's target.
function(_tavik_image_bitmap out package resource file bitmap)
  set(${out} "${bitmap}" PARENT_SCOPE)
  if(TARGET tavik-bitmap) # the tree's own build
    set(converter $<TARGET_FILE:tavik-bitmap>)
    set(converter_target tavik-bitmap)
  else()
    set(converter "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/tavik-bitmap")
    set(converter_target "${converter}")
    if(NOT EXISTS "${converter}")
      message(FATAL_ERROR "tavik_add_package(${package}): the bitmap resource ${resource}=${file} is an image, "
                          "and the converter that makes a bitmap of it, ${converter}, is missing")
    endif()
  endif()
  if(CMAKE_SCRIPT_MODE_FILE)
    file(MAKE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/${package}.package")
    execute_process(COMMAND "${converter}" "${file}" "${bitmap}" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "tavik_add_package(${package}): the bitmap resource ${resource}=${file} "
                          "cannot be made a bitmap (see above)")
    endif()
    return()
  endif()
  get_target_property(target_dir ${package} SOURCE_DIR)
  if(NOT target_dir STREQUAL CMAKE_CURRENT_SOURCE_DIR)
    message(FATAL_ERROR "tavik_add_package_records(${package}): the bitmap resource ${resource}=${file} is an "
                        "image, which is turned into a bitmap only for a target made in the same folder")
  endif()
  add_custom_command(OUTPUT "${bitmap}"
    COMMAND "${converter}" "${file}" "${bitmap}"
    DEPENDS "${file}" ${converter_target}
    COMMENT "Making the bitmap ${resource} of ${package} from ${file}"
    VERBATIM)
  target_sources(${package} PRIVATE "${bitmap}")
endfunction()

# True when <file> is an image that tavik-bitmap turns into a bitmap: a PNG or an SVG, by its
# first bytes, or for a file the build makes and so cannot be read yet, by its name.
function(_tavik_is_image out file generated)
  set(${out} FALSE PARENT_SCOPE)
  if(generated)
    if(file MATCHES "\\.([Pp][Nn][Gg]|[Ss][Vv][Gg])$")
      set(${out} TRUE PARENT_SCOPE)
    endif()
    return()
  endif()
  file(READ "${file}" head LIMIT 8 HEX)
  file(READ "${file}" text LIMIT 256)
  if(head MATCHES "^89504e470d0a1a0a" OR text MATCHES "^[ \t\r\n]*<(\\?xml|svg)" OR file MATCHES "\\.[Ss][Vv][Gg]$")
    set(${out} TRUE PARENT_SCOPE)
  endif()
endfunction()

# Writes <content> to <file> unless the file holds it already, so that a new configure run
# rebuilds nothing and no other file is left behind.
function(_tavik_write_if_changed file content)
  if(EXISTS "${file}")
    file(READ "${file}" old)
    if(old STREQUAL content)
      return()
    endif()
  endif()
  file(WRITE "${file}" "${content}")
endfunction()

# The file names of the records as they stand inside the assembler's double quotes.
function(_tavik_asm_path out path)
  string(REPLACE "\\" "\\\\" path "${path}")
  string(REPLACE "\"" "\\\"" path "${path}")
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

# The lines of the record METADATA for the metadata arguments of tavik_add_package(<name>),
# checked; empty when none is given. A bad value stops the configuration, naming the
# argument.
function(_tavik_package_metadata out name version vendor copyright license requires activation)
  set(lines "")
  # at-start is what a package without the line gets: it writes none, so that a package
  # declaring nothing else keeps the records it had before activations existed.
  if(NOT activation STREQUAL "" AND NOT activation STREQUAL "at-start" AND NOT activation STREQUAL "on-demand")
    message(FATAL_ERROR "tavik_add_package(${name}): ACTIVATION '${activation}' is neither at-start nor on-demand")
  endif()
  set(number "(0|[1-9][0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?)")
  if(NOT version STREQUAL "")
    if(NOT version MATCHES "^${number}(\\.${number}(\\.${number})?)?$")
      message(FATAL_ERROR "tavik_add_package(${name}): VERSION '${version}' is not major, major.minor or "
                          "major.minor.patch (decimal numbers without leading zeros, such as 2, 1.5 or 1.4.0)")
    endif()
    # The record holds all three parts, a missing one as 0: 2 is 2.0.0.
    string(REPLACE "." ";" parts "${version}")
    list(LENGTH parts count)
    while(count LESS 3)
      string(APPEND version ".0")
      math(EXPR count "${count} + 1")
    endwhile()
    string(APPEND lines "Version=${version}\n")
  endif()
  foreach(field Vendor Copyright License)
    string(TOUPPER "${field}" argument)
    string(TOLOWER "${field}" variable)
    set(value "${${variable}}")
    if(value MATCHES "[\r\n]")
      message(FATAL_ERROR "tavik_add_package(${name}): ${argument} is one line of text; it holds a line break")
    endif()
    if(NOT value STREQUAL "")
      string(APPEND lines "${field}=${value}\n")
    endif()
  endforeach()
  set(seen "")
  foreach(requirement IN LISTS requires)
    if(NOT requirement MATCHES "^([A-Za-z0-9_.+-]+)(>=(${number}(\\.${number}(\\.${number})?)?))?$")
      message(FATAL_ERROR "tavik_add_package(${name}): REQUIRES '${requirement}' is not <package> or "
                          "<package>>=<version> (such as Math>=1.2)")
    endif()
    set(required "${CMAKE_MATCH_1}")
    string(TOLOWER "${required}" folded)
    string(TOLOWER "${name}" own)
    if(folded STREQUAL own)
      message(FATAL_ERROR "tavik_add_package(${name}): REQUIRES names the package itself")
    endif()
    if(folded IN_LIST seen)
      message(FATAL_ERROR "tavik_add_package(${name}): REQUIRES names ${required} twice")
    endif()
    list(APPEND seen "${folded}")
    string(APPEND lines "Requires=${requirement}\n")
  endforeach()
  if(activation STREQUAL "on-demand")
    string(APPEND lines "Activation=on-demand\n")
  endif()
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

# Sets <out> to the absolute name of the DECLARATIONS file <file> of tavik_add_package(<name>)
# (found in the calling folder when relative), or to "" when none is given.
function(_tavik_declarations_file out name file)
  set(${out} "" PARENT_SCOPE)
  if(file STREQUAL "")
    return()
  endif()
  get_filename_component(file "${file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  set(generated FALSE)
  if(NOT CMAKE_SCRIPT_MODE_FILE)
    get_source_file_property(generated "${file}" GENERATED)
  endif()
  if(NOT EXISTS "${file}" AND NOT generated)
    message(FATAL_ERROR "tavik_add_package(${name}): the DECLARATIONS file ${file} does not exist")
  endif()
  if(IS_DIRECTORY "${file}")
    message(FATAL_ERROR "tavik_add_package(${name}): the DECLARATIONS file ${file} is a folder")
  endif()
  set(${out} "${file}" PARENT_SCOPE)
endfunction()

function(tavik_add_package name)
  cmake_parse_arguments(PARSE_ARGV 1 PKG ""
                        "DESCRIPTION;OUTPUT_DIRECTORY;VERSION;VENDOR;COPYRIGHT;LICENSE;ACTIVATION;DECLARATIONS"
                        "SOURCES;UNITS;RESOURCES;LIBS;REQUIRES")
  if(PKG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tavik_add_package(${name}): unexpected arguments: ${PKG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT PKG_SOURCES)
    message(FATAL_ERROR "tavik_add_package(${name}): SOURCES is required")
  endif()
  # A misspelt keyword after SOURCES would silently become a source file.
  foreach(source IN LISTS PKG_SOURCES)
    if(source MATCHES "^[A-Z_]+$")
      message(FATAL_ERROR "tavik_add_package(${name}): '${source}' among SOURCES looks like a misspelt keyword")
    endif()
  endforeach()
  if(NOT name MATCHES "^[A-Za-z0-9_.+-]+$")
    message(FATAL_ERROR "tavik_add_package(${name}): a package name is letters, digits and _ . + -")
  endif()

  # Checked before the target exists, so that a bad value leaves nothing half made.
  _tavik_package_metadata(metadata ${name} "${PKG_VERSION}" "${PKG_VENDOR}" "${PKG_COPYRIGHT}" "${PKG_LICENSE}"
                          "${PKG_REQUIRES}" "${PKG_ACTIVATION}")
  _tavik_declarations_file(declarations ${name} "${PKG_DECLARATIONS}")

  add_library(${name} MODULE ${PKG_SOURCES})
  tavik_add_package_records(${name} DESCRIPTION "${PKG_DESCRIPTION}" UNITS ${PKG_UNITS} RESOURCES ${PKG_RESOURCES}
    VERSION "${PKG_VERSION}" VENDOR "${PKG_VENDOR}" COPYRIGHT "${PKG_COPYRIGHT}" LICENSE "${PKG_LICENSE}"
    REQUIRES ${PKG_REQUIRES} ACTIVATION "${PKG_ACTIVATION}" DECLARATIONS "${declarations}")
  target_link_libraries(${name} PRIVATE Tavik::tavik ${PKG_LIBS})
  target_compile_options(${name} PRIVATE $<$<COMPILE_LANG_AND_ID:CXX,GNU>:-fno-gnu-unique>)
  # Only what the package uses becomes a DT_NEEDED entry: fewer libraries for the
  # loader to look at on every load.
  target_link_options(${name} PRIVATE LINKER:--as-needed)
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    SUFFIX ".bpl"
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  if(PKG_OUTPUT_DIRECTORY)
    set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY "${PKG_OUTPUT_DIRECTORY}")
  endif()
endfunction()

# tavik_add_package_records(<target>
#                           [DESCRIPTION <text>]
#                           [VERSION ...] [VENDOR ...] [COPYRIGHT ...] [LICENSE ...] [REQUIRES ...]
#                           [ACTIVATION ...] [DECLARATIONS <file>]
#                           [UNITS <unit>...]
#                           [RESOURCES [<kind>:]<NAME>=<file>...])
#
# Gives an existing shared-library target what makes it a package: the unit table,
# the entry points and the records, with the arguments of tavik_add_package. The
# Tavik library itself is made a package this way; plug-in authors call
# tavik_add_package, or, without CMake, TavikPackageRecords.cmake, which runs this in
# script mode and writes the source only.
function(tavik_add_package_records name)
  cmake_parse_arguments(PARSE_ARGV 1 PKG "" "DESCRIPTION;VERSION;VENDOR;COPYRIGHT;LICENSE;ACTIVATION;DECLARATIONS"
                        "UNITS;RESOURCES;REQUIRES")
  if(PKG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tavik_add_package_records(${name}): unexpected arguments: ${PKG_UNPARSED_ARGUMENTS}")
  endif()
  _tavik_package_metadata(metadata ${name} "${PKG_VERSION}" "${PKG_VENDOR}" "${PKG_COPYRIGHT}" "${PKG_LICENSE}"
                          "${PKG_REQUIRES}" "${PKG_ACTIVATION}")
  _tavik_declarations_file(declarations_file ${name} "${PKG_DECLARATIONS}")

  set(gen_dir "${CMAKE_CURRENT_BINARY_DIR}/${name}.package")
  set(gen_source "${gen_dir}/${name}_package.cpp")
  set(description_file "${gen_dir}/DESCRIPTION.txt")
  _tavik_write_if_changed("${description_file}" "${PKG_DESCRIPTION}")

  # The records: DESCRIPTION first, UNITS second, then the author's resources. The lines
  # below are assembly, which TavikPackageRecords.cpp.in places in the generated source.
  set(record_kind_list 1 2)
  set(record_name_list DESCRIPTION UNITS)
  _tavik_asm_path(asm_file "${description_file}")
  set(record_data ".Ltavik_data0: .incbin \"${asm_file}\"\n.Ltavik_end0:\n")
  set(depends "${description_file}")

  set(unit_declarations "")
  set(unit_pointers "")
  set(seen_units "")
  string(APPEND record_data ".Ltavik_data1:\n")
  foreach(unit IN LISTS PKG_UNITS)
    if(NOT unit MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
      message(FATAL_ERROR "tavik_add_package(${name}): unit name '${unit}' is not a C++ identifier")
    endif()
    if(unit IN_LIST seen_units)
      message(FATAL_ERROR "tavik_add_package(${name}): unit '${unit}' is listed twice")
    endif()
    list(APPEND seen_units "${unit}")
    string(APPEND unit_declarations "TAVIK_DECLARE_UNIT(${unit})\n")
    string(APPEND unit_pointers "&TavikUnit_${unit}, ")
    string(APPEND record_data "    .asciz \"${unit}\"\n")
  endforeach()
  list(LENGTH PKG_UNITS unit_count)
  string(APPEND record_data ".Ltavik_end1:")

  set(kind_number_text 1)
  set(kind_number_bitmap 3)
  set(kind_number_form 4)
  set(kind_number_version 5)
  set(kind_number_data 6)
  set(seen_resources DESCRIPTION UNITS)
  set(index 2)
  # Only a package that declares metadata gets the record: one that declares none has
  # the very records of a package built before metadata existed.
  if(NOT metadata STREQUAL "")
    set(metadata_file "${gen_dir}/METADATA.txt")
    _tavik_write_if_changed("${metadata_file}" "${metadata}")
    list(APPEND depends "${metadata_file}")
    list(APPEND record_kind_list 7)
    list(APPEND record_name_list METADATA)
    list(APPEND seen_resources METADATA)
    _tavik_asm_path(asm_file "${metadata_file}")
    string(APPEND record_data "\n.Ltavik_data2: .incbin \"${asm_file}\"\n.Ltavik_end2:")
    set(index 3)
  endif()
  # The declarations of the clients built in code come next, when the package gives them.
  if(NOT declarations_file STREQUAL "")
    list(APPEND depends "${declarations_file}")
    list(APPEND record_kind_list 8)
    list(APPEND record_name_list DECLARATIONS)
    list(APPEND seen_resources DECLARATIONS)
    _tavik_asm_path(asm_file "${declarations_file}")
    string(APPEND record_data "\n.Ltavik_data${index}: .incbin \"${asm_file}\"\n.Ltavik_end${index}:")
    math(EXPR index "${index} + 1")
  endif()
  foreach(resource IN LISTS PKG_RESOURCES)
    if(NOT resource MATCHES "^(([a-z]+):)?([A-Za-z0-9_.-]+)=(.+)$")
      message(FATAL_ERROR "tavik_add_package(${name}): resource '${resource}' is not [kind:]NAME=file")
    endif()
    set(kind "${CMAKE_MATCH_2}")
    set(resource_name "${CMAKE_MATCH_3}")
    set(file "${CMAKE_MATCH_4}")
    if(kind STREQUAL "")
      set(kind data)
    endif()
    if(NOT DEFINED kind_number_${kind})
      message(FATAL_ERROR "tavik_add_package(${name}): resource ${resource_name} has the unknown kind '${kind}' "
                          "(text, bitmap, form, version or data)")
    endif()
    string(TOUPPER "${resource_name}" upper_name)
    if(upper_name IN_LIST seen_resources)
      message(FATAL_ERROR "tavik_add_package(${name}): the resource name ${resource_name} is taken")
    endif()
    list(APPEND seen_resources "${upper_name}")
    get_filename_component(file "${file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    set(generated FALSE)
    if(NOT CMAKE_SCRIPT_MODE_FILE) # TavikPackageRecords.cmake runs this without a build
      get_source_file_property(generated "${file}" GENERATED)
    endif()
    if(NOT EXISTS "${file}" AND NOT generated)
      message(FATAL_ERROR "tavik_add_package(${name}): resource file ${file} does not exist")
    endif()
    set(image FALSE)
    if(kind STREQUAL "bitmap")
      _tavik_is_image(image "${file}" "${generated}")
    endif()
    if(image)
      _tavik_image_bitmap(file ${name} ${resource_name} "${file}" "${gen_dir}/${upper_name}.dib")
    elseif(kind STREQUAL "bitmap")
      if(EXISTS "${file}" AND NOT generated)
        _tavik_check_bitmap(${name} ${resource_name} "${file}")
      elseif(generated)
        # Read once the build made it. A custom command joins only a target of this folder;
        # the one target made elsewhere is the library, whose images its own tool draws.
        get_target_property(target_dir ${name} SOURCE_DIR)
        if(target_dir STREQUAL CMAKE_CURRENT_SOURCE_DIR)
          add_custom_command(TARGET ${name} PRE_LINK
            COMMAND ${CMAKE_COMMAND} -DTAVIK_CHECK_PACKAGE=${name} -DTAVIK_CHECK_RESOURCE=${resource_name}
                    -DTAVIK_CHECK_BITMAP=${file} -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
            VERBATIM)
        endif()
      endif()
    endif()
    list(APPEND depends "${file}")
    list(APPEND record_kind_list ${kind_number_${kind}})
    list(APPEND record_name_list "${resource_name}")
    _tavik_asm_path(asm_file "${file}")
    string(APPEND record_data "\n    .balign 8\n.Ltavik_data${index}: .incbin \"${asm_file}\"\n.Ltavik_end${index}:")
    math(EXPR index "${index} + 1")
  endforeach()
  list(LENGTH record_name_list record_count)

  set(record_entries "")
  set(record_names "")
  math(EXPR last "${record_count} - 1")
  foreach(i RANGE ${last})
    list(GET record_kind_list ${i} kind_number)
    list(GET record_name_list ${i} record_name)
    if(i GREATER 0)
      string(APPEND record_entries "\n")
      string(APPEND record_names "\n")
    endif()
    string(APPEND record_entries "    .long ${kind_number}, .Ltavik_name${i} - .Ltavik_records, "
                                 ".Ltavik_data${i} - .Ltavik_records, .Ltavik_end${i} - .Ltavik_data${i}")
    string(APPEND record_names ".Ltavik_name${i}: .asciz \"${record_name}\"")
  endforeach()

  if(unit_count EQUAL 0)
    set(unit_table "TAVIK_PACKAGE_ENTRY_POINTS(nullptr, 0)\n")
  else()
    string(CONCAT unit_table "namespace {\nconst ::Tavik::TPackageUnit* const TavikUnits[] = {${unit_pointers}};\n}\n"
                   "TAVIK_PACKAGE_ENTRY_POINTS(TavikUnits, ${unit_count})\n")
  endif()

  # Rewritten only when the text changes, so that a new configure run rebuilds nothing.
  configure_file("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/TavikPackageRecords.cpp.in" "${gen_source}" @ONLY)
  if(CMAKE_SCRIPT_MODE_FILE) # TavikPackageRecords.cmake: the source is all it writes
    return()
  endif()
  # The target may have been made in another folder, whose scope its sources' properties live in.
  set_source_files_properties("${gen_source}" TARGET_DIRECTORY ${name} PROPERTIES OBJECT_DEPENDS "${depends}")
  target_sources(${name} PRIVATE "${gen_source}")
endfunction()
