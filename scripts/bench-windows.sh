#!/usr/bin/env bash
# Compares the drawing time of frames 1..12 at full sampling: the Linux
# program against tesmirov.exe under Wine, both drawing onto their window on a
# private X server with a window manager (scripts/with-display.sh), in
# alternating runs. The times are the programs' own report lines, summed.
# Usage: scripts/bench-windows.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-3}

scripts/install-deps.sh windows
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DTESMIROV_TESTS=OFF \
  -DTESMIROV_BENCHMARKS=OFF >/dev/null
cmake --build build/release --target tesmirov -j"$(nproc)" >/dev/null
cmake -S . -B build/windows-release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DTESMIROV_TESTS=OFF -DTESMIROV_BENCHMARKS=OFF >/dev/null
cmake --build build/windows-release --target tesmirov -j"$(nproc)" >/dev/null

export WINEPREFIX=$PWD/build/windows/wineprefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

# frames COMMAND...: the seconds of the first 12 report lines, one line. The
# program ends at its next line, when nobody reads it any more.
frames() {
  printf '0\r\n' | "$@" | grep -m 12 '^narysowano w:' |
    awk '{ sub(/\r$/, ""); printf "%s ", $3; total += $3 } END { printf "total %.2f\n", total }'
}
export -f frames

scripts/with-display.sh bash -c '
  wineboot --init
  for run in $(seq '"$runs"'); do
    echo "run $run linux: $(frames build/release/program/tesmirov)"
    echo "run $run wine:  $(frames wine build/windows-release/program/tesmirov.exe)"
  done
  wineserver -k'
