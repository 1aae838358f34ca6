# Installs the tree into a prefix of its own and builds examples/first_program
# against it as a project outside this one does (find_package(hwl), hwl::hwl),
# then runs it on the bundled machine.
# -DBINARY_DIR -DSOURCE -DGENERATOR -DMAKE_PROGRAM -DCOMPILER -DRUNNER -DMATCH
string(RANDOM LENGTH 10 tag)
set(work "${CMAKE_CURRENT_BINARY_DIR}/install-test-${tag}")
set(prefix "${work}/prefix")
file(MAKE_DIRECTORY "${work}/run" "${work}/tmp")

function(step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code STREQUAL "0")
    file(REMOVE_RECURSE "${work}")
    message(FATAL_ERROR "${what} failed (${code})\n${out}\n${err}")
  endif()
endfunction()

step("install" ${CMAKE_COMMAND} --install "${BINARY_DIR}" --prefix "${prefix}")
# Every public header a caller includes is there.
foreach(header hwl.h hwl_operations.def hwl_rdma.h)
  if(NOT EXISTS "${prefix}/include/hwl/${header}")
    file(REMOVE_RECURSE "${work}")
    message(FATAL_ERROR "the install holds no include/hwl/${header}")
  endif()
endforeach()
step("configure" ${CMAKE_COMMAND} -S "${SOURCE}" -B "${work}/build" -G "${GENERATOR}"
     "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}" "-DCMAKE_CXX_COMPILER=${COMPILER}" "-DCMAKE_PREFIX_PATH=${prefix}"
     -DCMAKE_CXX_FLAGS=-m32 -DCMAKE_EXE_LINKER_FLAGS=-m32)
step("build" ${CMAKE_COMMAND} --build "${work}/build")

# Under qemu a sanitizer build's leak checker hangs at exit.
unset(ENV{QUILMET_MACHINE})
set(ENV{TMPDIR} "${work}/tmp")
set(ENV{ASAN_OPTIONS} "detect_leaks=0")
execute_process(COMMAND ${RUNNER} "${work}/build/first_program" WORKING_DIRECTORY "${work}/run"
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
file(GLOB left "${work}/tmp/*")
set(trace_written FALSE)
if(EXISTS "${work}/run/first_program.log")
  set(trace_written TRUE)
endif()
file(REMOVE_RECURSE "${work}")
if(NOT code STREQUAL "0" OR NOT "${out}" MATCHES "${MATCH}")
  message(FATAL_ERROR "exit code ${code}, expected 0 and '${MATCH}'\nstdout:\n${out}\nstderr:\n${err}")
endif()
if(NOT trace_written)
  message(FATAL_ERROR "the program wrote no trace file")
endif()
if(left)
  message(FATAL_ERROR "the run left files behind: ${left}")
endif()
