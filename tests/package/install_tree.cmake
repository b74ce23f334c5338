# Installs the build tree into a fresh PREFIX with `cmake --install` and
# checks that the installed tree holds what users and packagers rely on.
#   cmake -DBUILD_DIR=... -DPREFIX=... -DCONFIG=... -DSOURCE_DIR=...
#         -DLIBDIR=lib -DINCLUDEDIR=include -DBINDIR=bin -DDATADIR=share
#         -DMANDIR=share/man -DCMAKEDIR=... -DPKGCONFIGDIR=...
#         -DLIBRARY_KIND=SHARED_LIBRARY|STATIC_LIBRARY -DTOOL=ON|OFF -P install_tree.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${PREFIX})
set(config_args "")
if(CONFIG)
  set(config_args --config ${CONFIG})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX} ${config_args}
  OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${log}")
endif()

set(errors "")
macro(expect_file path)
  if(NOT EXISTS ${PREFIX}/${path} OR IS_DIRECTORY ${PREFIX}/${path})
    string(APPEND errors "  missing: ${path}\n")
  endif()
endmacro()
macro(expect_link path target)
  if(NOT IS_SYMLINK ${PREFIX}/${path})
    string(APPEND errors "  not a symbolic link: ${path}\n")
  else()
    file(READ_SYMLINK ${PREFIX}/${path} points_to)
    if(NOT points_to STREQUAL "${target}")
      string(APPEND errors "  ${path} -> ${points_to}, want ${target}\n")
    endif()
  endif()
endmacro()

expect_file(${INCLUDEDIR}/termcap.h)
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files
  ${SOURCE_DIR}/include/termcap.h ${PREFIX}/${INCLUDEDIR}/termcap.h RESULT_VARIABLE differs)
if(differs)
  string(APPEND errors "  the installed termcap.h differs from include/termcap.h\n")
endif()

if(LIBRARY_KIND STREQUAL "SHARED_LIBRARY")
  expect_file(${LIBDIR}/libtermcap.so.${VERSION})
  expect_link(${LIBDIR}/libtermcap.so.${VERSION_MAJOR} libtermcap.so.${VERSION})
  expect_link(${LIBDIR}/libtermcap.so libtermcap.so.${VERSION_MAJOR})
else()
  expect_file(${LIBDIR}/libtermcap.a)
endif()

expect_file(${PKGCONFIGDIR}/termcap.pc)
foreach(f termcap-config.cmake termcap-config-version.cmake termcap-targets.cmake)
  expect_file(${CMAKEDIR}/${f})
endforeach()
expect_file(${MANDIR}/man3/termcap.3)

if(TOOL)
  expect_file(${BINDIR}/tcap)
  expect_file(${MANDIR}/man1/tcap.1)
  # The installed tool must start without help from LD_LIBRARY_PATH.
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH
      ${PREFIX}/${BINDIR}/tcap --version
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    string(APPEND errors "  installed tcap --version exits ${rc}: ${err}\n")
  endif()
endif()
if(EXISTS ${SOURCE_DIR}/data/termcap.dat)
  expect_file(${DATADIR}/termcap/termcap.dat)
endif()

if(errors)
  message(FATAL_ERROR "installed tree ${PREFIX}:\n${errors}")
endif()
