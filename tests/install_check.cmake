# Installs the build in BUILD into a fresh PREFIX and checks that the program
# lands in PREFIX/bin and runs from there, its manual page in
# PREFIX/share/man/man1, and its desktop entry, icons and AppStream metadata
# where the desktop looks (desktop_entry_test checks them further).
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}"
  RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(file bin/tesmirov share/man/man1/tesmirov.1.gz share/applications/${ID}.desktop
    share/metainfo/${ID}.metainfo.xml share/icons/hicolor/48x48/apps/${ID}.png
    share/icons/hicolor/128x128/apps/${ID}.png share/icons/hicolor/256x256/apps/${ID}.png)
  if(NOT EXISTS "${PREFIX}/${file}")
    message(FATAL_ERROR "${PREFIX}/${file} is missing")
  endif()
endforeach()
# execute_process hands back CR LF as LF.
execute_process(COMMAND "${PREFIX}/bin/tesmirov" INPUT_FILE /dev/null
  RESULT_VARIABLE result OUTPUT_VARIABLE output)
if(NOT result EQUAL 106 OR NOT output MATCHES "^Program: Tesmirov\r?\n")
  message(FATAL_ERROR "the installed program did not run as expected: ${result}\n${output}")
endif()
