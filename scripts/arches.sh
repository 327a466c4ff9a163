# Sourced by the scripts of the cross builds: each Debian architecture they
# build for, with its GNU triplet (the cross compiler's prefix), its qemu-user
# emulator and its name for CMake.
# shellcheck shell=bash

# The architectures, in the order the scripts go through them.
cross_arches=(arm64 armhf armel i386 ppc64el s390x mips64el riscv64)

# cross_arch_known ARCH: whether ARCH is one of them.
cross_arch_known() {
  local arch
  for arch in "${cross_arches[@]}"; do [[ $arch == "$1" ]] && return 0; done
  return 1
}

# cross_triplet ARCH: the triplet of Debian's cross compiler, g++-TRIPLET.
cross_triplet() {
  case $1 in
    arm64) echo aarch64-linux-gnu ;;
    armhf) echo arm-linux-gnueabihf ;;
    armel) echo arm-linux-gnueabi ;;
    i386) echo i686-linux-gnu ;;
    ppc64el) echo powerpc64le-linux-gnu ;;
    s390x) echo s390x-linux-gnu ;;
    mips64el) echo mips64el-linux-gnuabi64 ;;
    riscv64) echo riscv64-linux-gnu ;;
    *) return 1 ;;
  esac
}

# cross_qemu ARCH: the qemu-user emulator that runs its programs.
cross_qemu() {
  case $1 in
    arm64) echo qemu-aarch64 ;;
    armhf | armel) echo qemu-arm ;;
    i386) echo qemu-i386 ;;
    ppc64el) echo qemu-ppc64le ;;
    s390x) echo qemu-s390x ;;
    mips64el) echo qemu-mips64el ;;
    riscv64) echo qemu-riscv64 ;;
    *) return 1 ;;
  esac
}

# cross_has_archive ARCH: whether Debian 12's archive holds ARCH's packages,
# so that a sysroot of its libraries can be made (riscv64 comes with Debian 13).
cross_has_archive() {
  [[ $1 != riscv64 ]]
}

# cross_multiarch ARCH: the folder of its libraries, /usr/lib/MULTIARCH.
cross_multiarch() {
  case $1 in
    i386) echo i386-linux-gnu ;;
    *) cross_triplet "$1" ;;
  esac
}

# cross_cmake_options ARCH [--no-window]: what configures a build for ARCH
# with cmake/cross-linux.cmake, against build/ARCH-sysroot where the archive
# has ARCH (scripts/cross-sysroot.sh makes it); with --no-window, or where
# it has not, a build without a window on the cross compiler's own libraries.
cross_cmake_options() {
  local sysroot=""
  cross_has_archive "$1" && [[ ${2:-} != --no-window ]] && sysroot=$PWD/build/$1-sysroot
  printf '%s\n' -DCMAKE_TOOLCHAIN_FILE=cmake/cross-linux.cmake -DTESMIROV_CROSS_ARCH="$1" \
    -DTESMIROV_CROSS_TRIPLET="$(cross_triplet "$1")" \
    -DTESMIROV_CROSS_MULTIARCH="$(cross_multiarch "$1")" \
    -DTESMIROV_CROSS_QEMU="$(cross_qemu "$1")" -DTESMIROV_CROSS_SYSROOT="$sysroot"
}

# cross_file_says ARCH: what file(1) says of its programs' machine.
cross_file_says() {
  case $1 in
    arm64) echo 'ARM aarch64' ;;
    armhf | armel) echo 'ARM, EABI5' ;;
    i386) echo 'Intel 80386' ;;
    ppc64el) echo '64-bit PowerPC' ;;
    s390x) echo 'IBM S/390' ;;
    mips64el) echo 'MIPS, MIPS64' ;;
    riscv64) echo 'RISC-V' ;;
    *) return 1 ;;
  esac
}
