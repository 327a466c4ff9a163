# The program's code on an x86-64 without AVX: a Debug build (where inline
# functions stay out of line, so a copy compiled for a vector unit would be
# the one linked) has no weak function holding vector-unit instructions, and
# its fractal tests and frames pass under qemu-x86_64 emulating a Nehalem.
# Usage: cmake -D SOURCE=... -D BINARY=... -D QEMU=... -P baseline_cpu_check.cmake
foreach(variable SOURCE BINARY QEMU)
  if(NOT ${variable})
    message(FATAL_ERROR "${variable} is not set")
  endif()
endforeach()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "failed (${result}): ${command}")
  endif()
endfunction()

run(${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} -DCMAKE_BUILD_TYPE=Debug -DTESMIROV_TESTS=ON
    -DTESMIROV_BENCHMARKS=OFF -DTESMIROV_SANITIZE= -DTESMIROV_WERROR=ON)
set(tests escape_time_test escape_counts_test frame_raster_test portable_rule_test precision_test
          vector_operations_test)
run(${CMAKE_COMMAND} --build ${BINARY} --target tesmirov ${tests})

file(GLOB_RECURSE objects ${BINARY}/fractal/*.o ${BINARY}/platform/*.o ${BINARY}/program/*.o)
run(${SOURCE}/tests/weak_vector_code_check.sh ${objects})

# Under emulation the x87 unit runs hundreds of times slower: the integer
# rule's evaluator and the costliest frames are left to the native runs. The
# frames drawn here are zoom 1 of every position and zoom 10 of mode 2. The
# vector units' tests skip, as they must on this CPU.
set(filter_escape_time_test "*")
set(filter_escape_counts_test "*/chosen:*/x87:*/fma:*/avx512:-*FrameColumnsOfEveryMode*")
set(filter_frame_raster_test "*ZoomOneIsBlue*:*SmallSurface*:*Edges*:*CentreReaches*")
set(filter_portable_rule_test "*HardSteps*")
set(filter_precision_test "*")
set(filter_vector_operations_test "*")
foreach(test ${tests})
  message(STATUS "${test} under ${QEMU} -cpu Nehalem")
  run(${QEMU} -cpu Nehalem ${BINARY}/tests/${test} --gtest_brief=1
      --gtest_filter=${filter_${test}})
endforeach()
