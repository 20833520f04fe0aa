# GoogleTest for the test programs: GTest::gtest and GTest::gtest_main.
#
# Natively, Debian's build of it (libgtest-dev, installed by
# scripts/setup.sh) through its CMake package. Debian ships that build for
# the build machine only, so the cross build (win32) compiles GoogleTest
# from Debian's sources in /usr/src/googletest (package googletest) with
# the mingw compiler; its CMake project defines the same GTest:: names.
# This is the one place that chooses.
if(CMAKE_CROSSCOMPILING)
  set(nyx_gtest_source /usr/src/googletest)
  if(NOT EXISTS ${nyx_gtest_source}/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest sources not found in ${nyx_gtest_source}: install googletest (scripts/setup.sh)")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(${nyx_gtest_source} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
else()
  find_package(GTest REQUIRED)
endif()
