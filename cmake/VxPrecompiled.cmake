# Precompiled headers (VX_PCH, on by default).
#
# Two precompiled headers are built once per build folder and reused by every
# target of their kind (REUSE_FROM), so their cost does not grow with the
# number of folders:
#   vx_test_pch     GoogleTest and the standard headers the test programs share;
#                   every <name>_tests program of vx_module() reuses it.
#   vx_library_pch  the standard headers the libraries share; every library of
#                   vx_module() reuses it.
# Only headers from outside the repository go in here: they never change
# between builds, so editing our own headers never rebuilds a precompiled
# header. A reusing target must compile with the same flags as the header's
# target (the global ones of the top-level CMakeLists.txt); a source file with
# flags of its own sets SKIP_PRECOMPILE_HEADERS.
#
# Since every source sees these headers, a missing #include of a standard
# header goes unnoticed with VX_PCH on; configure with -DVX_PCH=OFF to check.

set(VX_LIBRARY_PCH_HEADERS
  <algorithm> <array> <cerrno> <cmath> <cstdint> <cstdlib> <cstring> <functional>
  <map> <memory> <mutex> <optional> <span> <stdexcept> <string> <string_view>
  <unordered_map> <utility> <vector>)

set(VX_TEST_PCH_HEADERS
  ${VX_LIBRARY_PCH_HEADERS}
  <gtest/gtest.h> <chrono> <filesystem> <fstream> <limits> <set> <sstream> <thread>)

if(VX_PCH)
  add_library(vx_library_pch OBJECT ${CMAKE_CURRENT_LIST_DIR}/pch_anchor.cpp)
  target_precompile_headers(vx_library_pch PRIVATE ${VX_LIBRARY_PCH_HEADERS})
  if(VX_TESTS)
    add_library(vx_test_pch OBJECT ${CMAKE_CURRENT_LIST_DIR}/pch_anchor.cpp)
    target_link_libraries(vx_test_pch PRIVATE GTest::gtest)
    target_precompile_headers(vx_test_pch PRIVATE ${VX_TEST_PCH_HEADERS})
    vx_test_compile_options(vx_test_pch)
  endif()
endif()

# vx_use_pch(<target> LIBRARY|TEST): <target> reuses the precompiled header of
# its kind (nothing when VX_PCH is off).
function(vx_use_pch target kind)
  if(NOT VX_PCH)
    return()
  endif()
  if(kind STREQUAL "LIBRARY")
    target_precompile_headers(${target} REUSE_FROM vx_library_pch)
  else()
    target_precompile_headers(${target} REUSE_FROM vx_test_pch)
  endif()
endfunction()
