# vx_module(<name> [DEPS <libs...>] [TEST_DEPS <libs...>] [FIXTURE postgres] [SLOW_TESTS <filter>]
#           [LABELLED_TESTS <label> <filter>])
#
# Builds the sources of the calling folder (every *.cpp that is not a
# *_test.cpp) into the static library <name>, and, when tests are on, every
# *_test.cpp of the folder into one GoogleTest program <name>_tests whose
# cases CTest runs one by one.  Every test program links the shared test
# support of testing/ (vx_testing).  Test programs start in the repository
# root, so tests reach committed fixtures as "testdata/...".  Both reuse the
# shared precompiled headers of cmake/VxPrecompiled.cmake; the test cases are
# listed when CTest runs (DISCOVERY_MODE PRE_TEST), not at build time.
#
# SLOW_TESTS <gtest filter> gives the cases it matches the CTest label
# "slow" (they still run with the others; `ctest -LE slow` leaves them out).
# LABELLED_TESTS <label> <gtest filter> does the same with a label of its
# own (cases that need an optional outside program, `ctest -L <label>`).
#
# FIXTURE postgres: the folder's cases need the throwaway PostgreSQL cluster
# (scripts/pg-test-cluster.sh, started once per ctest run before them and
# stopped after them, also when they fail). They find it through
# VX_PG_FIXTURE, the state file the script writes (platform/db/db_test_support.h
# reads it and gives each case a database of its own).
set(VX_PG_FIXTURE_STATE ${CMAKE_BINARY_DIR}/pg-test-cluster.state)

function(vx_postgres_fixture)
  # Once per build tree: the first folder that asks adds the two tests.
  get_property(added GLOBAL PROPERTY VX_POSTGRES_FIXTURE_ADDED)
  if(added)
    return()
  endif()
  set_property(GLOBAL PROPERTY VX_POSTGRES_FIXTURE_ADDED TRUE)
  add_test(NAME vx_postgres_cluster_start
           COMMAND ${CMAKE_SOURCE_DIR}/scripts/pg-test-cluster.sh start ${VX_PG_FIXTURE_STATE})
  add_test(NAME vx_postgres_cluster_stop
           COMMAND ${CMAKE_SOURCE_DIR}/scripts/pg-test-cluster.sh stop ${VX_PG_FIXTURE_STATE})
  set_tests_properties(vx_postgres_cluster_start PROPERTIES FIXTURES_SETUP vx_postgres TIMEOUT 180)
  set_tests_properties(vx_postgres_cluster_stop PROPERTIES FIXTURES_CLEANUP vx_postgres TIMEOUT 120)
endfunction()

# vx_test_program(<target>): what every GoogleTest program shares: the test
# support, GoogleTest, the test programs' precompiled header and, in the
# sanitizer builds, VX_TEST_OPTIMIZE for its own sources.
function(vx_test_program target)
  target_link_libraries(${target} PRIVATE vx_testing GTest::gtest GTest::gmock GTest::gtest_main)
  vx_test_compile_options(${target})
  vx_use_pch(${target} TEST)
endfunction()

# vx_test_compile_options(<target>): VX_TEST_OPTIMIZE in the sanitizer builds
# (also given to the test programs' precompiled header, which must match).
function(vx_test_compile_options target)
  if(VX_SANITIZE OR VX_TSAN)
    target_compile_options(${target} PRIVATE ${VX_TEST_OPTIMIZE})
  endif()
endfunction()

# vx_discover_labelled_tests(<target> <label> <gtest filter> [<properties>...]):
# the cases of the filter, with the label and the further test properties.
function(vx_discover_labelled_tests target label filter)
  gtest_discover_tests(${target}
                       WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                       DISCOVERY_TIMEOUT 120
                       DISCOVERY_MODE PRE_TEST
                       TEST_FILTER ${filter}
                       PROPERTIES LABELS ${label} ${ARGN})
endfunction()

function(vx_module name)
  cmake_parse_arguments(VX "" "FIXTURE;SLOW_TESTS" "DEPS;TEST_DEPS;LABELLED_TESTS" ${ARGN})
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
    target_link_libraries(${name}_tests PRIVATE ${name} ${VX_TEST_DEPS})
    vx_test_program(${name}_tests)
    # Tests that read the sources themselves find them here.
    target_compile_definitions(${name}_tests PRIVATE VX_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    set(fixture_properties "")
    if(VX_FIXTURE STREQUAL "postgres")
      vx_postgres_fixture()
      set(fixture_properties FIXTURES_REQUIRED vx_postgres
                             ENVIRONMENT_MODIFICATION "VX_PG_FIXTURE=set:${VX_PG_FIXTURE_STATE}")
    elseif(VX_FIXTURE)
      message(FATAL_ERROR "vx_module(${name}): unknown FIXTURE ${VX_FIXTURE}")
    endif()
    # Labelled cases are listed with their label and left out of the rest.
    set(excluded "")
    if(VX_SLOW_TESTS)
      vx_discover_labelled_tests(${name}_tests slow ${VX_SLOW_TESTS} ${fixture_properties})
      list(APPEND excluded ${VX_SLOW_TESTS})
    endif()
    if(VX_LABELLED_TESTS)
      list(GET VX_LABELLED_TESTS 0 test_label)
      list(GET VX_LABELLED_TESTS 1 labelled)
      vx_discover_labelled_tests(${name}_tests ${test_label} ${labelled} ${fixture_properties})
      list(APPEND excluded ${labelled})
    endif()
    set(filter "*")
    if(excluded)
      list(JOIN excluded ":" joined)
      set(filter "-${joined}")
    endif()
    set(property_args "")
    if(fixture_properties)
      set(property_args PROPERTIES ${fixture_properties})
    endif()
    gtest_discover_tests(${name}_tests
                         WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                         DISCOVERY_TIMEOUT 120
                         DISCOVERY_MODE PRE_TEST
                         TEST_FILTER ${filter}
                         ${property_args})
  endif()
endfunction()
