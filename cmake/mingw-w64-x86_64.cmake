# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (the POSIX
# thread model: g++-mingw-w64-x86-64-posix). The programs built run under
# wine; CMakeLists.txt runs the tests through it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(kadrix_mingw_prefix x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${kadrix_mingw_prefix}-gcc-posix)
set(CMAKE_CXX_COMPILER ${kadrix_mingw_prefix}-g++-posix)
set(CMAKE_RC_COMPILER ${kadrix_mingw_prefix}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${kadrix_mingw_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
