# vx_module(<name> [DEPS <libs...>])
#
# Builds the sources of the calling folder (every *.cpp that is not a
# *_test.cpp) into the static library <name>, and, when tests are on, every
# *_test.cpp of the folder into one GoogleTest program <name>_tests whose
# cases CTest runs one by one.  Every test program links the shared test
# support of testing/ (vx_testing).  Test programs start in the repository
# root, so tests reach committed fixtures as "testdata/...".  Both reuse the
# shared precompiled headers of cmake/VxPrecompiled.cmake; the test cases are
# listed when CTest runs (DISCOVERY_MODE PRE_TEST), not at build time.
function(vx_module name)
  cmake_parse_arguments(VX "" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(tests)
    list(REMOVE_ITEM sources ${tests})
  endif()
  add_library(${name} STATIC ${sources})
  target_link_libraries(${name} PUBLIC ${VX_DEPS})
  vx_use_pch(${name} LIBRARY)
  if(VX_TESTS AND tests)
    add_executable(${name}_tests ${tests})
    target_link_libraries(${name}_tests PRIVATE ${name} ${VX_TEST_DEPS} vx_testing
                          GTest::gtest GTest::gmock GTest::gtest_main)
    vx_use_pch(${name}_tests TEST)
    gtest_discover_tests(${name}_tests
                         WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                         DISCOVERY_TIMEOUT 120
                         DISCOVERY_MODE PRE_TEST)
  endif()
endfunction()
