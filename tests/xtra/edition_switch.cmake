# The edition switch must be set: compiles src/device/edition.h with no
# NYX_EDITION, with 3 and with 1 and 2, and checks that only 1 and 2 build
# and that the others fail with the switch's own message.
#   cmake -DCXX=<compiler> -DSOURCE=<repo> -P edition_switch.cmake
function(compile_edition define outcome)
  execute_process(
    COMMAND ${CXX} -std=c++17 -fsyntax-only -x c++ ${define}
            -I${SOURCE}/include -I${SOURCE}/src ${SOURCE}/src/device/edition.h
    RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
  set(${outcome} ${rc} PARENT_SCOPE)
  set(${outcome}_text "${err}" PARENT_SCOPE)
endfunction()

foreach(ed 1 2)
  compile_edition(-DNYX_EDITION=${ed} ok)
  if(NOT ok EQUAL 0)
    message(FATAL_ERROR "NYX_EDITION=${ed} does not build:\n${ok_text}")
  endif()
endforeach()

compile_edition("" none)
if(none EQUAL 0 OR NOT none_text MATCHES "NYX_EDITION must be set")
  message(FATAL_ERROR "a build without NYX_EDITION must fail with the switch's message:\n${none_text}")
endif()

compile_edition(-DNYX_EDITION=3 three)
if(three EQUAL 0 OR NOT three_text MATCHES "NYX_EDITION must be 1 or 2")
  message(FATAL_ERROR "NYX_EDITION=3 must fail with the switch's message:\n${three_text}")
endif()
