# s390x: big-endian, 64-bit.  Debian: g++-s390x-linux-gnu, qemu-user.
set(termcap_triplet s390x-linux-gnu)
set(termcap_processor s390x)
set(termcap_qemu qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
