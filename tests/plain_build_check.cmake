# Builds the program from source as a user does, in a fresh BINARY directory:
# configured with the default options (TOOLCHAIN, when given, the only setting)
# while GoogleTest and Google Benchmark are hidden from CMake; then built and
# installed. Checks that the configuration said in one line what it left out,
# that nothing of the tests or benchmarks was built, and what was installed.
# Last, asking for the tests without GoogleTest must fail.
# Usage: cmake -D SOURCE=DIR -D BINARY=DIR -D ID=APP_ID [-D TOOLCHAIN=FILE] -P plain_build_check.cmake
file(REMOVE_RECURSE "${BINARY}")
set(hidden -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)
set(options "")
if(TOOLCHAIN)
  set(options "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}")
endif()

# run(WHAT COMMAND...): fails the check unless COMMAND succeeds; its standard
# output and error end up in `output`.
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed (${result}):\n${output}")
  endif()
  set(output "${output}" PARENT_SCOPE)
endfunction()

set(build "${BINARY}/build")
run(configure "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${build}" ${options} ${hidden})
if(NOT output MATCHES "-- Tesmirov: left out the tests \\([^)\n]+\\), the benchmarks \\([^)\n]+\\)\n")
  message(FATAL_ERROR "the configuration did not say what it left out:\n${output}")
endif()
run(build "${CMAKE_COMMAND}" --build "${build}" --parallel 2)
foreach(dir tests bench)
  if(EXISTS "${build}/${dir}")
    message(FATAL_ERROR "${build}/${dir} was made: its targets were configured")
  endif()
endforeach()

if(TOOLCHAIN)
  # The plain command: into the folder in the build directory that is carried
  # over to Windows.
  run(install "${CMAKE_COMMAND}" --install "${build}")
  file(GLOB prefix "${build}/tesmirov-*-windows-x86_64")
  set(files tesmirov.exe README.md LICENSE docs/windows.md docs/window.png)
else()
  set(prefix "${BINARY}/prefix")
  run(install "${CMAKE_COMMAND}" --install "${build}" --prefix "${prefix}")
  set(files bin/tesmirov share/man/man1/tesmirov.1.gz share/doc/tesmirov/copyright
    share/applications/${ID}.desktop share/metainfo/${ID}.metainfo.xml
    share/icons/hicolor/256x256/apps/${ID}.png)
endif()
foreach(file ${files})
  if(NOT EXISTS "${prefix}/${file}")
    message(FATAL_ERROR "${prefix}/${file} was not installed")
  endif()
endforeach()
if(NOT TOOLCHAIN)
  # An empty answer: the banner, then run-time error 106.
  execute_process(COMMAND "${prefix}/bin/tesmirov" INPUT_FILE /dev/null
    RESULT_VARIABLE result OUTPUT_VARIABLE output)
  if(NOT result EQUAL 106 OR NOT output MATCHES "^Program: Tesmirov\r?\n")
    message(FATAL_ERROR "the installed program did not run as expected: ${result}\n${output}")
  endif()
endif()

# Asked for, the tests are not left out quietly.
execute_process(
  COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${BINARY}/tests-asked-for" ${options}
          -DTESMIROV_TESTS=ON ${hidden}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0 OR NOT output MATCHES "CMake Error[^\n]*\n[^\n]*G(oogle)?Test")
  message(FATAL_ERROR "-DTESMIROV_TESTS=ON without GoogleTest did not fail:\n${output}")
endif()
message(STATUS "built and installed into ${prefix} without GoogleTest and Google Benchmark")
