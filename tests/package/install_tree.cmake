# Installs the build tree into a fresh PREFIX with `cmake --install` and
# checks that the installed tree holds what users and packagers rely on.
#   cmake -DBUILD_DIR=... -DPREFIX=... -DCONFIG=... -DSOURCE_DIR=...
#         -DLIBDIR=lib -DINCLUDEDIR=include -DBINDIR=bin -DDATADIR=share
#         -DMANDIR=share/man -DCMAKEDIR=... -DPKGCONFIGDIR=...
#         -DLIBRARY_KIND=SHARED_LIBRARY|STATIC_LIBRARY -DTOOL=ON|OFF
#         -DDATABASE_IN_MAN=<path as the page writes it> [-DMAN=man] -P install_tree.cmake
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
# Each function's name opens termcap(3), which names the installed database.
file(READ ${PREFIX}/${MANDIR}/man3/termcap.3 page)
string(FIND "${page}" "\n.I ${DATABASE_IN_MAN}\n" at)
if(at EQUAL -1)
  string(APPEND errors "  termcap.3 does not name the database ${DATABASE_IN_MAN}\n")
endif()
foreach(name tgetent tgetnum tgetflag tgetstr tgoto tputs)
  expect_file(${MANDIR}/man3/${name}.3)
  if(MAN AND EXISTS ${PREFIX}/${MANDIR}/man3/${name}.3)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C MANWIDTH=80 MAN_KEEP_STDERR=1
        ${MAN} -M ${PREFIX}/${MANDIR} 3 ${name}
      OUTPUT_VARIABLE rendered ERROR_VARIABLE warnings RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0 OR NOT rendered MATCHES "TERMCAP\\(3\\).*${name}")
      string(APPEND errors "  man 3 ${name} (exit ${rc}) opens no termcap(3): ${warnings}\n")
    endif()
  endif()
endforeach()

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
  # The install indexes the database where it lies, and tcap check finds
  # the index current (it warns about a stale or foreign one).
  if(TOOL)
    expect_file(${DATADIR}/termcap/termcap.dat.cdb)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH
        ${PREFIX}/${BINDIR}/tcap check ${PREFIX}/${DATADIR}/termcap/termcap.dat
      OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0 OR err MATCHES "index")
      string(APPEND errors "  tcap check of the installed database exits ${rc}: ${err}\n")
    endif()
  endif()
endif()

# The install writes the imported terminfo database under the prefix (no
# root needed), and the installed library finds a terminal that only it
# holds, with nothing set.
if(TOOL AND IMPORTED)
  expect_file(${IMPORTED})
  expect_file(${IMPORTED}.cdb)
  if(EXISTS /lib/terminfo/s/screen.xterm-256color OR EXISTS /usr/share/terminfo/s/screen.xterm-256color)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH --unset=TERMCAP
        --unset=TERMPATH HOME=/nonexistent ${PREFIX}/${BINDIR}/tcap -T screen.xterm-256color show
      OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0 OR NOT out MATCHES "\nfrom ${PREFIX}/${IMPORTED}:")
      string(APPEND errors "  screen.xterm-256color not from the installed ${IMPORTED} (${rc}): ${out}${err}\n")
    endif()
  endif()
endif()

if(errors)
  message(FATAL_ERROR "installed tree ${PREFIX}:\n${errors}")
endif()
