# What the cross toolchain files share: a Debian cross compiler for the
# triplet `termcap_triplet`, its libraries under /usr/<triplet>, and the
# programs run through qemu-user with that folder as their root for the
# loader and the libraries (binfmt_misc is not needed).  The including file
# sets termcap_triplet, termcap_processor and termcap_qemu, and may set
# termcap_loader, words put between qemu and the program.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${termcap_processor})
set(CMAKE_C_COMPILER ${termcap_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${termcap_triplet}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${termcap_triplet})

set(termcap_target_root /usr/${termcap_triplet})
list(APPEND CMAKE_FIND_ROOT_PATH ${termcap_target_root})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(TERMCAP_QEMU ${termcap_qemu})
if(TERMCAP_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TERMCAP_QEMU} -L ${termcap_target_root} ${termcap_loader})
endif()
