# Cross build for 64-bit IBM Z Linux, a big-endian machine, with Debian's cross compiler;
# its programs run under qemu-user:
#   cmake -S . -B build-s390x -DCMAKE_TOOLCHAIN_FILE=cmake/linux-s390x.cmake
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(PAGEINDEX_TRIPLET s390x-linux-gnu)
set(PAGEINDEX_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
