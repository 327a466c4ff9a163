# Cross-builds the program for another CPU's Linux with Debian's cross
# compiler, TRIPLET-g++, against the sysroot of that architecture's Debian
# libraries that scripts/cross-sysroot.sh unpacks (SDL2, X11, Wayland and the
# run-time libraries). CTest starts the tests under qemu-user with that
# sysroot as the target's root directory. Where there is no sysroot (riscv64,
# whose packages Debian 12 does not carry), the build has no window: the
# fractal library and its tests, on the cross compiler's own libraries.
# scripts/test-arch.sh passes these, from scripts/arches.sh:
#   TESMIROV_CROSS_ARCH       the Debian architecture (i386, s390x, ...)
#   TESMIROV_CROSS_TRIPLET    the cross compiler's triplet (i686-linux-gnu, ...)
#   TESMIROV_CROSS_MULTIARCH  the libraries' folder name (i386-linux-gnu, ...)
#   TESMIROV_CROSS_QEMU       the emulator (qemu-i386, ...)
#   TESMIROV_CROSS_SYSROOT    the sysroot, or nothing for none
foreach(variable TESMIROV_CROSS_ARCH TESMIROV_CROSS_TRIPLET TESMIROV_CROSS_MULTIARCH
                 TESMIROV_CROSS_QEMU)
  if(NOT ${variable})
    message(FATAL_ERROR "cmake/cross-linux.cmake needs ${variable}: use scripts/test-arch.sh")
  endif()
endforeach()
# The compiler checks run in projects of their own, which see only these.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TESMIROV_CROSS_ARCH TESMIROV_CROSS_TRIPLET
  TESMIROV_CROSS_MULTIARCH TESMIROV_CROSS_QEMU TESMIROV_CROSS_SYSROOT)

set(CMAKE_SYSTEM_NAME Linux)
# The triplet's first field: i686, arm, powerpc64le, s390x, mips64el, ...
string(REGEX REPLACE "-.*" "" CMAKE_SYSTEM_PROCESSOR "${TESMIROV_CROSS_TRIPLET}")
set(CMAKE_C_COMPILER ${TESMIROV_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${TESMIROV_CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${TESMIROV_CROSS_MULTIARCH})
# On 32-bit ARM, GCC notes at every std::vector of small structs that their
# passing changed in GCC 7.1: it matters only beside code from GCC 6 or
# older, which nothing here links with.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "arm")
  set(CMAKE_CXX_FLAGS_INIT "-Wno-psabi")
endif()

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(TESMIROV_CROSS_SYSROOT)
  get_filename_component(TESMIROV_CROSS_SYSROOT "${TESMIROV_CROSS_SYSROOT}" ABSOLUTE)
  if(NOT EXISTS "${TESMIROV_CROSS_SYSROOT}/usr/include/SDL2/SDL.h")
    message(FATAL_ERROR "No ${TESMIROV_CROSS_ARCH} sysroot at ${TESMIROV_CROSS_SYSROOT}: "
                        "run scripts/cross-sysroot.sh ${TESMIROV_CROSS_ARCH}")
  endif()
  # The cross compiler brings the C and C++ headers and libraries; the
  # sysroot adds the rest.
  set(CMAKE_SYSROOT "${TESMIROV_CROSS_SYSROOT}")
  # pkg-config's own search path is the machine's, with amd64 libraries.
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "${CMAKE_SYSROOT}")
  set(ENV{PKG_CONFIG_LIBDIR}
    "${CMAKE_SYSROOT}/usr/lib/${TESMIROV_CROSS_MULTIARCH}/pkgconfig:${CMAKE_SYSROOT}/usr/share/pkgconfig")
  set(qemu_root "${CMAKE_SYSROOT}")
else()
  set(CMAKE_FIND_ROOT_PATH /usr/${TESMIROV_CROSS_TRIPLET})
  set(qemu_root /usr/${TESMIROV_CROSS_TRIPLET})
  set(TESMIROV_WINDOW OFF CACHE BOOL "No sysroot: no window libraries" FORCE)
endif()

# The Debian package (cmake/packaging.cmake) is for this architecture, and
# depends on the sysroot's packages of the libraries the program uses.
# dpkg-shlibdeps finds those packages in the database that
# scripts/cross-sysroot.sh writes: cpack needs DPKG_ADMINDIR=build/ARCH-apt/dpkg
# and DEB_HOST_ARCH=ARCH (scripts/package.sh ARCH).
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${TESMIROV_CROSS_ARCH})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
  "${CMAKE_SYSROOT}/lib/${TESMIROV_CROSS_MULTIARCH}"
  "${CMAKE_SYSROOT}/usr/lib/${TESMIROV_CROSS_MULTIARCH}")

# Without qemu the build still works; only the tests cannot run.
find_program(TESMIROV_QEMU ${TESMIROV_CROSS_QEMU})
if(TESMIROV_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TESMIROV_QEMU} -L ${qemu_root})
endif()
