# Windows: a zip with the program, the README, the guides it links to and the
# licence (`cmake --build build/windows --target package`).
install(FILES README.md LICENSE DESTINATION .)
install(DIRECTORY docs/ DESTINATION docs FILES_MATCHING PATTERN "*.md" PATTERN "*.png")
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME tesmirov-${PROJECT_VERSION}-windows-x86_64)
# Cross-built on another system, `cmake --install` fills a folder to carry over
# to Windows, laid out as the zip is, instead of the system's own /usr/local.
if(CMAKE_CROSSCOMPILING AND CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX ${PROJECT_BINARY_DIR}/${CPACK_PACKAGE_FILE_NAME} CACHE PATH
    "Install path prefix" FORCE)
endif()
set(CPACK_STRIP_FILES ON)
include(CPack)
