# Build helpers shared by every folder.

# Common include roots: include/ for the host ABI, src/ for "layer/file.h".
add_library(nyx_abi INTERFACE)
target_include_directories(nyx_abi INTERFACE ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/src)

# nyx_edition_library(NAME SOURCES ... [EDITION_DEPS lib...] [DEPS lib...])
# Compiles the sources once per edition: NAME_e2 (NyxScript2) and NAME_e1
# (NyxScript), with NYX_EDITION set. EDITION_DEPS are other edition
# libraries (linked with the same suffix); DEPS are plain libraries.
function(nyx_edition_library NAME)
  cmake_parse_arguments(ARG "" "" "SOURCES;EDITION_DEPS;DEPS" ${ARGN})
  foreach(ed 1 2)
    add_library(${NAME}_e${ed} STATIC ${ARG_SOURCES})
    target_compile_definitions(${NAME}_e${ed} PUBLIC NYX_EDITION=${ed})
    target_link_libraries(${NAME}_e${ed} PUBLIC nyx_abi ${ARG_DEPS})
    foreach(dep ${ARG_EDITION_DEPS})
      target_link_libraries(${NAME}_e${ed} PUBLIC ${dep}_e${ed})
    endforeach()
  endforeach()
endfunction()

# nyx_add_test(NAME SOURCES ... LIBS ...)
# One test executable = one CTest test (under Wine each test binary starts
# one Wine process, so tests are not discovered one by one).
function(nyx_add_test NAME)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${NAME} ${ARG_SOURCES})
  target_link_libraries(${NAME} PRIVATE nyx_abi ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  set_target_properties(${NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # Each test runs in a folder of its own: tests that write files with fixed
  # names (the capture file's default name, say) can then run in parallel.
  set(work ${CMAKE_BINARY_DIR}/tests/work/${NAME})
  file(MAKE_DIRECTORY ${work})
  add_test(NAME ${NAME} COMMAND ${NAME} WORKING_DIRECTORY ${work})
  set_tests_properties(${NAME} PROPERTIES TIMEOUT 600
    ENVIRONMENT "NYX_BIN=${CMAKE_BINARY_DIR}/bin;NYX_NATIVE_BIN=${NYX_NATIVE_BIN};NYX_SOURCE=${PROJECT_SOURCE_DIR}")
endfunction()

# The real platform backend of this target.
if(WIN32)
  set(NYX_PLATFORM nyx_platform_win32)
else()
  set(NYX_PLATFORM nyx_platform_posix)
endif()
