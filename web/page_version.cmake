# Installs the page's service worker (run by cmake --install, after the page's
# other files): the template isolation_worker.js with the names of the files
# it keeps for a load without the network (page_names) and a version made of
# their contents and its own, so that each build's files are kept apart from
# the last one's and a new build's worker replaces them.
set(folder "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
file(SHA256 "${worker_template}" digests)
foreach(name IN LISTS page_names)
  if(NOT EXISTS "${folder}/${name}")
    message(FATAL_ERROR "The page's service worker would keep ${name}, which is not installed")
  endif()
  file(SHA256 "${folder}/${name}" digest)
  string(APPEND digests "\n${name} ${digest}")
endforeach()
string(SHA256 version "${digests}")
string(SUBSTRING "${version}" 0 16 PAGE_VERSION)
list(TRANSFORM page_names PREPEND "'")
list(TRANSFORM page_names APPEND "'")
list(JOIN page_names ", " PAGE_FILES)
message(STATUS "Installing: ${folder}/isolation_worker.js (version ${PAGE_VERSION})")
configure_file("${worker_template}" "${folder}/isolation_worker.js" @ONLY)
