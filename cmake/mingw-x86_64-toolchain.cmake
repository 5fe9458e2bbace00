# Cross-compiles for 64-bit Windows (the second test architecture) with mingw-w64, posix threading variant.
set(ZOR_ARCH x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-toolchain.cmake)
