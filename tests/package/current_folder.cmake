# Runs each program from a folder that holds, under the name of every library
# the program needs, a shared object whose constructor cries out and exits.
# The program must not notice: the loader may find none of it in the current
# folder.
#   cmake -DCC=... -DREADELF=... -DWORK=... -DPROGRAMS=<file>|<file>... -P current_folder.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/planted.c [[
#include <unistd.h>
__attribute__((constructor)) static void planted(void) {
  static const char said[] = "a library from the current folder ran\n";
  (void)!write(2, said, sizeof said - 1);
  _exit(99);
}
]])
execute_process(COMMAND ${CC} -shared -fPIC -o ${WORK}/planted.so ${WORK}/planted.c
  OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "compiling the planted library failed:\n${log}")
endif()

string(REPLACE "|" ";" PROGRAMS "${PROGRAMS}")
set(errors "")
foreach(program IN LISTS PROGRAMS)
  execute_process(COMMAND ${READELF} --dynamic --wide ${program}
    OUTPUT_VARIABLE dynamic RESULT_VARIABLE rc)
  string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]*\\]" needed "${dynamic}")
  if(NOT rc EQUAL 0 OR NOT needed)
    string(APPEND errors "  ${program}: no NEEDED entries read\n")
    continue()
  endif()
  set(folder ${WORK}/cwd)
  file(REMOVE_RECURSE ${folder})
  file(MAKE_DIRECTORY ${folder})
  foreach(entry IN LISTS needed)
    string(REGEX REPLACE ".*\\[(.*)\\]" "\\1" name "${entry}")
    file(COPY_FILE ${WORK}/planted.so ${folder}/${name})
  endforeach()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH --unset=LD_PRELOAD
      ${program} --version
    WORKING_DIRECTORY ${folder}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
    string(APPEND errors "  ${program} --version, run in a folder holding libraries of its "
      "NEEDED names, exits ${rc}:\n${err}\n")
  endif()
endforeach()

if(errors)
  message(FATAL_ERROR "${errors}")
endif()
