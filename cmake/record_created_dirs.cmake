# Part of a full install, run before any file is written: adds to
# ${termcap_created_record} each folder on the way to the destinations
# ${termcap_install_dirs} that does not exist yet, so that cmake/uninstall.cmake
# can remove it again.  The record's first line names the install root
# (DESTDIR and prefix); the folders recorded by an earlier install into the
# same root, not yet uninstalled, stay in it.  Another root starts afresh,
# as install_manifest.txt does.
set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(created "")
if(EXISTS "${termcap_created_record}")
  file(STRINGS "${termcap_created_record}" created)
  list(POP_FRONT created first)
  if(NOT first STREQUAL "root: ${root}")
    set(created "")
  endif()
endif()
foreach(dir IN LISTS termcap_install_dirs)
  if(NOT IS_ABSOLUTE "${dir}")
    set(dir "${CMAKE_INSTALL_PREFIX}/${dir}")
  endif()
  set(dir "$ENV{DESTDIR}${dir}")
  cmake_path(NORMAL_PATH dir)
  string(REGEX REPLACE "(.)/+$" "\\1" dir "${dir}")
  while(NOT EXISTS "${dir}")
    list(APPEND created "${dir}")
    cmake_path(GET dir PARENT_PATH parent)
    if(parent STREQUAL dir)
      break()
    endif()
    set(dir "${parent}")
  endwhile()
endforeach()
list(REMOVE_DUPLICATES created)
list(PREPEND created "root: ${root}")
list(JOIN created "\n" text)
file(WRITE "${termcap_created_record}" "${text}\n")
