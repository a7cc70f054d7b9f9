# Cross build for 32-bit Windows with the mingw-w64 posix-thread compilers;
# test executables run under Wine.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(KESTROM_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-toolchain-common.cmake)
