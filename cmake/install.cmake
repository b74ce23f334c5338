# Install rules and package files: the library, its header, the CMake
# package (termcap::termcap), termcap.pc, the manual pages, and, when they
# are part of the build, the tcap tool and the shipped database.
include(CMakePackageConfigHelpers)

# Where find_package() and pkg-config look under a prefix (tests/package
# checks these places).
set(termcap_cmakedir "${CMAKE_INSTALL_LIBDIR}/cmake/termcap")
set(termcap_pkgconfigdir "${CMAKE_INSTALL_LIBDIR}/pkgconfig")

# Runtime: what a program linked against the library needs (the versioned
# shared object).  Development: what building such a program needs.
install(TARGETS termcap EXPORT termcap-targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    COMPONENT termcap_Runtime NAMELINK_COMPONENT termcap_Development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT termcap_Development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT termcap_Runtime
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT termcap_Development)

# --- CMake package -------------------------------------------------------------

install(EXPORT termcap-targets NAMESPACE termcap::
  DESTINATION ${termcap_cmakedir} COMPONENT termcap_Development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/termcap-config.cmake.in
  ${PROJECT_BINARY_DIR}/termcap-config.cmake
  INSTALL_DESTINATION ${termcap_cmakedir})
# The version file follows the SONAME: a new major version is a new ABI.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/termcap-config-version.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
    ${PROJECT_BINARY_DIR}/termcap-config.cmake
    ${PROJECT_BINARY_DIR}/termcap-config-version.cmake
  DESTINATION ${termcap_cmakedir} COMPONENT termcap_Development)

# --- pkg-config -----------------------------------------------------------------

# The prefix is found from the file's own place (${pcfiledir}), so that a tree
# installed with `cmake --install --prefix DIR` or moved as a whole still
# answers with its own paths.  Absolute install folders are taken as given.
function(termcap_pc_dir out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "\${prefix}/${dir}" PARENT_SCOPE)
  endif()
endfunction()
if(IS_ABSOLUTE "${termcap_pkgconfigdir}")
  set(termcap_pc_prefix "${CMAKE_INSTALL_PREFIX}")
else()
  string(REGEX REPLACE "[^/]+" ".." termcap_pc_up "${termcap_pkgconfigdir}")
  set(termcap_pc_prefix "\${pcfiledir}/${termcap_pc_up}")
endif()
termcap_pc_dir(termcap_pc_libdir "${CMAKE_INSTALL_LIBDIR}")
termcap_pc_dir(termcap_pc_includedir "${CMAKE_INSTALL_INCLUDEDIR}")
set(termcap_pc_rpath "")
configure_file(${PROJECT_SOURCE_DIR}/cmake/termcap.pc.in ${PROJECT_BINARY_DIR}/termcap.pc @ONLY)
# A shared library under a prefix outside the loader's default path
# (~/.local, /opt/termcap) gets a run path in Libs, so that a program built
# with pkg-config starts without LD_LIBRARY_PATH.  The prefix is known only
# when installing (cmake --install --prefix DIR), so the file is chosen then.
set(termcap_pc_rpath " -Wl,-rpath,\${libdir}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/termcap.pc.in ${PROJECT_BINARY_DIR}/termcap-rpath.pc
  @ONLY)
get_target_property(termcap_kind termcap TYPE)
set(termcap_loader_dirs
  ${CMAKE_PLATFORM_IMPLICIT_LINK_DIRECTORIES} ${CMAKE_C_IMPLICIT_LINK_DIRECTORIES}
  ${CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES})
install(CODE "
  set(loader_dirs [[${termcap_loader_dirs}]])
  set(kind [[${termcap_kind}]])
  set(libdir [[${CMAKE_INSTALL_LIBDIR}]])
  if(NOT IS_ABSOLUTE \"\${libdir}\")
    set(libdir \"\${CMAKE_INSTALL_PREFIX}/\${libdir}\")
  endif()
  get_filename_component(libdir \"\${libdir}\" ABSOLUTE)
  set(pc termcap.pc)
  list(FIND loader_dirs \"\${libdir}\" default)
  if(kind STREQUAL SHARED_LIBRARY AND default EQUAL -1)
    set(pc termcap-rpath.pc)
  endif()
  set(pcdir [[${termcap_pkgconfigdir}]])
  if(NOT IS_ABSOLUTE \"\${pcdir}\")
    set(pcdir \"\${CMAKE_INSTALL_PREFIX}/\${pcdir}\")
  endif()
  file(INSTALL DESTINATION \"\${pcdir}\" TYPE FILE RENAME termcap.pc
    FILES \"${PROJECT_BINARY_DIR}/\${pc}\")
  " COMPONENT termcap_Development)

# --- Manual pages -----------------------------------------------------------------

# The installed pages (written to the build folder's man/, which
# tests/package checks) are generated from man/<page>.in, or man/<page>, by
# configure_file: @TERMCAP_MAN_DATABASE@ is the system database as this build
# configures it (set at top level), @PROJECT_VERSION@ the version.
function(termcap_man_page page out)
  set(source ${PROJECT_SOURCE_DIR}/man/${page}.in)
  if(NOT EXISTS ${source})
    set(source ${PROJECT_SOURCE_DIR}/man/${page})
  endif()
  set(generated ${PROJECT_BINARY_DIR}/man/${page})
  configure_file(${source} ${generated} @ONLY)
  set(${out} ${generated} PARENT_SCOPE)
endfunction()

termcap_man_page(termcap.3 termcap_man3)
# `man 3 tgetent` and the others open termcap(3).
set(termcap_man3_links "")
foreach(name tgetent tgetnum tgetflag tgetstr tgoto tputs)
  set(link ${PROJECT_BINARY_DIR}/man/${name}.3)
  file(CONFIGURE OUTPUT ${link} CONTENT ".so man3/termcap.3\n")
  list(APPEND termcap_man3_links ${link})
endforeach()
install(FILES ${termcap_man3} ${termcap_man3_links} DESTINATION ${CMAKE_INSTALL_MANDIR}/man3
  COMPONENT termcap_Development)

# --- Tool and database --------------------------------------------------------------

if(TARGET tcap)
  # An installed tcap finds the library beside it ($ORIGIN/../lib) unless the
  # library went to a folder the loader searches anyway.
  get_target_property(termcap_kind termcap TYPE)
  if(termcap_kind STREQUAL "SHARED_LIBRARY" AND NOT IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}"
     AND NOT IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}")
    set(termcap_loader_dirs
      ${CMAKE_PLATFORM_IMPLICIT_LINK_DIRECTORIES} ${CMAKE_C_IMPLICIT_LINK_DIRECTORIES})
    if(NOT "${CMAKE_INSTALL_FULL_LIBDIR}" IN_LIST termcap_loader_dirs)
      string(REGEX REPLACE "[^/]+" ".." termcap_bin_up "${CMAKE_INSTALL_BINDIR}")
      set_property(TARGET tcap APPEND PROPERTY
        INSTALL_RPATH "$ORIGIN/${termcap_bin_up}/${CMAKE_INSTALL_LIBDIR}")
    endif()
  endif()
  install(TARGETS tcap RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT termcap_Tools)
  termcap_man_page(tcap.1 termcap_man1)
  install(FILES ${termcap_man1} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
    COMPONENT termcap_Tools)
endif()

# OPTIONAL: a tree without the shipped database still installs.
install(FILES ${PROJECT_SOURCE_DIR}/data/termcap.dat DESTINATION ${CMAKE_INSTALL_DATADIR}/termcap
  COMPONENT termcap_Data OPTIONAL)
