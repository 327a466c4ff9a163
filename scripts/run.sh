#!/usr/bin/env bash
# Builds Tesmirov (installing what is missing) and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

scripts/install-deps.sh run
build_release tesmirov
exec build/release/program/tesmirov
