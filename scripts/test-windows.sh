#!/usr/bin/env bash
# Builds the Windows program with the MinGW-w64 cross compiler (installing what
# is missing) and tests it under Wine: the unit tests, then tesmirov.exe driven
# from outside against a private X server (scripts/with-display.sh), then the
# zip package. Wine's prefix lives in build/windows/wineprefix.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

scripts/install-deps.sh windows
jobs=$(nproc)

wine_environment

echo "== Windows build (MinGW-w64)"
build_tests build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake

echo "== Windows unit tests under Wine"
under_wine ctest --test-dir build/windows -j"$jobs" --output-on-failure

echo "== tesmirov.exe under Wine, end to end"
build_tests build/windows-e2e --target wine_e2e_test \
  -DTESMIROV_WINDOWS_EXE="$PWD/build/windows/program/tesmirov.exe"
under_wine ctest --test-dir build/windows-e2e -L wine -j"$jobs" --output-on-failure

echo "== Windows package"
(cd build/windows && cpack)
package=$(echo build/windows/tesmirov-*-windows-x86_64.zip)
unzip -l "$package"
# The packed (stripped) program runs on its own: no input gives run-time error 106.
rm -rf build/windows/package-check
unzip -q -d build/windows/package-check "$package"
status=0
wine build/windows/package-check/*/tesmirov.exe </dev/null >build/windows/package-check/output.txt ||
  status=$?
stop_wine
if [[ $status -ne 106 ]] || ! head -n 1 build/windows/package-check/output.txt | grep -q '^Program: Tesmirov'; then
  echo "the packed tesmirov.exe did not run as expected (status $status)" >&2
  exit 1
fi
echo "packed tesmirov.exe runs: status $status"
