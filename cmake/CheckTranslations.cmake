# cmake -DLUPDATE=<lupdate> -DTS_FILE=<file>.ts -DSOURCES=<a|b|...> -DWORK=<folder>
#       -P CheckTranslations.cmake
#
# Runs lupdate over SOURCES into a copy of TS_FILE in WORK, as the update target would, and
# fails for every text of the sources that has no finished translation in the copy: a new
# text, or one whose translation is unfinished or empty; and for every unfinished or empty
# translation of the shipped file itself.

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
get_filename_component(name "${TS_FILE}" NAME)
file(COPY "${TS_FILE}" DESTINATION "${WORK}")
string(REPLACE "|" ";" sources "${SOURCES}")
execute_process(COMMAND "${LUPDATE}" -silent -locations none -extensions cpp,h,ui ${sources} -ts "${WORK}/${name}"
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "lupdate failed on ${name} (${status}):\n${output}")
endif()
# The texts of `ts` (the text of a .ts file) that are not vanished or obsolete and have no
# finished translation, each on a line of its own under the name of its context, into `missing`;
# their number into `count`.
function(untranslated ts missing count)
  set(found "")
  set(messages 0)
  string(REGEX MATCHALL "<name>[^<]*</name>|<source>[^<]*(<byte[^>]*>[^<]*)*</source>|<translation[^>]*/>|<translation[^>]*>(</translation>)?"
         tokens "${ts}")
  set(context "")
  set(source "")
  foreach(token IN LISTS tokens)
    if(token MATCHES "^<name>([^<]*)</name>$")
      set(context "${CMAKE_MATCH_1}")
    elseif(token MATCHES "^<source>(.*)</source>$")
      set(source "${CMAKE_MATCH_1}")
    elseif(NOT token MATCHES "type=\"(vanished|obsolete)\"")
      math(EXPR messages "${messages} + 1")
      if(token MATCHES "type=\"unfinished\"|/>$|></translation>$")
        string(APPEND found "\n  ${context}: \"${source}\"")
      endif()
    endif()
  endforeach()
  set(${missing} "${found}" PARENT_SCOPE)
  set(${count} ${messages} PARENT_SCOPE)
endfunction()

file(READ "${WORK}/${name}" ts)
untranslated("${ts}" missing count)
if(count EQUAL 0)
  message(FATAL_ERROR "${name}: lupdate found no text in the sources (${SOURCES})")
endif()
if(NOT missing STREQUAL "")
  message(FATAL_ERROR "${name} has no finished translation of these texts of the sources "
                      "(run the update target, then translate them):${missing}")
endif()
# A text that is not in the sources, such as one a package's form streams, is vanished in the
# copy: the shipped file itself has none unfinished either.
file(READ "${TS_FILE}" shipped)
untranslated("${shipped}" unfinished shipped_count)
if(NOT unfinished STREQUAL "")
  message(FATAL_ERROR "${name} has unfinished translations of these texts:${unfinished}")
endif()
message(STATUS "${name}: all ${count} texts of the sources are translated, and all ${shipped_count} of the file")
