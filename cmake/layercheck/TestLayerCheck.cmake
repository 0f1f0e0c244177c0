# Runs the layer check on a small tree that breaks each rule once and holds includes that
# must pass, and checks what it reports:
#   cmake -DCHECK=<tavik-layer-check> -DWORK=<scratch folder> -P TestLayerCheck.cmake

if(NOT CHECK OR NOT WORK)
  message(FATAL_ERROR "usage: cmake -DCHECK=<tavik-layer-check> -DWORK=<folder> -P TestLayerCheck.cmake")
endif()
file(REMOVE_RECURSE "${WORK}")

function(put path)
  string(REPLACE ";" "\n" text "${ARGN}")
  file(WRITE "${WORK}/tree/${path}" "${text}\n")
endfunction()

file(WRITE "${WORK}/layers.txt" "# lowest first\nlow\nmid   # the middle\nhigh\n")
file(WRITE "${WORK}/allow.txt" "low/Allowed.cpp -> high/Top.h\nlow/Gone.cpp -> high/Top.h\n")

# layer: a low file includes a header of a higher layer.
put(low/Up.h "#pragma once" "#include \"mid/Middle.h\"")
# private: a higher layer includes a private header of a lower one.
put(high/Top.h "#pragma once" "#include \"mid/Middle_p.h\"")
# cycle: Ring.h -> Loop.h, Loop.cpp -> Ring_p.h -> Ring.h.
put(mid/Ring.h "#pragma once" "#  include \"mid/Loop.h\"")
put(mid/Ring_p.h "#pragma once" "#include \"Ring.h\"")
put(mid/Loop.h "#pragma once")
put(mid/Loop.cpp "#include \"mid/Loop.h\"" "#include \"Ring_p.h\"")
# Allowed: upward, but on the allow list.
put(low/Allowed.cpp "#include \"high/Top.h\"")
# Fine: own unit and private header, lower layers, system and unknown headers, includes in comments.
put(mid/Middle.h "#pragma once" "#include \"low/Base.h\"" "#include <vector>" "#include \"generated_ui.h\"")
put(mid/Middle_p.h "#pragma once" "#include \"Middle.h\"")
put(mid/Middle.cpp "#include \"mid/Middle_p.h\"" "#include <low/Base.h>"
    "// #include \"high/Top.h\"" "/* a comment" "#include \"high/Top.h\"" "*/ #include \"low/Base.h\"")
put(low/Base.h "#pragma once")
put(high/Main.cpp "#include \"high/Top.h\"" "#include \"mid/Ring.h\"" "#include \"low/Up.h\"")

execute_process(COMMAND "${CHECK}" --root "${WORK}/tree" --layers "${WORK}/layers.txt" --allow "${WORK}/allow.txt"
                RESULT_VARIABLE status ERROR_VARIABLE report OUTPUT_VARIABLE output)
message(STATUS "The check reported:\n${report}")
if(NOT status EQUAL 1)
  message(FATAL_ERROR "the check ended with ${status}, not 1 (violations found)")
endif()

set(failures "")
foreach(expected
    "low/Up.h:2: error: [layer] #include \"mid/Middle.h\": low may include only its own headers and those of lower layers, and mid is above it"
    "high/Top.h:2: error: [private] #include \"mid/Middle_p.h\": headers named *_p.h are private to their folder, mid, and this file is in high"
    "mid/Ring.h:2: error: [cycle] #include \"mid/Loop.h\": the include runs back up inside its folder: the units mid/Ring -> mid/Loop -> mid/Ring include each other in a cycle"
    "mid/Loop.cpp:2: error: [cycle] #include \"Ring_p.h\": the include runs back up inside its folder: the units mid/Loop -> mid/Ring -> mid/Loop include each other in a cycle"
    "warning: the allowed include low/Gone.cpp -> high/Top.h (line 2 of the allow list) is not in the tree any more"
    "layer check: 4 includes break the layers")
  string(FIND "${report}" "${expected}" at)
  if(at EQUAL -1)
    string(APPEND failures "  missing: ${expected}\n")
  endif()
endforeach()
# No report starts at a file that keeps the rules.
foreach(unexpected "low/Allowed.cpp:" "mid/Middle.cpp:" "mid/Middle_p.h:" "mid/Middle.h:" "mid/Ring_p.h:" "high/Main.cpp:")
  string(FIND "\n${report}" "\n${unexpected}" at)
  if(NOT at EQUAL -1)
    string(APPEND failures "  reported although it keeps the rules: ${unexpected}\n")
  endif()
endforeach()

# The same tree without its faults passes, and the stamp is written.
file(REMOVE "${WORK}/tree/low/Up.h" "${WORK}/tree/high/Top.h" "${WORK}/tree/mid/Loop.cpp" "${WORK}/tree/high/Main.cpp")
file(WRITE "${WORK}/allow.txt" "")
execute_process(COMMAND "${CHECK}" --root "${WORK}/tree" --layers "${WORK}/layers.txt" --allow "${WORK}/allow.txt"
                        --stamp "${WORK}/stamp" RESULT_VARIABLE status ERROR_VARIABLE report)
if(NOT status EQUAL 0 OR NOT EXISTS "${WORK}/stamp")
  string(APPEND failures "  the tree without faults did not pass (status ${status}):\n${report}\n")
endif()

# With low public: <low/Base.h> names low/Base.h and obeys the layers like any include of it,
# and every other spelling of a low header is reported.
put(mid/Spelt.cpp "#include <low/Base.h>" "#include <mid/Middle.h>")
put(low/Spelt.cpp "#include \"Base.h\"")
# internal: an installed header of a public folder includes an internal one; an internal header,
# a private one and a source may, and another folder's source may include it.
put(low/Inner_i.h "#pragma once")
put(low/Shown.h "#pragma once" "#include <low/Inner_i.h>")
put(low/Inner.cpp "#include <low/Inner_i.h>")
put(low/Other_i.h "#pragma once" "#include <low/Inner_i.h>")
put(mid/Uses.cpp "#include <low/Inner_i.h>")
execute_process(COMMAND "${CHECK}" --root "${WORK}/tree" --layers "${WORK}/layers.txt" --allow "${WORK}/allow.txt"
                        --public low RESULT_VARIABLE status ERROR_VARIABLE report)
if(NOT status EQUAL 1)
  string(APPEND failures "  with --public the check ended with ${status}, not 1:\n${report}\n")
endif()
foreach(expected
    "mid/Middle.h:2: error: [spelling] #include \"low/Base.h\": the headers of low are included as <low/Base.h>"
    "low/Spelt.cpp:1: error: [spelling] #include \"Base.h\": the headers of low are included as <low/Base.h>"
    "mid/Middle.cpp:6: error: [spelling] #include \"low/Base.h\": the headers of low are included as <low/Base.h>"
    "low/Shown.h:2: error: [internal] #include <low/Inner_i.h>: headers named *_i.h are internal to the tree and not installed, and this header is"
    "layer check: 4 includes break the layers")
  string(FIND "${report}" "${expected}" at)
  if(at EQUAL -1)
    string(APPEND failures "  missing with --public: ${expected}\n")
  endif()
endforeach()
foreach(unexpected "mid/Spelt.cpp:" "mid/Middle.cpp:2:" "low/Inner.cpp:" "low/Other_i.h:" "mid/Uses.cpp:")
  string(FIND "\n${report}" "\n${unexpected}" at)
  if(NOT at EQUAL -1)
    string(APPEND failures "  reported although it keeps the rules: ${unexpected}\n")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "the layer check did not report as expected:\n${failures}")
endif()
