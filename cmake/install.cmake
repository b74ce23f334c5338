# Install rules and package files: the library, its header, the CMake
# package (termcap::termcap), termcap.pc, the manual pages, and, when they
# are part of the build, the tcap tool and the shipped database.
include(CMakePackageConfigHelpers)

# Before anything is written, a full install records the folders it is about
# to create (install_created_dirs.txt in the build folder), so that the
# uninstall target removes them again once they are empty and leaves alone
# the folders that were there before.  termcap_install_dirs.cmake, written at
# the end of this file, lists every destination.  No subdirectory has
# install rules of its own, so this runs first.
install(CODE "include([[${PROJECT_BINARY_DIR}/termcap_install_dirs.cmake]])")

# Where find_package() and pkg-config look under a prefix (tests/package
# checks these places).
set(termcap_cmakedir "${CMAKE_INSTALL_LIBDIR}/cmake/termcap")
set(termcap_pkgconfigdir "${CMAKE_INSTALL_LIBDIR}/pkgconfig")

# Runtime: what a program linked against the library needs (the versioned
# shared object).  Development: what building such a program needs.
# With TERMCAP_OWN_DEV_DIRS the header goes to include/termcap and the
# libtermcap.so link (or libtermcap.a) to <libdir>/termcap, where only
# pkg-config and the CMake package lead; the versioned library stays in
# <libdir>, where the loader finds it.
if(TERMCAP_OWN_DEV_DIRS)
  set(termcap_namelink NAMELINK_SKIP)
else()
  set(termcap_namelink NAMELINK_COMPONENT termcap_Development)
endif()
install(TARGETS termcap EXPORT termcap-targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    COMPONENT termcap_Runtime ${termcap_namelink}
  ARCHIVE DESTINATION ${TERMCAP_INSTALL_LINKDIR} COMPONENT termcap_Development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT termcap_Runtime
  PUBLIC_HEADER DESTINATION ${TERMCAP_INSTALL_INCLUDEDIR} COMPONENT termcap_Development)
get_target_property(termcap_kind termcap TYPE)
if(TERMCAP_OWN_DEV_DIRS AND termcap_kind STREQUAL "SHARED_LIBRARY")
  # <libdir>/termcap/libtermcap.so -> ../libtermcap.so.1
  set(termcap_namelink_file ${PROJECT_BINARY_DIR}/namelink/libtermcap.so)
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/namelink)
  file(CREATE_LINK ../libtermcap.so.${PROJECT_VERSION_MAJOR} ${termcap_namelink_file} SYMBOLIC)
  install(FILES ${termcap_namelink_file} DESTINATION ${TERMCAP_INSTALL_LINKDIR}
    COMPONENT termcap_Development)
endif()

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
termcap_pc_dir(termcap_pc_includedir "${TERMCAP_INSTALL_INCLUDEDIR}")
if(TERMCAP_OWN_DEV_DIRS)
  set(termcap_pc_linkdir "\${libdir}/termcap")
else()
  set(termcap_pc_linkdir "\${libdir}")
endif()
set(termcap_pc_rpath "")
configure_file(${PROJECT_SOURCE_DIR}/cmake/termcap.pc.in ${PROJECT_BINARY_DIR}/termcap.pc @ONLY)
# A shared library under a prefix outside the loader's default path
# (~/.local, /opt/termcap) gets a run path in Libs, so that a program built
# with pkg-config starts without LD_LIBRARY_PATH.  The prefix is known only
# when installing (cmake --install --prefix DIR), so the file is chosen then.
set(termcap_pc_rpath " -Wl,-rpath,\${libdir}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/termcap.pc.in ${PROJECT_BINARY_DIR}/termcap-rpath.pc
  @ONLY)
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
  # The folders of /etc/ld.so.conf count too (/usr/local/lib/<multiarch>).
  include([[${PROJECT_SOURCE_DIR}/cmake/loader_cache.cmake]])
  termcap_loader_conf_dirs(conf_dirs)
  list(APPEND loader_dirs \${conf_dirs})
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

# The installed pages (written to the build folder's <mandir>/man<section>,
# as installed, where `man -M build/share/man` and tests/package find them)
# are generated from man/<page>.in, or man/<page>, by configure_file:
# @TERMCAP_MAN_DATABASE@ is the system database as this build configures it
# (set at top level), @PROJECT_VERSION@ the version.
function(termcap_man_page page out)
  set(source ${PROJECT_SOURCE_DIR}/man/${page}.in)
  if(NOT EXISTS ${source})
    set(source ${PROJECT_SOURCE_DIR}/man/${page})
  endif()
  string(REGEX REPLACE ".*\\.([0-9])$" "\\1" section "${page}")
  set(generated ${termcap_build_mandir}/man${section}/${page})
  configure_file(${source} ${generated} @ONLY)
  set(${out} ${generated} PARENT_SCOPE)
endfunction()

termcap_man_page(termcap.3 termcap_man3)
# `man 3 tgetent` and the others open termcap(3).
set(termcap_man3_links "")
foreach(name tgetent tgetnum tgetflag tgetstr tgoto tputs)
  set(link ${termcap_build_mandir}/man3/${name}.3)
  file(CONFIGURE OUTPUT ${link} CONTENT ".so man3/termcap.3\n")
  list(APPEND termcap_man3_links ${link})
