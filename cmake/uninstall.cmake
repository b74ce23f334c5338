# Removes what the last full install from a build folder wrote: every file,
# link and library in MANIFEST (install_manifest.txt) and the index beside
# the database, then the folders listed in RECORD that the install created,
# deepest first, each only when empty.
#   cmake -DMANIFEST=<build>/install_manifest.txt
#         -DRECORD=<build>/install_created_dirs.txt -P uninstall.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "Nothing to uninstall: ${MANIFEST} does not exist (no install from this build folder)")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/loader_cache.cmake)

file(STRINGS "${MANIFEST}" files)
# The index beside an installed database goes with it, also one that
# `tcap index` made after the install.
foreach(file IN LISTS files)
  if(file MATCHES "/termcap\\.dat$" AND NOT "${file}.cdb" IN_LIST files)
    list(APPEND files "${file}.cdb")
  endif()
endforeach()
set(failed "")
set(library_dirs "")
foreach(file IN LISTS files)
  if(EXISTS "${file}" OR IS_SYMLINK "${file}")
    message(STATUS "Removing: ${file}")
    file(REMOVE "${file}")
    if(EXISTS "${file}" OR IS_SYMLINK "${file}")
      list(APPEND failed "${file}")
    endif()
    if(file MATCHES "/libtermcap\\.so\\.[0-9]+$")
      cmake_path(GET file PARENT_PATH dir)
      list(APPEND library_dirs "${dir}")
    endif()
  else()
    message(STATUS "Not there: ${file}")
  endif()
endforeach()
if(failed)
  list(JOIN failed "\n  " failed)
  message(FATAL_ERROR "Could not remove:\n  ${failed}")
endif()

set(dirs "")
if(EXISTS "${RECORD}")
  file(STRINGS "${RECORD}" dirs)
  list(POP_FRONT dirs)   # root: <DESTDIR><prefix>
endif()
# A folder sorts after its parent, so in descending order children come first.
list(SORT dirs ORDER DESCENDING)
foreach(dir IN LISTS dirs)
  if(IS_DIRECTORY "${dir}" AND NOT IS_SYMLINK "${dir}")
    file(GLOB entries LIST_DIRECTORIES true "${dir}/*" "${dir}/.*")
    if(entries)
      message(STATUS "Keeping (not empty): ${dir}")
    else()
      message(STATUS "Removing folder: ${dir}")
      file(REMOVE_RECURSE "${dir}")
    endif()
  endif()
endforeach()
file(REMOVE "${MANIFEST}" "${RECORD}")

foreach(dir IN LISTS library_dirs)
  termcap_refresh_loader_cache("${dir}")
endforeach()
