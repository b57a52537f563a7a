# Cross-compiling for Linux on arm64 (aarch64) with Debian's
# g++-aarch64-linux-gnu. The programs and the tests built run under
# qemu-aarch64 (qemu-user), which finds the dynamic loader and the shared
# libraries of kadrix-show and the tests in Debian's cross root.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(kadrix_cross_prefix aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${kadrix_cross_prefix}-gcc)
set(CMAKE_CXX_COMPILER ${kadrix_cross_prefix}-g++)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64;-L;/usr/${kadrix_cross_prefix})

set(CMAKE_FIND_ROOT_PATH /usr/${kadrix_cross_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
