# The index writer (index.hpp): a static library that the tool, the tests
# and the index fuzz target share.  It reads the format with the model
# (tcap_model), which must be defined first.
add_library(tcap_index STATIC ${CMAKE_CURRENT_LIST_DIR}/index.cpp)
target_include_directories(tcap_index PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(tcap_index PUBLIC tcap_model)
target_compile_options(tcap_index PRIVATE ${termcap_warnings})
set_target_properties(tcap_index PROPERTIES POSITION_INDEPENDENT_CODE ON)
