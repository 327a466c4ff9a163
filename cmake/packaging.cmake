# The Debian package: `cpack -G DEB` in a Release build makes
# tesmirov_<version>_amd64.deb with the program, its manual page, its desktop
# entry, icons and AppStream metadata, the licence as the copyright file and a
# changelog. Its dependencies are read from the binary.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)

# Debian's policy wants a changelog beside it, compressed.
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in changelog @ONLY)
find_program(GZIP_PROGRAM gzip REQUIRED)
add_custom_command(OUTPUT changelog.gz
  COMMAND ${GZIP_PROGRAM} -9 -n -k -f changelog
  DEPENDS ${PROJECT_BINARY_DIR}/changelog)
add_custom_target(changelog ALL DEPENDS changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tesmirov)
set(CPACK_PACKAGE_VENDOR "The Tesmirov developers")
set(CPACK_PACKAGE_CONTACT "The Tesmirov developers <tesmirov@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "animated, timed zoom into the Mandelbrot set")
set(CPACK_PACKAGE_DESCRIPTION "Tesmirov asks how sparsely to sample the pixels, then draws 100 frames
of a zoom into the Mandelbrot set in a graphics window (X11 or Wayland)
and prints how long each frame took to draw, to show what sampling saves.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${TESMIROV_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libdecor loads its decoration plugin at run time, so the binary does not name
# it; without it a Wayland window has no title bar and libdecor complains on
# standard error.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libdecor-0-plugin-1-cairo")
include(CPack)
