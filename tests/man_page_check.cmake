# Checks the manual page PAGE with groff's and mandoc's strictest warnings: any
# message at all fails.
foreach(checker "groff;-ww;-z;-man" "mandoc;-T;lint")
  list(GET checker 0 program)
  find_program(path_${program} ${program})
  if(NOT path_${program})
    message(FATAL_ERROR "${program} is missing (scripts/install-deps.sh test installs it)")
  endif()
  list(POP_FRONT checker)
  execute_process(COMMAND ${program} ${checker} "${PAGE}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0 OR NOT output STREQUAL "")
    list(JOIN checker " " options)
    message(FATAL_ERROR "${program} ${options} ${PAGE}: status ${result}\n${output}")
  endif()
endforeach()
