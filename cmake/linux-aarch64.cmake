# Cross build for 64-bit ARM Linux with Debian's cross compiler; its programs run under
# qemu-user:
#   cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/linux-aarch64.cmake
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(PAGEINDEX_TRIPLET aarch64-linux-gnu)
set(PAGEINDEX_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
