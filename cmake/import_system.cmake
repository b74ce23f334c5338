# Runs `TCAP import --system`, which writes the imported terminfo database
# (and its index) where that tcap finds it; a failure warns and goes on: the
# library then searches the system database alone.
#   cmake -DTCAP=<tcap> [-DMANIFEST_OF=<file>] -P import_system.cmake
# Also included by an install, with TCAP and IMPORTED (the file) set, to add
# the file and its index to the install's manifest.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND "${TCAP}" import --system RESULT_VARIABLE termcap_import_rc
  ERROR_VARIABLE termcap_import_err)
if(NOT termcap_import_rc EQUAL 0)
  message(WARNING "tcap import --system failed (${termcap_import_rc}): ${termcap_import_err}"
    "Only the system database is searched; run it again once the terminfo folders are there.")
elseif(termcap_import_err)
  # The entries passed over, with why: said, not a failure.
  string(REGEX MATCHALL "\n" termcap_lines "${termcap_import_err}")
  list(LENGTH termcap_lines termcap_count)
  message(STATUS "tcap import --system passed over ${termcap_count} entries (tcap import --system names them)")
endif()
if(DEFINED IMPORTED AND termcap_import_rc EQUAL 0)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${IMPORTED}" "${IMPORTED}.cdb")
endif()
