# Cross build for 32-bit x86 Linux (i386) with Debian's cross compiler; its programs run
# on an x86-64 kernel as they are (with Debian's libc6-i386 and lib32stdc++6):
#   cmake -S . -B build-i686 -DCMAKE_TOOLCHAIN_FILE=cmake/linux-i686.cmake
set(CMAKE_SYSTEM_PROCESSOR i686)
set(PAGEINDEX_TRIPLET i686-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
