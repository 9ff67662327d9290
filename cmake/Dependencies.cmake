# TinyXML 2.6.2 from Debian's source package (with Debian's patches), built here
# with the cross compiler. The sources are fetched into the build tree, never committed.
set(TINYXML_DIR ${CMAKE_BINARY_DIR}/_deps/tinyxml)
if(NOT EXISTS ${TINYXML_DIR}/tinyxml.cpp)
  message(STATUS "Fetching the TinyXML source package into ${TINYXML_DIR}")
  execute_process(
    COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/fetch-tinyxml.sh ${TINYXML_DIR}
    RESULT_VARIABLE fetch_result)
  if(NOT fetch_result EQUAL 0 OR NOT EXISTS ${TINYXML_DIR}/tinyxml.cpp)
    message(FATAL_ERROR "Could not fetch the TinyXML sources (scripts/fetch-tinyxml.sh)")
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
target_compile_options(tinyxml PRIVATE -w ${CORVANE_SIZE_FLAGS})
# TinyXML's own printf and scanf calls (printing, numeric attributes) go to msvcrt.dll
# instead of MinGW's C99 implementations, which would add about 60 KB to the program.
# Its headers include <stdio.h> before any C++ header, so the choice holds.
target_compile_definitions(tinyxml PRIVATE __USE_MINGW_ANSI_STDIO=0)
# Included as a system directory: its headers are not ours to keep warning-free.
target_include_directories(tinyxml SYSTEM PUBLIC ${TINYXML_BUILD_DIR})

# GoogleTest from the googletest package's sources, cross-compiled for the tests.
if(BUILD_TESTING OR NOT DEFINED BUILD_TESTING)
  set(GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
  add_subdirectory(${GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/_deps/googletest EXCLUDE_FROM_ALL)
endif()
