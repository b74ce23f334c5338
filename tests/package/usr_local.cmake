# Installs the build for /usr/local into a staging root (DESTDIR) and asks
# the linker, confined to that root (--sysroot), which file -ltermcap
# resolves to.  The root also holds a libtermcap.so in /usr/local/lib, as an
# install of the usual non-multiarch layout would have left it: ours, in
# /usr/local/lib/<multiarch>, must come first, as it does for the linker's
# own search path on a multiarch system.  Nothing outside the root is read.
#   cmake -DBUILD_DIR=... -DCONFIG=... -DWORK=... -DLIBDIR=lib/<multiarch>
#         -DINCLUDEDIR=include -DCC=... -DLD=... -P usr_local.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT LD)
  message(STATUS "SKIPPED: no ld")
  return()
endif()
file(REMOVE_RECURSE ${WORK})
set(stage ${WORK}/stage)
set(config_args "")
if(CONFIG)
  set(config_args --config ${CONFIG})
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${stage}
    ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix /usr/local ${config_args}
  OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install with DESTDIR failed:\n${log}")
endif()
if(NOT EXISTS ${stage}/usr/local/${LIBDIR}/libtermcap.so OR NOT EXISTS ${stage}/usr/local/${INCLUDEDIR}/termcap.h)
  message(FATAL_ERROR "no libtermcap.so in /usr/local/${LIBDIR} or termcap.h in /usr/local/${INCLUDEDIR}:\n${log}")
endif()

# A stand-in for another library of the same name in /usr/local/lib.
file(WRITE ${WORK}/other.c "int tgetent(char *b, const char *n) { (void)b; (void)n; return 7; }\n")
file(MAKE_DIRECTORY ${stage}/usr/local/lib)
execute_process(COMMAND ${CC} -shared -fPIC ${WORK}/other.c -o ${stage}/usr/local/lib/libtermcap.so
  RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "building the stand-in failed: ${err}")
endif()

execute_process(COMMAND ${LD} --sysroot=${stage} -shared -o ${WORK}/probe.so --trace -ltermcap
  OUTPUT_VARIABLE trace ERROR_VARIABLE trace RESULT_VARIABLE rc)
string(STRIP "${trace}" trace)
if(NOT rc EQUAL 0 OR NOT trace STREQUAL "${stage}/usr/local/${LIBDIR}/libtermcap.so")
  message(FATAL_ERROR "-ltermcap resolves to:\n${trace}\nwant ${stage}/usr/local/${LIBDIR}/libtermcap.so")
endif()
# ... which is ours: the link to the versioned library, whose SONAME a
# program records.
file(READ_SYMLINK ${stage}/usr/local/${LIBDIR}/libtermcap.so points_to)
if(NOT points_to MATCHES "^libtermcap\\.so\\.[0-9]+$")
  message(FATAL_ERROR "libtermcap.so -> ${points_to}")
endif()
