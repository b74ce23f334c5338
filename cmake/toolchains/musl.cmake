# The library for musl on this machine's processor (Debian: musl-tools).
# musl-gcc compiles and links C against musl.  The library is C++ without
# exceptions, RTTI or heap, needing only headers of the C++ library
# (<atomic>, <cstdint>, <algorithm>) and nothing of its run time, so g++
# compiles it with the option that musl-gcc gives gcc, which puts musl's
# headers in the place of glibc's; that option also drops g++'s own headers,
# which come back first in the search, with musl_cxx.h for what they ask of
# glibc.  The C linker (musl-gcc) links it: the library
# is linked as C.  Only the library and C programs suit this build: the
# tool and the tests need the C++ run-time library, built for glibc.
set(CMAKE_C_COMPILER musl-gcc)
set(CMAKE_CXX_COMPILER g++)
execute_process(COMMAND g++ -dumpversion
  OUTPUT_VARIABLE termcap_gxx_version OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND g++ -dumpmachine
  OUTPUT_VARIABLE termcap_gxx_machine OUTPUT_STRIP_TRAILING_WHITESPACE)
# Debian's musl-gcc is a script that runs gcc with one option naming a
# file of musl's: that option, read from the script itself.
find_program(termcap_musl_gcc musl-gcc)
if(termcap_musl_gcc)
  file(STRINGS ${termcap_musl_gcc} termcap_musl_line REGEX "musl-gcc\\.[a-z]+\"")
endif()
if(NOT termcap_musl_line MATCHES "(-[a-z]+) \"([^\"]*musl-gcc\\.[a-z]+)\"")
  message(FATAL_ERROR "musl-gcc, the script of Debian's musl-tools, not found or not understood")
endif()
set(termcap_musl_option "${CMAKE_MATCH_1}=${CMAKE_MATCH_2}")
set(CMAKE_CXX_FLAGS_INIT "${termcap_musl_option} \
-isystem /usr/include/c++/${termcap_gxx_version} \
-isystem /usr/include/${termcap_gxx_machine}/c++/${termcap_gxx_version} \
-include ${CMAKE_CURRENT_LIST_DIR}/musl_cxx.h")
# Compilers are tried on a library: a C++ program would need libstdc++.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(TERMCAP_TESTS OFF CACHE BOOL "")
set(TERMCAP_TOOLS OFF CACHE BOOL "")
set(TERMCAP_BENCHMARKS OFF CACHE BOOL "")
set(TERMCAP_EXAMPLES OFF CACHE BOOL "")
