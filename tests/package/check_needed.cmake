# Fails unless the shared library's SONAME is libtermcap.so.1, libc is the
# only library it needs, and it carries no search path of its own (RPATH,
# RUNPATH) and no text relocations.
#   cmake -DREADELF=... -DLIBRARY=... -P check_needed.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${READELF} --dynamic --wide ${LIBRARY}
  OUTPUT_VARIABLE dynamic RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "readelf failed on ${LIBRARY}")
endif()

set(errors "")
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]*\\]" needed "${dynamic}")
set(libc_seen FALSE)
foreach(entry IN LISTS needed)
  string(REGEX REPLACE ".*\\[(.*)\\]" "\\1" lib "${entry}")
  if(lib MATCHES "^libc\\.so\\.[0-9]+$")
    set(libc_seen TRUE)
  else()
    string(APPEND errors "  NEEDED ${lib}: only libc is allowed\n")
  endif()
endforeach()
if(NOT libc_seen)
  string(APPEND errors "  libc is not NEEDED: is the library linked at all?\n")
endif()
if(NOT dynamic MATCHES "\\(SONAME\\)[^\n]*\\[libtermcap\\.so\\.1\\]")
  string(APPEND errors "  SONAME is not libtermcap.so.1\n")
endif()
if(dynamic MATCHES "\\((RPATH|RUNPATH|TEXTREL)\\)")
  string(APPEND errors "  unexpected ${CMAKE_MATCH_1} entry\n")
endif()

if(errors)
  message(FATAL_ERROR "dynamic section of ${LIBRARY}:\n${errors}")
endif()
message(STATUS "NEEDED: ${needed}")
