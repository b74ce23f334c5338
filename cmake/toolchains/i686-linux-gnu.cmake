# i686: little-endian, 32-bit.  Debian: g++-i686-linux-gnu, qemu-user.
set(termcap_triplet i686-linux-gnu)
set(termcap_processor i686)
set(termcap_qemu qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
