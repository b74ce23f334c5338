# Debian packages with CPack: `cpack -G DEB` in a build folder configured
# with -DCMAKE_INSTALL_PREFIX=/usr (README, For packagers).
#   libtermcap1     the shared library and the shipped database
#   libtermcap-dev  termcap.h, the libtermcap.so link, termcap.pc, the CMake
#                   package, termcap(3)
#   tcap            the tool, tcap(1), its bash completion
# Under /usr the header and the link go to /usr/include/termcap and
# /usr/lib/<multiarch>/termcap (TERMCAP_OWN_DEV_DIRS), beside the
# /usr/include/termcap.h and /usr/lib/<multiarch>/libtermcap.so of
# libncurses-dev.  packaging/deb_tree.cmake adds what Debian asks of each
# package's tree (compressed manual pages, copyright, changelog).
set(TERMCAP_PACKAGE_MAINTAINER "termcap project authors <termcap@example.org>" CACHE STRING
    "Maintainer field of the Debian packages")

set(CPACK_PACKAGE_NAME termcap)
set(CPACK_PACKAGE_VENDOR "the termcap project authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# Each package's description below starts with its own synopsis; CPack puts
# the summary in front of them unless it is CPack's default one.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_NAME} built using CMake")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_CONTACT "${TERMCAP_PACKAGE_MAINTAINER}")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/cpack_config.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/deb_tree.cmake)
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX packages)

configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in
  ${PROJECT_BINARY_DIR}/packaging/changelog @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/symbols.in
  ${PROJECT_BINARY_DIR}/packaging/symbols @ONLY)
# The packages' termcap.pc names plain paths under the packaging prefix, as
# Debian's own do: a package is never moved, and flags found from the file's
# place (lib/<multiarch>/pkgconfig/../../../include) would end up in every
# client's flags and run paths.  Other installs keep the relocatable file
# (install.cmake).
set(termcap_pc_prefix "${CMAKE_INSTALL_PREFIX}")
termcap_pc_dir(termcap_pc_libdir "${CMAKE_INSTALL_LIBDIR}")
termcap_pc_dir(termcap_pc_includedir "${TERMCAP_INSTALL_INCLUDEDIR}")
set(termcap_pc_rpath "")
get_target_property(termcap_kind termcap TYPE)
if(termcap_kind STREQUAL "SHARED_LIBRARY"
   AND NOT "${CMAKE_INSTALL_FULL_LIBDIR}" IN_LIST CMAKE_C_IMPLICIT_LINK_DIRECTORIES)
  set(termcap_pc_rpath " -Wl,-rpath,\${libdir}")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/termcap.pc.in
  ${PROJECT_BINARY_DIR}/packaging/termcap.pc @ONLY)

# Read by deb_tree.cmake.
set(CPACK_TERMCAP_COPYRIGHT ${PROJECT_SOURCE_DIR}/packaging/copyright)
set(CPACK_TERMCAP_CHANGELOG ${PROJECT_BINARY_DIR}/packaging/changelog)
set(CPACK_TERMCAP_PC ${PROJECT_BINARY_DIR}/packaging/termcap.pc)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
set(CPACK_COMPONENTS_ALL termcap_Runtime termcap_Data termcap_Development)
if(TARGET tcap)
  list(APPEND CPACK_COMPONENTS_ALL termcap_Tools)
endif()
set(CPACK_COMPONENT_TERMCAP_RUNTIME_GROUP lib)
set(CPACK_COMPONENT_TERMCAP_DATA_GROUP lib)
set(CPACK_COMPONENT_TERMCAP_DEVELOPMENT_GROUP dev)
set(CPACK_COMPONENT_TERMCAP_TOOLS_GROUP tools)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TERMCAP_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# tcap's libtermcap.so.1, from the build folder; its own package is named in
# the tool's Depends below.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${termcap_build_libdir})
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(termcap_soname_package libtermcap${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_LIB_PACKAGE_NAME ${termcap_soname_package})
set(CPACK_DEBIAN_LIB_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# The symbols file, and the ldconfig trigger in place of the ldconfig calls
# that CPack would write into postinst and postrm.
set(CPACK_DEBIAN_LIB_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/packaging/symbols
  ${PROJECT_SOURCE_DIR}/packaging/triggers ${PROJECT_SOURCE_DIR}/packaging/postinst
  ${PROJECT_SOURCE_DIR}/packaging/postrm)
set(CPACK_DEBIAN_LIB_DESCRIPTION "terminal capability library
A small C library that lets programs drive character terminals without
knowing their control sequences: given a terminal's name it finds the
terminal's description in plain-text database files, answers capability
queries, builds cursor-motion strings and sends strings with their padding.

This package holds the shared library and its terminal database.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libtermcap-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${termcap_soname_package} (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DEV_DESCRIPTION "terminal capability library (development files)
A small C library that lets programs drive character terminals without
knowing their control sequences.

This package holds the header, under /usr/include/termcap so that it sits
beside the termcap.h of libncurses-dev, the link for the linker, under
/usr/lib/<multiarch>/termcap, the pkg-config file (termcap.pc), the CMake
package (find_package(termcap), target termcap::termcap) and termcap(3).
Build with `pkg-config --cflags --libs termcap` or the CMake package.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME tcap)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "${termcap_soname_package} (= ${PROJECT_VERSION})")
# The tool indexes the shipped database where it is installed (postinst),
# again whenever a package changes the database's folder (triggers), and
# removes the index with itself (postrm).
set(termcap_database "${TERMCAP_DATABASE_INSTALLED}")
get_filename_component(termcap_database_dir "${termcap_database}" DIRECTORY)
# ... and imports the compiled terminfo entries (empty: the build has no
# imported database).
set(termcap_imported "${TERMCAP_IMPORTED_INSTALLED}")
foreach(script triggers postinst postrm)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/tcap/${script}.in
    ${PROJECT_BINARY_DIR}/packaging/tcap/${script} @ONLY)
endforeach()
set(CPACK_DEBIAN_TOOLS_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/packaging/tcap/triggers
  ${PROJECT_BINARY_DIR}/packaging/tcap/postinst ${PROJECT_BINARY_DIR}/packaging/tcap/postrm)
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "terminal capabilities from the shell
tcap sends, prints or tests a capability of a terminal through the termcap
library, shows an entry as the library reads it, lists and checks database
files, converts compiled terminfo entries and probes a terminal's answers.
Bash completion included.")

include(CPack)
