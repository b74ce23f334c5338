# temp_dir.hpp as a header-only target that the tests, the benchmarks and the
# fuzz targets link.
add_library(termcap_temp_dir INTERFACE)
target_include_directories(termcap_temp_dir INTERFACE ${CMAKE_CURRENT_LIST_DIR})
