# Cross build for 32-bit ARM Linux with hardware floating point (as Raspberry Pi OS) with
# Debian's cross compiler; its programs run under qemu-user:
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/linux-armhf.cmake
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(PAGEINDEX_TRIPLET arm-linux-gnueabihf)
set(PAGEINDEX_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
