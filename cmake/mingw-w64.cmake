# mingw-w64.cmake - the toolchain of the Windows build: Debian's mingw-w64
# cross compilers (POSIX thread model) for 64-bit Windows.  Libraries are
# looked for in the cross sysroot and in the prefixes the build adds to
# CMAKE_FIND_ROOT_PATH (the Windows SQLite and GoogleTest it builds).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KETRAND_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KETRAND_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KETRAND_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${KETRAND_MINGW}-windres)
set(CMAKE_AR ${KETRAND_MINGW}-gcc-ar-posix)
set(CMAKE_RANLIB ${KETRAND_MINGW}-gcc-ranlib-posix)

list(APPEND CMAKE_FIND_ROOT_PATH /usr/${KETRAND_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
