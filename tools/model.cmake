# The model of the database format (model.hpp): a static library that the
# tool and the tgetent fuzz target share, so that every fuzz run checks the
# model that tcap explains entries with against the library itself.
add_library(tcap_model STATIC ${CMAKE_CURRENT_LIST_DIR}/model.cpp)
target_include_directories(tcap_model PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_compile_options(tcap_model PRIVATE ${termcap_warnings})
set_target_properties(tcap_model PROPERTIES POSITION_INDEPENDENT_CODE ON)
# Where the library finds the system database, so that the model names it
# as the library does.
target_compile_definitions(tcap_model PRIVATE
  TCAP_MODEL_SYSTEM_DATABASE="${TERMCAP_SYSTEM_DATABASE}"
  TCAP_MODEL_DATABASE_FROM_LIBDIR="${termcap_database_from_libdir}"
  TCAP_MODEL_DATABASE_INSTALLED="${TERMCAP_DATABASE_INSTALLED}")
