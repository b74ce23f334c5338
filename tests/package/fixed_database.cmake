# A build configured with TERMCAP_SYSTEM_DATABASE and nothing else keeps the
# two-name default list: the per-user file, then that database; no imported
# file.  The library is built in a folder of its own, loaded by PROBE (a
# program that dlopens it and prints "secure|result|entry"), and its opens
# are traced: for a name found nowhere, exactly those two files are asked
# for (opened or looked at).  Where the long-HOME rule drops the per-user file also follows from
# the two names alone.
#   cmake -DSOURCE_DIR=... -DWORK=... -DPROBE=... -DSTRACE=... -DCC=... -DCXX=...
#         [-DLAUNCHER=...] -P fixed_database.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT STRACE)
  message("SKIPPED: no strace to see which files the library opens")
  return()
endif()
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/home")
set(system "${WORK}/system.dat")
file(WRITE "${system}" "vt100:am:\n")
file(WRITE "${WORK}/home/.termcap" "mine:hs:\n")
set(launch "")
if(LAUNCHER)
  set(launch -DCMAKE_C_COMPILER_LAUNCHER=${LAUNCHER} -DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${WORK}/build"
    -DCMAKE_C_COMPILER=${CC} -DCMAKE_CXX_COMPILER=${CXX} ${launch}
    -DTERMCAP_SYSTEM_DATABASE=${system} -DTERMCAP_TESTS=OFF -DTERMCAP_TOOLS=OFF
    -DTERMCAP_BENCHMARKS=OFF -DTERMCAP_EXAMPLES=OFF
  RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "configuring the fixed-path build failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build "${WORK}/build" --target termcap
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "building the fixed-path library failed:\n${out}")
endif()
file(GLOB_RECURSE library "${WORK}/build/*/libtermcap.so.1")
if(NOT library)
  message(FATAL_ERROR "no libtermcap.so.1 in ${WORK}/build")
endif()

# Looks `name` up with HOME `home`; sets `result` to the probe's output and
# `files` to the database files it asked for, in order (an index's opening
# counted as its file's).
function(look_up name home)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=TERMCAP --unset=TERMPATH HOME=${home}
      ${STRACE} -f -qq -e trace=%file -o "${WORK}/trace" ${PROBE} ${library} ${name}
    OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the probe failed (${rc}): ${out}")
  endif()
  file(STRINGS "${WORK}/trace" lines)
  set(opened "")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "\"([^\"]*)\"")
      continue()
    endif()
    set(path "${CMAKE_MATCH_1}")
    if(path MATCHES "\\.so(\\.[0-9]+)*$" OR path STREQUAL PROBE)
      continue()
    endif()
    string(FIND "${path}" "${WORK}/" under)
    if(under EQUAL 0 OR path MATCHES "termcap|terminfo")
      string(REGEX REPLACE "\\.cdb$" "" path "${path}")
      list(APPEND opened "${path}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES opened)
  set(result "${out}" PARENT_SCOPE)
  set(files "${opened}" PARENT_SCOPE)
endfunction()

set(failed "")
look_up(nowhere "${WORK}/home")
if(NOT files STREQUAL "${WORK}/home/.termcap;${system}")
  string(APPEND failed "a name found nowhere asked for: ${files}\n  (expected ${WORK}/home/.termcap;${system})\n")
endif()
# The per-user file and the database fit the 511 characters of the list
# together up to a HOME of 511 - (name + 1) - 9 characters.
string(LENGTH "${system}" system_len)
math(EXPR fits "511 - ${system_len} - 1 - 9")
foreach(len ${fits} 0)
  if(len EQUAL 0)
    math(EXPR len "${fits} + 1")
    set(expect "0|0|")
  else()
    set(expect "0|1|")
  endif()
  set(home "${WORK}/h")
  string(LENGTH "${home}" have)
  while(have LESS len)
    math(EXPR part "${len} - ${have} - 1")
    if(part GREATER 200)
      set(part 200)
    endif()
    if(part LESS 1)
      set(part 1)
    endif()
    string(REPEAT "h" ${part} segment)
    string(APPEND home "/${segment}")
    string(LENGTH "${home}" have)
  endwhile()
  file(MAKE_DIRECTORY "${home}")
  file(WRITE "${home}/.termcap" "mine:hs:\n")
  look_up(mine "${home}")
  string(SUBSTRING "${result}" 0 4 head)
  if(NOT head STREQUAL expect)
    string(APPEND failed "HOME of ${len} characters: ${result} (expected ${expect}...)\n")
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "${failed}")
endif()
message(STATUS "two names: ${WORK}/home/.termcap, ${system}")
