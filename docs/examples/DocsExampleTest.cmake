# tavik_docs_example_test(<name> EXPECTED <file> COMMAND <program> [<argument>...])
#
# The test docs_<name> (label "docs") runs the command and compares what it prints on
# standard output with <file>, byte for byte: the guide shows that file as the output, so
# the text on the page is what the test checks. Qt parts run on the offscreen platform.
include_guard(GLOBAL)

function(tavik_docs_example_test name)
  cmake_parse_arguments(PARSE_ARGV 1 DOC "" "EXPECTED" "COMMAND")
  if(NOT DOC_EXPECTED OR NOT DOC_COMMAND)
    message(FATAL_ERROR "tavik_docs_example_test(${name}): EXPECTED and COMMAND are required")
  endif()
  get_filename_component(expected "${DOC_EXPECTED}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  # The command travels as one argument; "^" separates its words.
  list(JOIN DOC_COMMAND "^" command_line)
  add_test(NAME docs_${name}
    COMMAND ${CMAKE_COMMAND} "-DCOMMAND_LINE=${command_line}" "-DEXPECTED=${expected}"
            -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/DocsExampleRun.cmake)
  set_tests_properties(docs_${name} PROPERTIES LABELS docs ENVIRONMENT QT_QPA_PLATFORM=offscreen)
endfunction()
