#!/usr/bin/env bash
# Cross-builds the program for 64-bit ARM Linux (installing what is missing,
# and unpacking the arm64 sysroot: scripts/aarch64-sysroot.sh) and tests it
# under qemu-user: the unit tests, then the program driven from this machine's
# side against a private X server (scripts/with-display.sh), then the arm64
# Debian package (scripts/package.sh aarch64). Prints how long it all took.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh
start=$SECONDS

scripts/install-deps.sh aarch64
scripts/aarch64-sysroot.sh
jobs=$(nproc)

echo "== 64-bit ARM build (aarch64-linux-gnu)"
build_tests build/aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake

echo "== 64-bit ARM unit tests under qemu-user"
ctest --test-dir build/aarch64 -j"$jobs" --output-on-failure

echo "== the 64-bit ARM program under qemu-user, end to end"
build_tests build/aarch64-e2e --target aarch64_e2e_test \
  -DTESMIROV_AARCH64_EXE="$PWD/build/aarch64/program/tesmirov" \
  -DTESMIROV_AARCH64_SYSROOT="$PWD/build/aarch64-sysroot"
scripts/with-display.sh ctest --test-dir build/aarch64-e2e -L aarch64 --output-on-failure

echo "== 64-bit ARM Debian package"
scripts/package.sh aarch64

echo "64-bit ARM stage: $((SECONDS - start)) s"
