# Writes the capability table of tools/model/capabilities.tsv as C++ initialisers.
#   cmake -DINPUT=capabilities.tsv -DOUTPUT=capabilities.inc -P capabilities.cmake
# Every row becomes one line
#   {CapKind::string, 5, "clear", "cl", "clear_screen"},
# in table order; "(none)" in the variable column becomes "".
file(STRINGS "${INPUT}" lines ENCODING UTF-8)
set(body "// Generated from capabilities.tsv by capabilities.cmake; do not edit.\n")
set(rows 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^#" OR line STREQUAL "")
    continue()
  endif()
  if(NOT line MATCHES "^(bool|num|str)\t([0-9]+)\t([^\t]+)\t([^\t]+)\t([^\t]+)\t")
    message(FATAL_ERROR "${INPUT}: malformed row: ${line}")
  endif()
  set(kind_bool flag)
  set(kind_num number)
  set(kind_str string)
  set(kind "${kind_${CMAKE_MATCH_1}}")
  set(variable "${CMAKE_MATCH_5}")
  if(variable STREQUAL "(none)")
    set(variable "")
  endif()
  string(APPEND body
    "{CapKind::${kind}, ${CMAKE_MATCH_2}, \"${CMAKE_MATCH_3}\", \"${CMAKE_MATCH_4}\", \"${variable}\"},\n")
  math(EXPR rows "${rows} + 1")
endforeach()
if(rows EQUAL 0)
  message(FATAL_ERROR "${INPUT}: no rows")
endif()
# Rewritten only when it changes, so an unchanged table rebuilds nothing.
file(CONFIGURE OUTPUT "${OUTPUT}" CONTENT "${body}" @ONLY)
