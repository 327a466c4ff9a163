# Every relative link and picture of README.md and docs/*.md under SOURCE
# names a file or folder that is there. Links to the web, and a page's own
# anchors, are not followed.
# Usage: cmake -D SOURCE=DIR -P doc_links_check.cmake
file(GLOB pages "${SOURCE}/docs/*.md")
list(PREPEND pages "${SOURCE}/README.md")
set(broken "")
set(checked 0)
foreach(page ${pages})
  file(READ "${page}" text)
  get_filename_component(dir "${page}" DIRECTORY)
  # [text](target) and ![text](target); a target ends at ")" or at a space
  # before a title. Brackets and semicolons would split CMake's lists
  # wrongly: each link's "](" becomes a mark of its own first.
  string(REPLACE ";" " " text "${text}")
  string(REPLACE "](" "<link>" text "${text}")
  string(REGEX REPLACE "[][]" " " text "${text}")
  string(REGEX MATCHALL "<link>[^) \n]+" links "${text}")
  foreach(link ${links})
    string(SUBSTRING "${link}" 6 -1 target)
    if(target MATCHES "^[a-z]+:" OR target MATCHES "^#")
      continue()
    endif()
    string(REGEX REPLACE "#.*$" "" path "${target}")
    math(EXPR checked "${checked} + 1")
    if(NOT EXISTS "${dir}/${path}")
      file(RELATIVE_PATH shown "${SOURCE}" "${page}")
      string(APPEND broken "${shown}: ${target}\n")
    endif()
  endforeach()
endforeach()
if(NOT broken STREQUAL "")
  message(FATAL_ERROR "links to files that are not there:\n${broken}")
endif()
if(checked EQUAL 0)
  message(FATAL_ERROR "no relative link found in ${SOURCE}/README.md and docs/*.md")
endif()
message(STATUS "${checked} relative links name files that are there")
