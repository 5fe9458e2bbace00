# Cross-compiles for 32-bit Windows (the shipped product) with mingw-w64, posix threading variant.
set(ZOR_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-toolchain.cmake)
