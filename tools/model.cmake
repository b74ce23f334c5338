# The model of the database format (model.hpp): a static library that the
# tool and the tgetent fuzz target share, so that every fuzz run checks the
# model that tcap explains entries with against the library itself.
add_library(tcap_model STATIC ${CMAKE_CURRENT_LIST_DIR}/model.cpp)
target_include_directories(tcap_model PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_compile_options(tcap_model PRIVATE ${termcap_warnings})
set_target_properties(tcap_model PROPERTIES POSITION_INDEPENDENT_CODE ON)
