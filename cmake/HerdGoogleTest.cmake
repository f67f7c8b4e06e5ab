# GoogleTest for the Windows builds, cross-compiled from Debian's sources (the posix-thread MinGW compilers
# build it; the default ones lack std::mutex). Included by every folder that builds Windows tests.
# Every including folder needs the module in its own scope: gtest_discover_tests finds its script through a
# directory variable.
include(GoogleTest)
include_guard(GLOBAL)

if(NOT TARGET gtest)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()

# Our own main for Windows test programs: it puts the standard streams in binary mode, so that Wine's text
# mode adds no carriage returns to the test list that CTest reads.
add_library(herd_gtest_main STATIC ${CMAKE_SOURCE_DIR}/tests/support/gtest_main.cpp)
target_link_libraries(herd_gtest_main PUBLIC GTest::gtest GTest::gmock herd_warnings)

# Tests run only where an emulator (wine-run.sh, for both Windows presets) can start them.
if(CMAKE_CROSSCOMPILING_EMULATOR)
  set(HERD_CAN_RUN_WINDOWS_TESTS ON CACHE INTERNAL "")
else()
  set(HERD_CAN_RUN_WINDOWS_TESTS OFF CACHE INTERNAL "")
endif()
