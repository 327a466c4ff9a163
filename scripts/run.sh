#!/usr/bin/env bash
# Builds Tesmirov (installing what is missing) and runs it. The build says one
# line; its log (build/release-build.log) is shown only when it fails, so that
# what the user reads next is the program.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

scripts/install-deps.sh run
mkdir -p build
log=build/release-build.log
echo "Building Tesmirov in build/release/ ..."
if ! build_release tesmirov >"$log" 2>&1; then
  cat "$log" >&2
  echo "The build failed; its log is above, and in $log." >&2
  exit 1
fi
exec build/release/program/tesmirov