endforeach()
install(FILES ${termcap_man3} ${termcap_man3_links} DESTINATION ${CMAKE_INSTALL_MANDIR}/man3
  COMPONENT termcap_Development)

# --- Tool and database --------------------------------------------------------------

if(TARGET tcap)
  # tcap finds the library beside it ($ORIGIN/../lib), in the build tree and
  # installed alike: the build tree has the installed layout, so the one run
  # path is built in and the install leaves it as it is.  A build path that
  # the install rewrote instead would be padded by CMake with a trailing ':',
  # an empty entry, which the loader reads as the current folder.
  get_target_property(termcap_kind termcap TYPE)
  if(termcap_kind STREQUAL "SHARED_LIBRARY")
    file(RELATIVE_PATH termcap_bin_to_lib "${termcap_build_bindir}" "${termcap_build_libdir}")
    if(termcap_bin_to_lib STREQUAL "")
      set(termcap_bin_to_lib ".")
    endif()
    set_target_properties(tcap PROPERTIES BUILD_WITH_INSTALL_RPATH ON
      INSTALL_RPATH "$ORIGIN/${termcap_bin_to_lib}")
    # Installed, the path holds only where the library went to a folder of
    # the prefix that the loader does not search anyway.
    set(termcap_loader_dirs
      ${CMAKE_PLATFORM_IMPLICIT_LINK_DIRECTORIES} ${CMAKE_C_IMPLICIT_LINK_DIRECTORIES})
    if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}"
       OR "${CMAKE_INSTALL_FULL_LIBDIR}" IN_LIST termcap_loader_dirs)
      set(termcap_installed_tcap "${CMAKE_INSTALL_BINDIR}/tcap")
      if(NOT IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}")
        set(termcap_installed_tcap "\${CMAKE_INSTALL_PREFIX}/${termcap_installed_tcap}")
      endif()
      set(termcap_drop_tcap_rpath
        "file(RPATH_REMOVE FILE \"\$ENV{DESTDIR}${termcap_installed_tcap}\")")
    endif()
  endif()
  install(TARGETS tcap RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT termcap_Tools)
  if(termcap_drop_tcap_rpath)
    install(CODE "${termcap_drop_tcap_rpath}" COMPONENT termcap_Tools)
  endif()
  termcap_man_page(tcap.1 termcap_man1)
  install(FILES ${termcap_man1} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
    COMPONENT termcap_Tools)
endif()

# OPTIONAL: a tree without the shipped database still installs.
install(FILES ${PROJECT_SOURCE_DIR}/data/termcap.dat DESTINATION ${CMAKE_INSTALL_DATADIR}/termcap
  COMPONENT termcap_Data OPTIONAL)
