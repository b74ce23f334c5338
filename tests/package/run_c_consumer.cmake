# Builds tests/package/c/main.c against the installed tree the way a C user
# does, through pkg-config, and runs it on the consumer database.
#   cmake -DPKG_CONFIG=... -DCC=... -DPREFIX=... -DLIBDIR=lib -DPKGCONFIGDIR=...
#         -DSOURCE=main.c -DOUT=app -DDATABASE=... -DEXPECT=LIBRARY|static
#         -DVERSION=1.0.0 -DDL_LIBS=dl -P run_c_consumer.cmake
# Prints SKIPPED (a skip for ctest) when pkg-config is missing.
cmake_minimum_required(VERSION 3.25)
if(NOT PKG_CONFIG)
  message(STATUS "SKIPPED: pkg-config not found: C consumer not built")
  return()
endif()

set(pc ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${PREFIX}/${PKGCONFIGDIR} ${PKG_CONFIG})
foreach(query modversion cflags libs)
  execute_process(COMMAND ${pc} --${query} termcap
    OUTPUT_VARIABLE ${query} ERROR_VARIABLE err RESULT_VARIABLE rc
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "pkg-config --${query} termcap failed: ${err}")
  endif()
endforeach()
if(NOT modversion STREQUAL VERSION)
  message(FATAL_ERROR "pkg-config says version ${modversion}, want ${VERSION}")
endif()
message(STATUS "cflags: ${cflags}\nlibs: ${libs}")
separate_arguments(cflags UNIX_COMMAND "${cflags}")
separate_arguments(libs UNIX_COMMAND "${libs}")
set(dl "")
foreach(lib IN LISTS DL_LIBS)
  list(APPEND dl -l${lib})
endforeach()

execute_process(COMMAND ${CC} -std=c99 -Wall -Wextra -pedantic -Werror ${cflags}
    ${SOURCE} -o ${OUT} ${libs} ${dl}
  OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "compiling ${SOURCE} failed:\n${log}")
endif()

# The loader finds the installed library through the run path that
# termcap.pc gives for a prefix outside the loader's default path, with no
# LD_LIBRARY_PATH; the program itself checks which file it got.
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=TERMCAP --unset=HOME
    --unset=LD_LIBRARY_PATH TERMPATH=${DATABASE} ${OUT} ${EXPECT}
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
message(STATUS "${out}${err}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the C consumer failed (exit ${rc})")
endif()
