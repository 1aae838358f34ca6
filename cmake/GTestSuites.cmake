# One CTest test per GoogleTest suite: a test program starts once per suite,
# not once per test (under qemu and the sanitizers the start-up costs more
# than most tests). `ctest -C single` registers one entry per test instead,
# each in a process of its own, so `ctest --preset single -R Suite.Test` runs
# one test.
#
#   quilmet_add_gtest_suites(TARGET [ENVIRONMENT var=value...])
#
# The tests are listed after each build of TARGET (--gtest_list_tests), as
# GoogleTest's own discovery does, and read by CTest through an include file.

set(_QUILMET_GTEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

function(quilmet_add_gtest_suites target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "ENVIRONMENT")
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
  list(JOIN arg_ENVIRONMENT "|" environment)  # one argument on the command line
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} "-DRUNNER=${QUILMET_RUNNER}" -DPROGRAM=$<TARGET_FILE:${target}>
            -DOUTPUT=${list_file} "-DENVIRONMENT=${environment}"
            -P ${_QUILMET_GTEST_SUITES_SCRIPT}
    BYPRODUCTS ${list_file}
    COMMENT "Listing the tests of ${target}"
    VERBATIM)
  # A change to this script lists the tests again.
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${_QUILMET_GTEST_SUITES_SCRIPT})
  file(WRITE ${include_file}
    "if(EXISTS \"${list_file}\")\n"
    "  include(\"${list_file}\")\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# ---- script mode: list the tests of PROGRAM and write OUTPUT ----------------
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  execute_process(COMMAND ${RUNNER} ${PROGRAM} --gtest_list_tests
    RESULT_VARIABLE code OUTPUT_VARIABLE listing ERROR_VARIABLE errors TIMEOUT 300)
  if(NOT code EQUAL 0)
    file(REMOVE ${OUTPUT})
    message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${code}):\n${listing}${errors}")
  endif()

  # Quote a value for the written script.
  function(_quoted out value)
    string(REPLACE "\\" "\\\\" value "${value}")
    string(REPLACE "\"" "\\\"" value "${value}")
    string(REPLACE "$" "\\$" value "${value}")
    set(${out} "\"${value}\"" PARENT_SCOPE)
  endfunction()

  string(REPLACE "|" ";" environment "${ENVIRONMENT}")
  _quoted(env "${environment}")
  set(command "")
  foreach(word ${RUNNER} ${PROGRAM})
    _quoted(q "${word}")
    string(APPEND command " ${q}")
  endforeach()

  # A suite's cost is its number of tests, so CTest starts the largest first
  # even before it has timed a run.
  set(suites "")
  set(singles "")
  set(suite "")
  set(count 0)
  macro(_end_suite)
    if(NOT suite STREQUAL "" AND NOT suite MATCHES "^DISABLED_" AND count GREATER 0)
      _quoted(name "${suite}")
      _quoted(filter "--gtest_filter=${suite}.*")
      string(APPEND suites "add_test(${name}${command} ${filter})\n"
                           "set_tests_properties(${name} PROPERTIES ENVIRONMENT ${env} COST ${count})\n")
    endif()
    set(count 0)
  endmacro()
  string(REPLACE "\n" ";" lines "${listing}")
  foreach(line ${lines})
    string(REGEX REPLACE " *#.*" "" line "${line}")
    if(line STREQUAL "")
      continue()
    endif()
    if(line MATCHES "^[^ ].*\\.$")
      _end_suite()
      string(REGEX REPLACE "\\.$" "" suite "${line}")
    elseif(line MATCHES "^[^ ]")
      _end_suite()  # a line the framework prints first, not a suite
      set(suite "")
    else()
      string(STRIP "${line}" test)
      if(NOT suite STREQUAL "" AND NOT suite MATCHES "^DISABLED_" AND NOT test MATCHES "^DISABLED_")
        math(EXPR count "${count} + 1")
        _quoted(name "${suite}.${test}")
        _quoted(filter "--gtest_filter=${suite}.${test}")
        string(APPEND singles "  add_test(${name}${command} ${filter})\n"
                              "  set_tests_properties(${name} PROPERTIES ENVIRONMENT ${env})\n")
      endif()
    endif()
  endforeach()
  _end_suite()
  file(WRITE ${OUTPUT}
    "# Written from ${PROGRAM} --gtest_list_tests\n"
    "if(CTEST_CONFIGURATION_TYPE STREQUAL \"single\")\n${singles}else()\n${suites}endif()\n")
endif()
