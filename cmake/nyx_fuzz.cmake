# Included right after project(NyxScript) by the "fuzz" preset
# (CMAKE_PROJECT_NyxScript_INCLUDE): with NYX_FUZZ=ON and clang, every
# target gets libFuzzer's coverage instrumentation, and fuzz/ is added once
# the rest of the tree is configured (unless the top level added it already).
option(NYX_FUZZ "Build the libFuzzer targets in fuzz/ (clang only)" OFF)
if(NYX_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_compile_options(-fsanitize=fuzzer-no-link)
  # Deferred code may not add subdirectories, so fuzz/CMakeLists.txt is
  # written to work when included as well (paths from CMAKE_CURRENT_LIST_DIR).
  macro(nyx_add_fuzz_folder)
    if(NOT TARGET fuzz_targets)
      include(${CMAKE_SOURCE_DIR}/fuzz/CMakeLists.txt)
    endif()
  endmacro()
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL nyx_add_fuzz_folder)
endif()
