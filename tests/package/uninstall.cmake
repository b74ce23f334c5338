# Installs the build into a prefix that already holds files and folders of
# its own, runs the uninstall target, and expects the prefix exactly as it
# was: the same paths, the same contents.
#   cmake -DBUILD_DIR=... -DCONFIG=... -DWORK=... -P uninstall.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK})
set(prefix ${WORK}/prefix)
# What another package left there: a page beside ours, an empty folder where
# the library goes, and an empty bin.
file(WRITE ${prefix}/share/man/man1/other.1 ".TH OTHER 1\n")
file(MAKE_DIRECTORY ${prefix}/lib/keep ${prefix}/bin)

function(snapshot out)
  file(GLOB_RECURSE paths LIST_DIRECTORIES true RELATIVE ${prefix} ${prefix}/*)
  list(SORT paths)
  set(text "")
  foreach(p IN LISTS paths)
    if(IS_DIRECTORY ${prefix}/${p})
      string(APPEND text "${p}/\n")
    else()
      file(SHA256 ${prefix}/${p} sum)
      string(APPEND text "${p} ${sum}\n")
    endif()
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(config_args "")
if(CONFIG)
  set(config_args --config ${CONFIG})
endif()
snapshot(before)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} ${config_args}
  OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${log}")
endif()
snapshot(installed)
if(installed STREQUAL before OR NOT installed MATCHES "libtermcap")
  message(FATAL_ERROR "the install wrote nothing:\n${installed}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} ${config_args} --target uninstall
  OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the uninstall target failed:\n${log}")
endif()
snapshot(after)
if(NOT after STREQUAL before)
  message(FATAL_ERROR "after uninstall the prefix holds:\n${after}\nbefore the install it held:\n${before}\nuninstall said:\n${log}")
endif()
