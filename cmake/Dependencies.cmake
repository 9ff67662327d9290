# TinyXML 2.6.2 from Debian's source package (with Debian's patches), built here
# with the cross compiler. The sources are fetched into the build tree, never committed.
set(TINYXML_DIR ${CMAKE_BINARY_DIR}/_deps/tinyxml)
if(NOT EXISTS ${TINYXML_DIR}/tinyxml.cpp)
  message(STATUS "Fetching the TinyXML source package into ${TINYXML_DIR}")
  execute_process(
    COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/fetch-source.sh tinyxml ${TINYXML_DIR} tinyxml.cpp
    RESULT_VARIABLE fetch_result)
  if(NOT fetch_result EQUAL 0 OR NOT EXISTS ${TINYXML_DIR}/tinyxml.cpp)
    message(FATAL_ERROR "Could not fetch the TinyXML sources (scripts/fetch-source.sh)")
  endif()
endif()
# Debian's header switches TinyXML's STL mode on, and its stream operators would pull
# libstdc++'s iostreams and every locale facet into the program (about 0.8 MB). The
# program uses only the char* interface, so the sources are built from a copy whose
# header leaves the mode off. The copy is remade whenever the fetched sources change.
set(TINYXML_BUILD_DIR ${CMAKE_BINARY_DIR}/_deps/tinyxml-nostl)
set(TINYXML_FILES tinyxml.h tinystr.h tinyxml.cpp tinyxmlparser.cpp tinyxmlerror.cpp tinystr.cpp)
foreach(name ${TINYXML_FILES})
  file(READ ${TINYXML_DIR}/${name} content)
  if(name STREQUAL "tinyxml.h")
    string(REGEX REPLACE "#ifndef TIXML_USE_STL[ \t\r\n]+#define TIXML_USE_STL[ \t\r\n]+#endif" ""
           content "${content}")
    if(content MATCHES "#define TIXML_USE_STL")
      message(FATAL_ERROR "${TINYXML_DIR}/tinyxml.h still turns TIXML_USE_STL on in a form this build does not know")
    endif()
  endif()
  set(target_file ${TINYXML_BUILD_DIR}/${name})
  set(previous "")
  if(EXISTS ${target_file})
    file(READ ${target_file} previous)
  endif()
  # Rewritten only when different, so that a reconfigure does not rebuild everything.
  if(NOT previous STREQUAL content)
    file(WRITE ${target_file} "${content}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TINYXML_DIR}/${name})
endforeach()
add_library(tinyxml STATIC
  ${TINYXML_BUILD_DIR}/tinyxml.cpp ${TINYXML_BUILD_DIR}/tinyxmlparser.cpp
  ${TINYXML_BUILD_DIR}/tinyxmlerror.cpp ${TINYXML_BUILD_DIR}/tinystr.cpp)
# No exception of TinyXML's own; one from operator new passes through its frames (their
# unwind tables stay) without cleaning up a half-built document, which a run that ran
# out of memory ends with anyway. Without the landing pads it is about 1 KB smaller.
target_compile_options(tinyxml PRIVATE -w ${CORVANE_SIZE_FLAGS} -fno-exceptions)
# TinyXML's own printf and scanf calls (printing, numeric attributes) go to msvcrt.dll
# instead of MinGW's C99 implementations, which would add about 60 KB to the program.
# Its headers include <stdio.h> before any C++ header, so the choice holds.
target_compile_definitions(tinyxml PRIVATE __USE_MINGW_ANSI_STDIO=0)
# Included as a system directory: its headers are not ours to keep warning-free.
target_include_directories(tinyxml SYSTEM PUBLIC ${TINYXML_BUILD_DIR})

# LZMA from 7-Zip's C sources in Debian's 7zip source package (Igor Pavlov's LZMA SDK,
# maintained with 7-Zip; Debian carries its security fixes), built here with the cross
# compiler like TinyXML and never committed. corvane.exe links the decoder alone
# (LzmaDec.c, about 9 KB); corvane-pack links the encoder with its multi-threaded match
# finder.
set(SEVENZIP_DIR ${CMAKE_BINARY_DIR}/_deps/7zip)
if(NOT EXISTS ${SEVENZIP_DIR}/C/LzmaDec.c)
  message(STATUS "Fetching the 7zip source package into ${SEVENZIP_DIR}")
  execute_process(
    COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/fetch-source.sh 7zip ${SEVENZIP_DIR} C/LzmaDec.c
    RESULT_VARIABLE fetch_result)
  if(NOT fetch_result EQUAL 0 OR NOT EXISTS ${SEVENZIP_DIR}/C/LzmaDec.c)
    message(FATAL_ERROR "Could not fetch the 7zip sources (scripts/fetch-source.sh)")
  endif()
endif()
add_library(lzma_decoder STATIC ${SEVENZIP_DIR}/C/LzmaDec.c)
add_library(lzma_encoder STATIC
  ${SEVENZIP_DIR}/C/LzmaEnc.c ${SEVENZIP_DIR}/C/LzFind.c ${SEVENZIP_DIR}/C/LzFindMt.c
  ${SEVENZIP_DIR}/C/LzFindOpt.c ${SEVENZIP_DIR}/C/Threads.c ${SEVENZIP_DIR}/C/CpuArch.c)
foreach(library lzma_decoder lzma_encoder)
  target_compile_options(${library} PRIVATE -w ${CORVANE_SIZE_FLAGS})
  target_include_directories(${library} SYSTEM PUBLIC ${SEVENZIP_DIR}/C)
endforeach()
# The encoder's speed matters more than its size: corvane-pack is not downloaded.
target_compile_options(lzma_encoder PRIVATE -O2)
# No exception passes through the decoder (it calls nothing back), so it needs no
# unwind tables.
target_compile_options(lzma_decoder PRIVATE -fno-asynchronous-unwind-tables -fno-lto)
target_compile_definitions(lzma_decoder PRIVATE Z7_LZMA_SIZE_OPT)

# GoogleTest from the googletest package's sources, cross-compiled for the tests.
if(BUILD_TESTING OR NOT DEFINED BUILD_TESTING)
  set(GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
  add_subdirectory(${GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/_deps/googletest EXCLUDE_FROM_ALL)
endif()
