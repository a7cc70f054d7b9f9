# Cross build for 64-bit Windows with the mingw-w64 posix-thread compilers;
# test executables run under Wine, in the same 64-bit prefix as the 32-bit
# build's.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KESTROM_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-toolchain-common.cmake)
