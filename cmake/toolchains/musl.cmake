# The library for musl on this machine's processor (Debian: musl-tools).
# musl-gcc compiles and links C against musl.  The library is C++ without
# exceptions, RTTI or heap, needing only headers of the C++ library
# (<atomic>, <cstdint>, <algorithm>) and nothing of its run time, so g++
# compiles it with musl-gcc's specs file, which puts musl's headers in the
# place of glibc's; the specs file also drops g++'s own headers, which come
# back first in the search, with musl_cxx.h for what they ask of glibc.  The C linker (musl-gcc) links it: the library
# is linked as C.  Only the library and C programs suit this build: the
# tool and the tests need the C++ run-time library, built for glibc.
set(CMAKE_C_COMPILER musl-gcc)
set(CMAKE_CXX_COMPILER g++)
execute_process(COMMAND g++ -dumpversion
  OUTPUT_VARIABLE termcap_gxx_version OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND g++ -dumpmachine
  OUTPUT_VARIABLE termcap_gxx_machine OUTPUT_STRIP_TRAILING_WHITESPACE)
# Debian's musl-gcc: x86_64-linux-gnu-gcc with /usr/lib/x86_64-linux-musl/musl-gcc.specs.
string(REPLACE "-gnu" "-musl" termcap_musl_machine "${termcap_gxx_machine}")
set(termcap_musl_specs /usr/lib/${termcap_musl_machine}/musl-gcc.specs)
if(NOT EXISTS ${termcap_musl_specs})
  message(FATAL_ERROR "${termcap_musl_specs} not found (Debian: musl-tools)")
endif()
set(CMAKE_CXX_FLAGS_INIT "-specs=${termcap_musl_specs} \
-isystem /usr/include/c++/${termcap_gxx_version} \
-isystem /usr/include/${termcap_gxx_machine}/c++/${termcap_gxx_version} \
-include ${CMAKE_CURRENT_LIST_DIR}/musl_cxx.h")
# Compilers are tried on a library: a C++ program would need libstdc++.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(TERMCAP_TESTS OFF CACHE BOOL "")
set(TERMCAP_TOOLS OFF CACHE BOOL "")
set(TERMCAP_BENCHMARKS OFF CACHE BOOL "")
set(TERMCAP_EXAMPLES OFF CACHE BOOL "")
