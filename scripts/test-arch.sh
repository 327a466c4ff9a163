#!/usr/bin/env bash
# Cross-builds Tesmirov for another CPU's Linux and tests it under qemu-user.
# ARCH is a Debian architecture: arm64, armhf, armel, i386, ppc64el, s390x,
# mips64el or riscv64 (scripts/arches.sh). Installs what is missing (Debian's
# cross compiler for ARCH: scripts/install-deps.sh ARCH), unpacks ARCH's
# libraries into build/ARCH-sysroot (scripts/cross-sysroot.sh), builds the
# program, its libraries (the fractal library's static libraries among them)
# and its tests into build/ARCH, then runs the tests under qemu-user.
#
# riscv64, which Debian ships from version 13 on, has no archive in Debian 12
# to make a sysroot from: there the build has no window (the fractal library,
# the Graph library in memory, and their tests), on the cross compiler's own
# libraries in /usr/riscv64-linux-gnu.
#
# Usage: scripts/test-arch.sh ARCH [--build-only | --run | --digests | --e2e]
#   --build-only  only builds
#   --run         builds the program and runs it under qemu-user on the
#                 current display (DISPLAY or WAYLAND_DISPLAY), for a person
#                 to try; its terminal is this one
#   --digests     only the tests of every evaluator against the recorded
#                 digests and orbits, not the whole suite, from a build
#                 without a window in build/ARCH-digests (no sysroot needed)
#   --e2e         only the program under qemu-user, driven from this
#                 machine's side against a private X server
#                 (scripts/with-display.sh), its frame read back from the screen
# Prints how long it took.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh
source scripts/arches.sh
start=$SECONDS

usage() {
  echo "usage: scripts/test-arch.sh ARCH [--build-only | --run | --digests | --e2e]" >&2
  echo "ARCH: ${cross_arches[*]}" >&2
  exit 2
}
[[ $# -ge 1 && $# -le 2 ]] || usage
arch=$1
mode=${2:-all}
cross_arch_known "$arch" || usage
case $mode in all | --build-only | --run | --digests | --e2e) ;; *) usage ;; esac
[[ $mode == --e2e ]] && ! cross_has_archive "$arch" && {
  echo "$arch: no window in this build (no Debian 12 archive): nothing to run end to end" >&2
  exit 2
}

triplet=$(cross_triplet "$arch")
qemu=$(cross_qemu "$arch")
root=/usr/$triplet
build=build/$arch
scripts/install-deps.sh "$arch"
if [[ $mode == --digests ]]; then
  # The fractal arithmetic needs no window: a build of its own without one,
  # on the cross compiler's own libraries, needs no sysroot.
  build=build/$arch-digests
  mapfile -t options < <(cross_cmake_options "$arch" --no-window)
else
  if cross_has_archive "$arch"; then
    scripts/cross-sysroot.sh "$arch"
    root=$PWD/build/$arch-sysroot
  fi
  mapfile -t options < <(cross_cmake_options "$arch")
fi

echo "== $arch build ($triplet)"
if [[ $mode == --run ]]; then
  build_tests "build/$arch" --target tesmirov "${options[@]}"
  [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]] || { echo "no display to run on" >&2; exit 1; }
  exec "$qemu" -L "$root" "build/$arch/program/tesmirov"
elif [[ $mode == --e2e ]]; then
  build_tests "build/$arch" --target tesmirov "${options[@]}"
elif [[ $mode == --digests ]]; then
  build_tests "$build" --target portable_rule_test "${options[@]}"
  cmake --build "$build" --target escape_time_test uint128_test -j"$(nproc)"
else
  build_tests "build/$arch" "${options[@]}"
fi

if [[ $mode == all || $mode == --digests ]]; then
  echo "== $arch tests under qemu-user ($qemu)"
  filter=()
  # The recorded digests and orbits, every evaluator of the build's; the
  # 128-bit integers that the integer rule rests on.
  [[ $mode == --digests ]] && filter=(-R 'PortableRule|EscapeTime|PortableUint128')
  ctest --test-dir "$build" -j"$(nproc)" --output-on-failure "${filter[@]}"
fi

if [[ $mode == all || $mode == --e2e ]] && cross_has_archive "$arch"; then
  echo "== the $arch program under qemu-user, end to end"
  build_tests build/cross-e2e --target cross_e2e_test \
    -DTESMIROV_CROSS_PROGRAM="$PWD/build/$arch/program/tesmirov" \
    -DTESMIROV_CROSS_PROGRAM_ROOT="$root" -DTESMIROV_CROSS_PROGRAM_QEMU="$qemu" \
    -DTESMIROV_CROSS_PROGRAM_TRIPLET="$triplet"
  scripts/with-display.sh ctest --test-dir build/cross-e2e -L cross --output-on-failure
fi

echo "$arch: $((SECONDS - start)) s"
