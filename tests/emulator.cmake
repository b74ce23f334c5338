# Programs that the tests start by path, as the host can start them.  In a
# cross build run through an emulator (CMAKE_CROSSCOMPILING_EMULATOR, e.g.
# qemu-user), CMake puts the emulator before a test command that names a
# target, but a script or a test program that starts another program
# execs the path itself, which the host kernel runs only with binfmt_misc.
# For those, termcap_runnable(<target> <var>) sets <var> to a small shell
# script that runs the target through the emulator; without an emulator, to
# the target's file.
function(termcap_runnable target var)
  if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    set(${var} "$<TARGET_FILE:${target}>" PARENT_SCOPE)
    return()
  endif()
  set(command "")
  foreach(word IN LISTS CMAKE_CROSSCOMPILING_EMULATOR ITEMS "$<TARGET_FILE:${target}>")
    string(APPEND command "'${word}' ")
  endforeach()
  set(script "${PROJECT_BINARY_DIR}/emulated/${target}")
  set(${var} "${script}" PARENT_SCOPE)
  get_property(done GLOBAL PROPERTY termcap_runnable_${target})
  if(done)
    return()
  endif()
  set_property(GLOBAL PROPERTY termcap_runnable_${target} ON)
  file(GENERATE OUTPUT "${script}" CONTENT "#!/bin/sh\nexec ${command}\"$@\"\n"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                     WORLD_READ WORLD_EXECUTE)
endfunction()
