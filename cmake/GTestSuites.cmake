# One CTest test per GoogleTest suite: a test program starts once per suite,
# not once per test (under qemu and the sanitizers the start-up costs more
# than most tests). `ctest -C single` registers one entry per test instead,
# each in a process of its own, so `ctest --preset single -R Suite.Test` runs
# one test. `ctest -C batch` (what `make check` runs) starts a program once
# per batch of whole suites of at most 40 tests, named <program>.<n>: the
# start-ups of hundreds of suites are most of a full run's cost on few
# cores. A suite named in ALONE (one that needs a process no other suite
# ran in) is a batch of its own.
#
#   quilmet_add_gtest_suites(TARGET [ENVIRONMENT var=value...] [ALONE suite...])
#
# The tests are listed after each build of TARGET (--gtest_list_tests), as
# GoogleTest's own discovery does, and read by CTest through an include file.

set(_QUILMET_GTEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

function(quilmet_add_gtest_suites target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "ENVIRONMENT;ALONE")
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
  list(JOIN arg_ENVIRONMENT "|" environment)  # one argument on the command line
  list(JOIN arg_ALONE "|" alone)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} "-DRUNNER=${QUILMET_RUNNER}" -DPROGRAM=$<TARGET_FILE:${target}>
            -DOUTPUT=${list_file} "-DENVIRONMENT=${environment}" "-DALONE=${alone}"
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
  set(batches "")
  set(suite "")
  set(count 0)
  string(REPLACE "|" ";" alone "${ALONE}")
  get_filename_component(program_name "${PROGRAM}" NAME_WE)
  set(batch_limit 40)
  set(batch_number 0)
  set(batch_filter "")
  set(batch_count 0)
  macro(_end_batch)
    if(batch_count GREATER 0)
      math(EXPR batch_number "${batch_number} + 1")
      _quoted(name "${program_name}.${batch_number}")
      _quoted(filter "--gtest_filter=${batch_filter}")
      string(APPEND batches "  add_test(${name}${command} ${filter})\n"
                            "  set_tests_properties(${name} PROPERTIES ENVIRONMENT ${env} COST ${batch_count})\n")
    endif()
    set(batch_filter "")
    set(batch_count 0)
  endmacro()
  macro(_end_suite)
    if(NOT suite STREQUAL "" AND NOT suite MATCHES "^DISABLED_" AND count GREATER 0)
      _quoted(name "${suite}")
      _quoted(filter "--gtest_filter=${suite}.*")
      string(APPEND suites "add_test(${name}${command} ${filter})\n"
                           "set_tests_properties(${name} PROPERTIES ENVIRONMENT ${env} COST ${count})\n")
      math(EXPR with "${batch_count} + ${count}")
      list(FIND alone "${suite}" alone_at)
      if(NOT alone_at EQUAL -1 OR with GREATER batch_limit)
        _end_batch()
      endif()
      if(batch_filter STREQUAL "")
        set(batch_filter "${suite}.*")
      else()
        string(APPEND batch_filter ":${suite}.*")
      endif()
      math(EXPR batch_count "${batch_count} + ${count}")
      if(NOT alone_at EQUAL -1)
        _end_batch()
      endif()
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
  _end_batch()
  file(WRITE ${OUTPUT}
    "# Written from ${PROGRAM} --gtest_list_tests\n"
    "if(CTEST_CONFIGURATION_TYPE STREQUAL \"single\")\n${singles}"
    "elseif(CTEST_CONFIGURATION_TYPE STREQUAL \"batch\")\n${batches}else()\n${suites}endif()\n")
endif()
