# Runs COMMAND_LINE ("^" between its words) and fails unless it exits with 0 and prints
# exactly the content of the file EXPECTED.
string(REPLACE "^" ";" command "${COMMAND_LINE}")
execute_process(COMMAND ${command} OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE result)
file(READ "${EXPECTED}" expected)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${command} exited with ${result}\n--- output:\n${output}\n--- errors:\n${errors}")
endif()
if(NOT output STREQUAL expected)
  message(FATAL_ERROR "The output is not the one the guide shows (${EXPECTED}).\n"
                      "--- expected:\n${expected}\n--- printed:\n${output}\n--- errors:\n${errors}")
endif()
