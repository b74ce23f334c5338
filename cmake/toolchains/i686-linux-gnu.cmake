# i686: little-endian, 32-bit.  Debian: g++-i686-linux-gnu, qemu-user.
set(termcap_triplet i686-linux-gnu)
set(termcap_processor i686)
set(termcap_qemu qemu-i386)
# The target's loader named outright: a program that qemu-i386 starts
# through the loader its file names hangs in the child of every fork.
set(termcap_loader /usr/${termcap_triplet}/lib/ld-linux.so.2
    --library-path /usr/${termcap_triplet}/lib)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
