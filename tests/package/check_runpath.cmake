# Fails if any ELF program or shared object in the build tree, or in a staged
# install of it (DESTDIR), has a run path entry (RUNPATH or RPATH) that is
# empty or relative, other than one starting with $ORIGIN: the loader reads
# those against the current folder, so a library placed there by whoever
# chose the folder would run inside the program.
#   cmake -DREADELF=... -DBUILD_DIR=... -DCONFIG=... -DWORK=...
#         -DEXPECT=<file>|<file>... -P check_runpath.cmake
# EXPECT names files that must be among those checked (the scan would
# otherwise pass on a tree where it found nothing).
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK})
set(stage ${WORK}/stage)
set(config_args "")
if(CONFIG)
  set(config_args --config ${CONFIG})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${stage}
    ${CMAKE_COMMAND} --install ${BUILD_DIR} ${config_args}
  OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "staged install failed:\n${log}")
endif()

# Executables and shared objects: ELF files of type ET_EXEC or ET_DYN
# (e_type, little or big endian, at byte 16).
function(elf_programs dir out)
  file(GLOB_RECURSE files LIST_DIRECTORIES false "${dir}/*")
  set(found "")
  foreach(f IN LISTS files)
    if(IS_SYMLINK "${f}")
      continue()
    endif()
    file(READ "${f}" head LIMIT 18 HEX)
    if(head MATCHES "^7f454c46........................(0200|0300|0002|0003)$")
      list(APPEND found "${f}")
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()
elf_programs(${BUILD_DIR} programs)
elf_programs(${stage} staged)
list(APPEND programs ${staged})
list(REMOVE_DUPLICATES programs)

set(errors "")
string(REPLACE "|" ";" EXPECT "${EXPECT}")
foreach(want IN LISTS EXPECT)
  string(REPLACE "<stage>" "${stage}" want "${want}")
  if(NOT want IN_LIST programs)
    string(APPEND errors "  not among the files checked: ${want}\n")
  endif()
endforeach()

foreach(f IN LISTS programs)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C ${READELF} --dynamic --wide ${f}
    OUTPUT_VARIABLE dynamic ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    string(APPEND errors "  readelf failed on ${f}: ${err}\n")
    continue()
  endif()
  string(REGEX MATCHALL "\\((RPATH|RUNPATH)\\)[^\n]*\\[[^]\n]*\\]" paths "${dynamic}")
  foreach(entry IN LISTS paths)
    string(REGEX REPLACE "^\\(([A-Z]+)\\).*\\[(.*)\\]$" "\\1" kind "${entry}")
    string(REGEX REPLACE "^\\(([A-Z]+)\\).*\\[(.*)\\]$" "\\2" value "${entry}")
    # Split on ':' by hand, so that no empty entry can slip through a list.
    set(rest "${value}")
    while(TRUE)
      string(FIND "${rest}" ":" colon)
      if(colon EQUAL -1)
        set(element "${rest}")
      else()
        string(SUBSTRING "${rest}" 0 ${colon} element)
      endif()
      if(element STREQUAL "")
        string(APPEND errors "  ${f}: ${kind} [${value}] has an empty entry\n")
      elseif(NOT element MATCHES "^/" AND NOT element MATCHES "^\\$(ORIGIN|{ORIGIN})(/|$)")
        string(APPEND errors "  ${f}: ${kind} [${value}] has the relative entry ${element}\n")
      endif()
      if(colon EQUAL -1)
        break()
      endif()
      math(EXPR colon "${colon} + 1")
      string(SUBSTRING "${rest}" ${colon} -1 rest)
    endwhile()
  endforeach()
endforeach()

list(LENGTH programs checked)
if(errors)
  message(FATAL_ERROR "of ${checked} ELF programs and shared objects:\n${errors}")
endif()
message(STATUS "${checked} ELF programs and shared objects: no run path entry found in the current folder")
