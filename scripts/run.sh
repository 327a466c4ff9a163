#!/usr/bin/env bash
# Builds Tesmirov (installing what is missing) and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh run
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DTESMIROV_TESTS=OFF \
  -DTESMIROV_BENCHMARKS=OFF -DTESMIROV_SANITIZE= >/dev/null
cmake --build build/release --target tesmirov -j"$(nproc)"
exec build/release/program/tesmirov
