# Installs the build in BUILD into a fresh PREFIX and checks that the program
# lands in PREFIX/bin and runs from there.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}"
  RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
if(NOT EXISTS "${PREFIX}/bin/tesmirov")
  message(FATAL_ERROR "${PREFIX}/bin/tesmirov is missing")
endif()
# execute_process hands back CR LF as LF.
execute_process(COMMAND "${PREFIX}/bin/tesmirov" INPUT_FILE /dev/null
  RESULT_VARIABLE result OUTPUT_VARIABLE output)
if(NOT result EQUAL 106 OR NOT output MATCHES "^Program: Tesmirov\r?\n")
  message(FATAL_ERROR "the installed program did not run as expected: ${result}\n${output}")
endif()
