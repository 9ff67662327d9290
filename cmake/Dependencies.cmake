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
add_library(tinyxml STATIC
  ${TINYXML_DIR}/tinyxml.cpp ${TINYXML_DIR}/tinyxmlparser.cpp
  ${TINYXML_DIR}/tinyxmlerror.cpp ${TINYXML_DIR}/tinystr.cpp)
target_compile_definitions(tinyxml PUBLIC TIXML_USE_STL)
target_compile_options(tinyxml PRIVATE -w ${CORVANE_SIZE_FLAGS})
# Included as a system directory: its headers are not ours to keep warning-free.
target_include_directories(tinyxml SYSTEM PUBLIC ${TINYXML_DIR})

# GoogleTest from the googletest package's sources, cross-compiled for the tests.
if(BUILD_TESTING OR NOT DEFINED BUILD_TESTING)
  set(GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
  add_subdirectory(${GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/_deps/googletest EXCLUDE_FROM_ALL)
endif()
