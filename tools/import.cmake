# The capability table of the compiled terminfo format, generated at build
# time from capabilities.tsv (see capabilities.hpp), and the reader of
# compiled entries with their conversion to our format (tcap_import), which
# the tool, the tests and the terminfo fuzz target share.
set(tcap_tools_dir ${CMAKE_CURRENT_LIST_DIR})
add_custom_command(
  OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/capabilities.inc
  COMMAND ${CMAKE_COMMAND} -DINPUT=${tcap_tools_dir}/capabilities.tsv
          -DOUTPUT=${CMAKE_CURRENT_BINARY_DIR}/capabilities.inc
          -P ${tcap_tools_dir}/capabilities.cmake
  DEPENDS ${tcap_tools_dir}/capabilities.tsv ${tcap_tools_dir}/capabilities.cmake
  COMMENT "Generating the capability table"
  VERBATIM)
add_library(tcap_capabilities STATIC ${tcap_tools_dir}/capabilities.cpp
  ${CMAKE_CURRENT_BINARY_DIR}/capabilities.inc)
target_include_directories(tcap_capabilities
  PUBLIC ${tcap_tools_dir}
  PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
target_compile_options(tcap_capabilities PRIVATE ${termcap_warnings})
set_target_properties(tcap_capabilities PROPERTIES POSITION_INDEPENDENT_CODE ON)

# Compiled files are opened as the library opens its files (the model's
# open_file).
if(NOT TARGET tcap_model)
  include(${CMAKE_CURRENT_LIST_DIR}/model.cmake)
endif()
add_library(tcap_import STATIC ${tcap_tools_dir}/terminfo.cpp ${tcap_tools_dir}/import_entry.cpp
  ${tcap_tools_dir}/import_string.cpp ${tcap_tools_dir}/import_colour.cpp)
target_include_directories(tcap_import PUBLIC ${tcap_tools_dir})
target_link_libraries(tcap_import PUBLIC tcap_capabilities tcap_model)
target_compile_options(tcap_import PRIVATE ${termcap_warnings})
