# Run by cpack on each package's staged tree before it is packed
# (CPACK_PRE_BUILD_SCRIPTS): what Debian asks of a package beyond the
# installed files.  Manual pages are compressed (and the one-line pages that
# only point at termcap(3) become links to it), termcap.pc names plain paths,
# and each package gets /usr/share/doc/<package>/copyright and changelog.gz.
file(GLOB trees LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(tree IN LISTS trees)
  if(NOT IS_DIRECTORY "${tree}")
    continue()
  endif()
  cmake_path(GET tree FILENAME group)
  string(TOUPPER "${group}" group_upper)
  set(package "${CPACK_DEBIAN_${group_upper}_PACKAGE_NAME}")
  if(NOT package)
    message(FATAL_ERROR "no package name for the staged tree ${tree}")
  endif()
  set(usr "${tree}${CPACK_PACKAGING_INSTALL_PREFIX}")

  # An index made in the staged tree describes the staged file, not the
  # installed one: the tcap package makes it at install.
  file(GLOB_RECURSE indexes "${usr}/share/termcap/*.cdb")
  if(indexes)
    file(REMOVE ${indexes})
  endif()

  # termcap.pc with the packaging prefix's plain paths.
  file(GLOB_RECURSE pc_files "${tree}/termcap.pc")
  list(FILTER pc_files INCLUDE REGEX "/pkgconfig/termcap\\.pc$")
  foreach(pc IN LISTS pc_files)
    file(COPY_FILE "${CPACK_TERMCAP_PC}" "${pc}")
  endforeach()

  file(GLOB_RECURSE pages "${usr}/share/man/*")
  foreach(page IN LISTS pages)
    if(IS_SYMLINK "${page}" OR page MATCHES "\\.gz$")
      continue()
    endif()
    file(READ "${page}" text)
    if(text MATCHES "^\\.so man[0-9]/([^\n]+)\n$")
      file(REMOVE "${page}")
      file(CREATE_LINK "${CMAKE_MATCH_1}.gz" "${page}.gz" SYMBOLIC)
    else()
      execute_process(COMMAND gzip -9n "${page}" RESULT_VARIABLE rc)
      if(NOT rc EQUAL 0)
        message(FATAL_ERROR "gzip ${page} failed")
      endif()
    endif()
  endforeach()

  set(doc "${usr}/share/doc/${package}")
  file(MAKE_DIRECTORY "${doc}")
  file(COPY_FILE "${CPACK_TERMCAP_COPYRIGHT}" "${doc}/copyright")
  file(COPY_FILE "${CPACK_TERMCAP_CHANGELOG}" "${doc}/changelog")
  execute_process(COMMAND gzip -9n "${doc}/changelog" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "gzip ${doc}/changelog failed")
  endif()
endforeach()
