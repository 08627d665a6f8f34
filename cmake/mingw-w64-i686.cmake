# Cross build for 32-bit Windows with Debian's mingw-w64 (POSIX threads variant); its
# programs run under Wine's 32-bit half (wine32:i386):
#   cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
set(CMAKE_SYSTEM_PROCESSOR i686)
set(PAGEINDEX_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/windows-cross.cmake)
