# Cross-builds the program for 64-bit ARM Linux with Debian's aarch64-linux-gnu
# cross compiler, against the arm64 sysroot that scripts/aarch64-sysroot.sh
# unpacks (SDL2, X11, Wayland and the run-time libraries). CTest starts the
# tests under qemu-user with that sysroot as the target's root directory.
# Usage: cmake -S . -B build/aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

set(TESMIROV_AARCH64_SYSROOT "${CMAKE_CURRENT_LIST_DIR}/../build/aarch64-sysroot"
  CACHE PATH "The arm64 sysroot (scripts/aarch64-sysroot.sh)")
get_filename_component(TESMIROV_AARCH64_SYSROOT "${TESMIROV_AARCH64_SYSROOT}" ABSOLUTE)
# The compiler checks run in projects of their own, which see only these.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TESMIROV_AARCH64_SYSROOT)
if(NOT EXISTS "${TESMIROV_AARCH64_SYSROOT}/usr/include/SDL2/SDL.h")
  message(FATAL_ERROR "No arm64 sysroot at ${TESMIROV_AARCH64_SYSROOT}: run scripts/aarch64-sysroot.sh")
endif()

# The cross compiler brings the C and C++ headers and libraries; the sysroot
# adds the rest.
set(CMAKE_SYSROOT "${TESMIROV_AARCH64_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config's own search path is the machine's, with amd64 libraries.
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${CMAKE_SYSROOT}")
set(ENV{PKG_CONFIG_LIBDIR}
  "${CMAKE_SYSROOT}/usr/lib/aarch64-linux-gnu/pkgconfig:${CMAKE_SYSROOT}/usr/share/pkgconfig")

# The Debian package (cmake/packaging.cmake) is for arm64, and depends on the
# sysroot's packages of the libraries the program uses. dpkg-shlibdeps finds
# those packages in the database that scripts/aarch64-sysroot.sh writes: cpack
# needs DPKG_ADMINDIR=build/aarch64-apt/dpkg and DEB_HOST_ARCH=arm64.
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
  "${CMAKE_SYSROOT}/lib/aarch64-linux-gnu" "${CMAKE_SYSROOT}/usr/lib/aarch64-linux-gnu")

# Without qemu the build still works; only the tests cannot run.
find_program(TESMIROV_QEMU_AARCH64 qemu-aarch64)
if(TESMIROV_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TESMIROV_QEMU_AARCH64} -L ${CMAKE_SYSROOT})
endif()
