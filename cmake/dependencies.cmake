# Imported targets for the libraries the programs link: zlib, the LZMA SDK's
# decoder, expat, OpenSSL and GoogleTest.

find_library(ZOR_ZLIB_LIB NAMES libz.a z REQUIRED)
add_library(zor_zlib INTERFACE)
target_link_libraries(zor_zlib INTERFACE ${ZOR_ZLIB_LIB})

set(ZOR_LZMA_SDK /usr/include/lzma)
add_library(zor_lzmadec STATIC ${ZOR_LZMA_SDK}/LzmaDec.c)
target_include_directories(zor_lzmadec SYSTEM PUBLIC ${ZOR_LZMA_SDK})
target_compile_options(zor_lzmadec PRIVATE -w)

add_library(zor_expat INTERFACE)
target_include_directories(zor_expat SYSTEM INTERFACE ${ZOR_DEPS}/expat/include)
target_link_libraries(zor_expat INTERFACE ${ZOR_DEPS}/expat/lib/libexpat.a)
target_compile_definitions(zor_expat INTERFACE XML_STATIC)

add_library(zor_openssl INTERFACE)
target_include_directories(zor_openssl SYSTEM INTERFACE ${ZOR_DEPS}/openssl/include)
target_link_libraries(zor_openssl INTERFACE ${ZOR_DEPS}/openssl/lib/libssl.a
                      ${ZOR_DEPS}/openssl/lib/libcrypto.a ws2_32 crypt32 gdi32 advapi32 user32 bcrypt)

if(NOT TARGET gtest)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()

# zor_add_gtest(name sources... LIBS libs...): a GoogleTest program run under Wine by ctest.
function(zor_add_gtest name)
  cmake_parse_arguments(A "" "" "LIBS" ${ARGN})
  add_executable(${name} ${A_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${A_LIBS} gtest gtest_main)
  target_link_options(${name} PRIVATE ${ZOR_STATIC_LINK})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 600)
endfunction()

# zor_add_pytest(name script args...): a Python test or oracle run by ctest; it finds the
# build tree, the source tree, the Wine wrapper, the architecture and its Wine prefixes
# through the environment.
function(zor_add_pytest name script)
  add_test(NAME ${name} COMMAND python3 ${script} ${ARGN})
  set_tests_properties(${name} PROPERTIES TIMEOUT 900 ENVIRONMENT
    "ZOR_BUILD=${CMAKE_BINARY_DIR};ZOR_SOURCE=${CMAKE_SOURCE_DIR};ZOR_WINE_RUN=${ZOR_WINE_RUN};ZOR_ARCH=${ZOR_ARCH};ZOR_WINEPREFIX=${ZOR_WINE_PREFIX};ZOR_WINE_TEMPLATE=${ZOR_WINE_TEMPLATE};PYTHONDONTWRITEBYTECODE=1")
endfunction()
