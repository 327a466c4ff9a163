#!/usr/bin/env bash
# Builds the WebAssembly build with its tests (installing what is missing:
# Emscripten, the browsers, and npm's packages through npm ci) and runs them:
# the unit tests under node, and the page's tests (label browser; the full
# runs, label browser-full, take 100 pauses of a second) in headless Chromium,
# in headless Firefox ESR and in WebKitGTK's MiniBrowser on an X server of
# their own, each starting a server of its own. Prints how long it all took.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh
start=$SECONDS

scripts/install-deps.sh web-test
echo "== WebAssembly build (Emscripten)"
build_web

echo "== its unit tests under node, and the page in Chromium, Firefox and WebKit"
ctest --test-dir build/wasm -j"$(nproc)" --output-on-failure

echo "WebAssembly stage: $((SECONDS - start)) s"