# The installed database's index, made by the built tcap once the file is in
# place: the index records the file's device and inode, so only the file
# where it is installed can have one.  A staged install (DESTDIR) cannot:
# there the index is left to whoever puts the files in place (the tcap
# package does it in its postinst).  The index joins install_manifest.txt,
# so that the uninstall target removes it.  A cross build cannot run its
# tcap, and installs no index.
if(TARGET tcap AND EXISTS ${PROJECT_SOURCE_DIR}/data/termcap.dat AND NOT CMAKE_CROSSCOMPILING)
  install(CODE "
    set(database [[${CMAKE_INSTALL_DATADIR}/termcap/termcap.dat]])
    if(NOT IS_ABSOLUTE \"\${database}\")
      set(database \"\${CMAKE_INSTALL_PREFIX}/\${database}\")
    endif()
    if(\"\$ENV{DESTDIR}\" STREQUAL \"\")
      message(STATUS \"Indexing: \${database}.cdb\")
      execute_process(COMMAND [[$<TARGET_FILE:tcap>]] index \"\${database}\"
        RESULT_VARIABLE rc)
      if(rc EQUAL 0)
        list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${database}.cdb\")
      else()
        message(WARNING \"tcap index failed: lookups scan \${database}\")
      endif()
    else()
      message(STATUS \"Not indexed (a staged install): \$ENV{DESTDIR}\${database}\")
    endif()
    " COMPONENT termcap_Data)
endif()

# The imported terminfo database, written by the installed tcap where it
# finds it (beside the tree, or /var/lib/termcap for a /usr install), never
# under DESTDIR: it describes the machine it runs on.  The tcap package's
# postinst makes it instead.  It and its index join the manifest, so that
# the uninstall target removes them.
if(TARGET tcap AND TERMCAP_IMPORTED_INSTALLED AND NOT CMAKE_CROSSCOMPILING)
  install(CODE "
    set(TCAP [[${CMAKE_INSTALL_BINDIR}/tcap]])
    if(NOT IS_ABSOLUTE \"\${TCAP}\")
      set(TCAP \"\${CMAKE_INSTALL_PREFIX}/\${TCAP}\")
    endif()
    set(IMPORTED [[${TERMCAP_IMPORTED_INSTALLED}]])
    set(rel [[${termcap_imported_rel}]])
    if(rel)
      set(IMPORTED \"\${CMAKE_INSTALL_PREFIX}/\${rel}\")
    endif()
    if(\"\$ENV{DESTDIR}\" STREQUAL \"\")
      message(STATUS \"Importing: \${IMPORTED}\")
      include([[${PROJECT_SOURCE_DIR}/cmake/import_system.cmake]])
    else()
      message(STATUS \"Not imported (a staged install): \${IMPORTED}\")
    endif()
    " COMPONENT termcap_Tools)
endif()

# --- Licence ------------------------------------------------------------------------

# A component of its own: each Debian package carries the same text as
# /usr/share/doc/<package>/copyright instead.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR}
  COMPONENT termcap_Documentation)

# --- Bash completion ------------------------------------------------------------------

# The capability names come from the tool's own table, so the script needs
# nothing at run time but `tcap --help` (its commands) and `tcap list` (the
# terminal names).
if(TARGET tcap)
  file(STRINGS ${PROJECT_SOURCE_DIR}/tools/model/capabilities.tsv termcap_cap_rows REGEX "^[a-z]+\t")
  set(TCAP_TERMINFO_NAMES "")
  set(TCAP_TERMCAP_NAMES "")
  foreach(row IN LISTS termcap_cap_rows)
    string(REPLACE "\t" ";" fields "${row}")
    list(GET fields 2 terminfo_name)
    list(GET fields 3 termcap_code)
    string(APPEND TCAP_TERMINFO_NAMES " ${terminfo_name}")
    if(NOT termcap_code STREQUAL "-" AND NOT termcap_code STREQUAL "")
      string(APPEND TCAP_TERMCAP_NAMES " ${termcap_code}")
    endif()
  endforeach()
  string(STRIP "${TCAP_TERMINFO_NAMES}" TCAP_TERMINFO_NAMES)
  string(STRIP "${TCAP_TERMCAP_NAMES}" TCAP_TERMCAP_NAMES)
  configure_file(${PROJECT_SOURCE_DIR}/completion/tcap.bash.in ${termcap_build_completion} @ONLY)
  install(FILES ${termcap_build_completion}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT termcap_Tools)
endif()

# --- The loader's cache ---------------------------------------------------------------

# An install as root straight into a folder that /etc/ld.so.conf names (such
# as /usr/local/lib/<multiarch>) refreshes the loader's cache, without which
# programs do not find libtermcap.so.1 there.  Staged installs (DESTDIR),
# other prefixes and other users leave the machine alone.
if(termcap_kind STREQUAL "SHARED_LIBRARY")
  install(CODE "
    include([[${PROJECT_SOURCE_DIR}/cmake/loader_cache.cmake]])
    set(libdir [[${CMAKE_INSTALL_LIBDIR}]])
    if(NOT IS_ABSOLUTE \"\${libdir}\")
      set(libdir \"\${CMAKE_INSTALL_PREFIX}/\${libdir}\")
    endif()
    termcap_refresh_loader_cache(\"\$ENV{DESTDIR}\${libdir}\")
    ")
endif()

# --- Uninstall ------------------------------------------------------------------------

# The destinations of the rules above, for the record of created folders.
set(termcap_install_dirs
  ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_LIBDIR} ${TERMCAP_INSTALL_LINKDIR}
  ${termcap_cmakedir} ${termcap_pkgconfigdir} ${TERMCAP_INSTALL_INCLUDEDIR}
  ${CMAKE_INSTALL_DATADIR}/termcap ${CMAKE_INSTALL_MANDIR}/man1 ${CMAKE_INSTALL_MANDIR}/man3
  ${CMAKE_INSTALL_DOCDIR} ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
if(TARGET tcap AND TERMCAP_IMPORTED_INSTALLED)
  if(termcap_imported_rel)
    get_filename_component(termcap_imported_dir "${termcap_imported_rel}" DIRECTORY)
  else()
    get_filename_component(termcap_imported_dir "${TERMCAP_IMPORTED_INSTALLED}" DIRECTORY)
  endif()
  list(APPEND termcap_install_dirs ${termcap_imported_dir})
endif()
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/termcap_install_dirs.cmake CONTENT [[
set(termcap_install_dirs [==[@termcap_install_dirs@]==])
set(termcap_created_record [==[@PROJECT_BINARY_DIR@/install_created_dirs.txt]==])
include([==[@PROJECT_SOURCE_DIR@/cmake/record_created_dirs.cmake]==])
]] @ONLY)

# `cmake --build build --target uninstall` removes what the last full install
# from this build folder wrote (install_manifest.txt), then the folders it
# created, once empty.
if(NOT TARGET uninstall)
  add_custom_target(uninstall
    COMMAND ${CMAKE_COMMAND} -DMANIFEST=${PROJECT_BINARY_DIR}/install_manifest.txt
      -DRECORD=${PROJECT_BINARY_DIR}/install_created_dirs.txt
      -P ${PROJECT_SOURCE_DIR}/cmake/uninstall.cmake
    COMMENT "Removing the files of the last install"
    VERBATIM)
endif()
