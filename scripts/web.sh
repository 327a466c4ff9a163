#!/usr/bin/env bash
# Builds Tesmirov for the web (installing what is missing: Emscripten, and
# xterm.js through npm ci) into build/web/, and serves it on 127.0.0.1 with
# the two headers that make the page cross-origin isolated, as it needs
# (Cross-Origin-Opener-Policy: same-origin, Cross-Origin-Embedder-Policy:
# require-corp). Stop the server with Ctrl+C.
# Usage: scripts/web.sh [--port N] [--build-only]
#   --port N      serve on port N (default 8000; 0 takes a free one)
#   --build-only  build build/web/ and serve nothing
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

usage() { sed -n 's/^# \{0,1\}//; 7,9p' "$0"; }
port=8000
build_only=0
while [[ $# -gt 0 ]]; do
  case $1 in
    --port) [[ $# -ge 2 ]] || { usage >&2; exit 2; }; port=$2; shift 2 ;;
    --port=*) port=${1#--port=}; shift ;;
    --build-only) build_only=1; shift ;;
    -h|--help) usage; exit 0 ;;
    *) echo "scripts/web.sh: unknown argument '$1'" >&2; usage >&2; exit 2 ;;
  esac
done
if [[ ! $port =~ ^[0-9]+$ ]] || ((10#$port > 65535)); then
  echo "scripts/web.sh: the port must be a number from 0 to 65535, not '$port'" >&2
  exit 2
fi

scripts/install-deps.sh web
build_web tesmirov
echo "The page is in build/web/."
[[ $build_only -eq 1 ]] && exit 0
exec node scripts/serve-web.mjs build/web --port "$port"
