# Installs the build into a fresh prefix other than the configured one, and
# runs the installed tcap and a pkg-config consumer from it with no
# environment at all; then moves the whole tree and runs both again.  Each
# must find the tree's own library and database.
#   cmake -DBUILD_DIR=... -DCONFIG=... -DWORK=... -DPKG_CONFIG=... -DCC=...
#         -DLIBDIR=lib -DBINDIR=bin -DPKGCONFIGDIR=... -DDATABASE=share/termcap/termcap.dat
#         -DSOURCE=relocated/main.c -DLIBRARY=libtermcap.so.1 -DTOOL=ON|OFF
#         -P relocated.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT PKG_CONFIG)
  message(STATUS "SKIPPED: pkg-config not found")
  return()
endif()
file(REMOVE_RECURSE ${WORK})
set(tree ${WORK}/tree)
set(config_args "")
if(CONFIG)
  set(config_args --config ${CONFIG})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${tree} ${config_args}
  OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${log}")
endif()
# An entry that only this tree's database holds.
file(APPEND ${tree}/${DATABASE} "relocation-check|only in the tree under test:am:\n")

# The consumer, in the tree's bin folder, finding the library through a run
# path relative to itself (so that it moves with the tree).
set(pc ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${tree}/${PKGCONFIGDIR} ${PKG_CONFIG})
foreach(query cflags libs)
  execute_process(COMMAND ${pc} --${query} termcap OUTPUT_VARIABLE ${query}
    ERROR_VARIABLE err RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "pkg-config --${query} termcap failed: ${err}")
  endif()
  separate_arguments(${query} UNIX_COMMAND "${${query}}")
endforeach()
file(RELATIVE_PATH bin_to_lib ${tree}/${BINDIR} ${tree}/${LIBDIR})
execute_process(COMMAND ${CC} -std=c99 -Wall -Wextra -pedantic -Werror ${cflags}
    ${SOURCE} -o ${tree}/${BINDIR}/relocated ${libs} "-Wl,-rpath,\$ORIGIN/${bin_to_lib}"
  OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "compiling ${SOURCE} failed:\n${log}")
endif()

set(errors "")
string(ASCII 27 esc)
function(run_in root where)
  execute_process(COMMAND env -i ${root}/${BINDIR}/relocated ${root}/${LIBDIR}/${LIBRARY}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT out STREQUAL "${esc}[6;11H")
    string(APPEND errors "  ${where}: the consumer exits ${rc}: '${out}' ${err}\n")
  endif()
  if(TOOL)
    # Row 5, column 10, in the order of tput.
    execute_process(COMMAND env -i ${root}/${BINDIR}/tcap -T vt100 cm 5 10
      OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0 OR NOT out MATCHES "^${esc}\\[6;11H\n?$")
      string(APPEND errors "  ${where}: tcap -T vt100 cm 5 10 exits ${rc}: '${out}' ${err}\n")
    endif()
  endif()
  set(errors "${errors}" PARENT_SCOPE)
endfunction()

run_in(${tree} "installed under ${tree}")
set(moved ${WORK}/moved/elsewhere)
file(MAKE_DIRECTORY ${WORK}/moved)
file(RENAME ${tree} ${moved})
run_in(${moved} "moved to ${moved}")

if(errors)
  message(FATAL_ERROR "relocated tree:\n${errors}")
endif()
message(STATUS "installed and moved trees find their own library and database")
