# Build helpers shared by every folder.

# The host ABI shared by plug-in and stage: include/ ("nyx/host.h").
add_library(nyx_abi INTERFACE)
target_include_directories(nyx_abi INTERFACE ${PROJECT_SOURCE_DIR}/include)
# The plug-in's own layers: src/ as the include root of "layer/file.h".
# Every library in src/ links it; programs and tests see it through the
# libraries they link.
add_library(nyx_src INTERFACE)
target_include_directories(nyx_src INTERFACE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(nyx_src INTERFACE nyx_abi)

# nyx_edition_library(NAME SOURCES ... [EDITION_DEPS lib...] [DEPS lib...])
# Compiles the sources once per edition: NAME_e2 (NyxScript2) and NAME_e1
# (NyxScript), with NYX_EDITION set. EDITION_DEPS are other edition
# libraries (linked with the same suffix); DEPS are plain libraries.
function(nyx_edition_library NAME)
  cmake_parse_arguments(ARG "" "" "SOURCES;EDITION_DEPS;DEPS" ${ARGN})
  foreach(ed 1 2)
    add_library(${NAME}_e${ed} STATIC ${ARG_SOURCES})
    target_compile_definitions(${NAME}_e${ed} PUBLIC NYX_EDITION=${ed})
    target_link_libraries(${NAME}_e${ed} PUBLIC nyx_src ${ARG_DEPS})
    foreach(dep ${ARG_EDITION_DEPS})
      target_link_libraries(${NAME}_e${ed} PUBLIC ${dep}_e${ed})
    endforeach()
  endforeach()
endfunction()

# nyx_add_test(NAME SOURCES ... LIBS ... [PLATFORM backend])
# One test executable = one CTest test (under Wine each test binary starts
# one Wine process, so tests are not discovered one by one). The libraries
# it links reach the platform through nyx_platform, which resolves to the
# PLATFORM backend of this test: without PLATFORM, the real backend that
# LIBS names (nyx_platform_posix, nyx_platform_win32), else fake.
function(nyx_add_test NAME)
  cmake_parse_arguments(ARG "" "PLATFORM" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_PLATFORM)
    set(ARG_PLATFORM fake)
    foreach(backend posix win32)
      if(nyx_platform_${backend} IN_LIST ARG_LIBS)
        set(ARG_PLATFORM ${backend})
      endif()
    endforeach()
  endif()
  add_executable(${NAME} ${ARG_SOURCES})
  set_target_properties(${NAME} PROPERTIES NYX_PLATFORM_BACKEND ${ARG_PLATFORM})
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

# The platform backend that plug-ins, programs and benchmarks link through
# nyx_platform (src/platform/CMakeLists.txt): the real one of the target.
# A target that sets its property NYX_PLATFORM_BACKEND (tests: fake) gets
# that backend instead.
if(WIN32)
  set(nyx_default_backend win32)
else()
  set(nyx_default_backend posix)
endif()
set(NYX_PLATFORM_BACKEND ${nyx_default_backend} CACHE STRING
    "platform backend of the plug-ins and programs: ${nyx_default_backend} or fake")
set_property(CACHE NYX_PLATFORM_BACKEND PROPERTY STRINGS ${nyx_default_backend} fake)
