# What the Windows cross toolchains (cmake/mingw-w64*.cmake) share: Debian's mingw-w64
# for PAGEINDEX_TRIPLET (POSIX threads variant) with its libraries in /usr/<triplet>.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${PAGEINDEX_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PAGEINDEX_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${PAGEINDEX_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${PAGEINDEX_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The program must run on a Windows machine that has nothing installed.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
