# cmake -DFORM=<form> -DICONS=<folder> -DOUTPUT=<form> -P FormGlyphs.cmake
#
# Writes the form FORM to OUTPUT with each line Glyph = '<name>' replaced by the glyph
# itself, Glyph.Data = { ... } holding the bytes of <name>.bmp in ICONS, as a form streams
# an app object's glyph. The glyphs are drawn at build time, so the form in the sources
# names them; the built one carries them, and declares them to hosts that read the package
# without loading it.
file(STRINGS ${FORM} lines)
set(text "")
foreach(line IN LISTS lines)
  if(line MATCHES "^( *)Glyph = '([A-Za-z0-9_]+)'$")
    set(indent ${CMAKE_MATCH_1})
    file(READ ${ICONS}/${CMAKE_MATCH_2}.bmp hex HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f])"
           "\\1\n${indent}  " hex "${hex}")
    string(APPEND text "${indent}Glyph.Data = {\n${indent}  ${hex}}\n")
  else()
    string(APPEND text "${line}\n")
  endif()
endforeach()
file(WRITE ${OUTPUT}.tmp "${text}")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
