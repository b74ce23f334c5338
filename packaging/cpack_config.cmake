# Read by cpack before it builds anything (CPACK_PROJECT_CONFIG_FILE).
# Debian packages install under /usr; a build configured for another prefix
# would put them where no package may go.
if(CPACK_GENERATOR STREQUAL "DEB" AND NOT CPACK_PACKAGING_INSTALL_PREFIX STREQUAL "/usr")
  message(FATAL_ERROR
    "Debian packages need a build configured with -DCMAKE_INSTALL_PREFIX=/usr "
    "(this one has ${CPACK_PACKAGING_INSTALL_PREFIX}); see README, For packagers")
endif()
