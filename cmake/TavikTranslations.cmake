# The translations of the tree's own Qt texts: those of the library and those of the demo host.
# (Packages carry theirs as records: tavik_add_package(... TRANSLATIONS ...).)
#
# tavik_add_qt_translations(<target> NAME <resource> PREFIX <folder> TS_FILES <file>.ts...
#                           [SOURCES <folder or file>... UPDATE_TARGET <name>])
#
# Compiles each .ts with Qt's lrelease at build time and builds the .qm files into <target> as
# the Qt resource <resource> (Q_INIT_RESOURCE(<resource>) registers it in a static library),
# each as :<folder>/<name>.qm. With UPDATE_TARGET, `cmake --build <dir> --target <UPDATE_TARGET>` runs lupdate over
# SOURCES and refreshes the .ts files in the source tree: new texts come in unfinished, texts
# gone from the sources stay as vanished ones (lrelease leaves them out).
#
# tavik_add_translation_check(<test> TS_FILE <file>.ts SOURCES <folder or file>...)
#
# A test that runs lupdate over SOURCES into a copy of the .ts and fails for each text that
# has no finished translation there.

# Core first: Qt 5 finds its tools only after it.
find_package(Qt${TAVIK_QT_MAJOR} REQUIRED COMPONENTS Core LinguistTools GLOBAL)

function(tavik_add_qt_translations target)
  cmake_parse_arguments(PARSE_ARGV 1 TR "" "NAME;PREFIX;UPDATE_TARGET" "TS_FILES;SOURCES")
  if(TR_UNPARSED_ARGUMENTS OR NOT TR_NAME OR NOT TR_PREFIX OR NOT TR_TS_FILES)
    message(FATAL_ERROR "tavik_add_qt_translations(${target}): NAME, PREFIX and TS_FILES are needed, "
                        "SOURCES and UPDATE_TARGET optional, and nothing else: ${TR_UNPARSED_ARGUMENTS}")
  endif()
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${TR_NAME}")
  set(qrc "<RCC>\n  <qresource prefix=\"${TR_PREFIX}\">\n")
  set(qm_files "")
  foreach(ts IN LISTS TR_TS_FILES)
    get_filename_component(ts "${ts}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    get_filename_component(base "${ts}" NAME_WE)
    set(qm "${out}/${base}.qm")
    add_custom_command(OUTPUT "${qm}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${out}"
      COMMAND Qt${TAVIK_QT_MAJOR}::lrelease -silent "${ts}" -qm "${qm}"
      DEPENDS "${ts}" Qt${TAVIK_QT_MAJOR}::lrelease
      COMMENT "Compiling the translation ${base}.ts"
      VERBATIM)
    list(APPEND qm_files "${qm}")
    string(APPEND qrc "    <file alias=\"${base}.qm\">${qm}</file>\n")
  endforeach()
  string(APPEND qrc "  </qresource>\n</RCC>\n")
  _tavik_write_if_changed("${out}/${TR_NAME}.qrc" "${qrc}")
  set(resource_source "${out}/qrc_${TR_NAME}.cpp")
  add_custom_command(OUTPUT "${resource_source}"
    COMMAND Qt${TAVIK_QT_MAJOR}::rcc --name ${TR_NAME} --output "${resource_source}" "${out}/${TR_NAME}.qrc"
    DEPENDS "${out}/${TR_NAME}.qrc" ${qm_files} Qt${TAVIK_QT_MAJOR}::rcc
    COMMENT "Building the translations ${TR_NAME} into a resource"
    VERBATIM)
  # The target may have been made in another folder: the step that makes the source is a target
  # of this one, which the target waits for.
  add_custom_target(${TR_NAME}_resource DEPENDS "${resource_source}")
  add_dependencies(${target} ${TR_NAME}_resource)
  set_source_files_properties("${resource_source}" TARGET_DIRECTORY ${target} PROPERTIES SKIP_AUTOGEN ON GENERATED ON)
  target_sources(${target} PRIVATE "${resource_source}")

  if(NOT TR_UPDATE_TARGET)
    return()
  endif()
  set(sources "")
  foreach(source IN LISTS TR_SOURCES)
    get_filename_component(source "${source}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    list(APPEND sources "${source}")
  endforeach()
  set(ts_files "")
  foreach(ts IN LISTS TR_TS_FILES)
    get_filename_component(ts "${ts}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    list(APPEND ts_files "${ts}")
  endforeach()
  add_custom_target(${TR_UPDATE_TARGET}
    COMMAND Qt${TAVIK_QT_MAJOR}::lupdate -silent -locations none -extensions cpp,h,ui ${sources} -ts ${ts_files}
    COMMENT "Refreshing ${TR_TS_FILES} from the sources"
    VERBATIM)
endfunction()

function(tavik_add_translation_check test)
  cmake_parse_arguments(PARSE_ARGV 1 TR "" "TS_FILE" "SOURCES")
  get_filename_component(ts "${TR_TS_FILE}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  set(sources "")
  foreach(source IN LISTS TR_SOURCES)
    get_filename_component(source "${source}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    list(APPEND sources "${source}")
  endforeach()
  string(REPLACE ";" "|" sources "${sources}")
  add_test(NAME ${test}
    COMMAND ${CMAKE_COMMAND} -DLUPDATE=$<TARGET_FILE:Qt${TAVIK_QT_MAJOR}::lupdate> -DTS_FILE=${ts}
            "-DSOURCES=${sources}" -DWORK=${CMAKE_CURRENT_BINARY_DIR}/${test}
            -P ${PROJECT_SOURCE_DIR}/cmake/CheckTranslations.cmake)
  set_tests_properties(${test} PROPERTIES LABELS translations)
endfunction()
