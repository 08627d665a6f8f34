# What the Linux cross toolchains (cmake/linux-<architecture>.cmake) share: Debian's
# cross compiler for PAGEINDEX_TRIPLET with its libraries in /usr/<triplet>, and, where
# this machine cannot run the programs itself, qemu-user (PAGEINDEX_QEMU) with that
# folder as the target's root.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${PAGEINDEX_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${PAGEINDEX_TRIPLET}-g++)

# Nothing of this machine's own architecture, such as its googletest, is found.
set(CMAKE_FIND_ROOT_PATH /usr/${PAGEINDEX_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(PAGEINDEX_QEMU)
  find_program(PAGEINDEX_QEMU_PATH ${PAGEINDEX_QEMU})
  if(PAGEINDEX_QEMU_PATH)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${PAGEINDEX_QEMU_PATH} -L /usr/${PAGEINDEX_TRIPLET})
  endif()
endif()
