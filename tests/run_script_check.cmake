# A new user's first `scripts/run.sh`, in a fresh copy of SOURCE in BINARY
# (nothing built yet): it says in one line that it builds, and what comes next
# is the program (here with no answer, so its banner and run-time error 106).
# Where the build fails, the build's log comes, and the status is 1.
# Usage: cmake -D SOURCE=DIR -D BINARY=DIR -P run_script_check.cmake
file(REMOVE_RECURSE "${BINARY}")
file(COPY "${SOURCE}/" DESTINATION "${BINARY}" REGEX "/build$" EXCLUDE)
set(building "Building Tesmirov in build/release/ ...\n")

# A compiler that fails every check: the configuration stops at once.
execute_process(COMMAND ${CMAKE_COMMAND} -E env CXX=false CC=false "${BINARY}/scripts/run.sh"
  INPUT_FILE /dev/null RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 1 OR NOT output MATCHES "^${building}.*CMake Error.*The build failed; its log is above, and in build/release-build.log.\n$")
  message(FATAL_ERROR "a failed build did not show its log (${result}):\n${output}")
endif()

file(REMOVE_RECURSE "${BINARY}/build")
# execute_process hands back CR LF as LF.
execute_process(COMMAND "${BINARY}/scripts/run.sh" INPUT_FILE /dev/null
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 106 OR NOT output MATCHES "^${building}Program: Tesmirov\r?\n")
  message(FATAL_ERROR "the first run did not go from one line to the program (${result}):\n${output}")
endif()
if(NOT EXISTS "${BINARY}/build/release-build.log")
  message(FATAL_ERROR "no build log in ${BINARY}/build")
endif()
message(STATUS "scripts/run.sh said:\n${output}")
