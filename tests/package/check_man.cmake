# Renders a manual page the way man(1) does and fails on any warning, on
# non-ASCII bytes, and on a title line that does not name the page.
#   cmake -DGROFF=... [-DMAN=...] -DPAGE=man/termcap.3 -P check_man.cmake
# Prints SKIPPED (a skip for ctest) when groff is missing.
cmake_minimum_required(VERSION 3.25)
if(NOT GROFF)
  message(STATUS "SKIPPED: groff not found: manual pages not checked")
  return()
endif()

file(READ ${PAGE} text)
set(errors "")
if(text MATCHES "[^\t\n -~]")
  string(APPEND errors "  non-ASCII or control byte in the source\n")
endif()
get_filename_component(file ${PAGE} NAME)
string(REGEX MATCH "^(.*)\\.([1-9])$" _ "${file}")
string(TOUPPER "${CMAKE_MATCH_1}" title)
if(NOT text MATCHES "\n\\.TH ${title} ${CMAKE_MATCH_2} " AND NOT text MATCHES "^\\.TH ${title} ${CMAKE_MATCH_2} ")
  string(APPEND errors "  no .TH line for ${title}(${CMAKE_MATCH_2})\n")
endif()

# -ww: every warning; -b: a backtrace with each; -Tutf8 at the default
# terminal width, so that over-long lines are caught as man would show them.
foreach(device utf8 ps)
  execute_process(COMMAND ${GROFF} -ww -b -z -man -T${device} ${PAGE}
    ERROR_VARIABLE warnings RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT warnings STREQUAL "")
    string(APPEND errors "  groff -T${device} (exit ${rc}):\n${warnings}")
  endif()
endforeach()
if(MAN)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C MANWIDTH=80 MAN_KEEP_STDERR=1
      ${MAN} --warnings -l ${PAGE}
    OUTPUT_VARIABLE rendered ERROR_VARIABLE warnings RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT warnings STREQUAL "")
    string(APPEND errors "  man -l (exit ${rc}):\n${warnings}")
  elseif(NOT rendered MATCHES "NAME")
    string(APPEND errors "  man -l rendered no NAME section\n")
  endif()
endif()

if(errors)
  message(FATAL_ERROR "${PAGE}:\n${errors}")
endif()
