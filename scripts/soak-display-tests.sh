#!/usr/bin/env bash
# Runs every test that drives a display (labels window, x11, wayland,
# e2e-display, e2e-full, e2e-desktop) RUNS times in a row each, against a
# private X server (scripts/with-display.sh), optionally beside two busy loops
# as on a loaded machine. A test counts as passing only when all of its runs pass.
# Usage: scripts/soak-display-tests.sh [--busy] [--jobs N] [--label REGEX] [--exclude REGEX] BUILD_DIR RUNS
# (--jobs: tests at a time, 2 unless given; the full runs mostly pause, so
# more than the cores is fine. --label narrows the labels, --exclude leaves out
# the tests whose names match.)
set -euo pipefail
cd "$(dirname "$0")/.."

busy=0
jobs=2
labels='window|x11|wayland|e2e-display|e2e-full|e2e-desktop'
exclude=()
while [[ $# -gt 2 ]]; do
  case $1 in
    --busy) busy=1; shift ;;
    --jobs) jobs=$2; shift 2 ;;
    --label) labels=$2; shift 2 ;;
    --exclude) exclude=(-E "$2"); shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done
[[ $# -eq 2 ]] || { sed -n 's/^# Usage: //p' "$0" >&2; exit 2; }
build=$1
runs=$2

loops=()
stop_loops() { [[ ${#loops[@]} -eq 0 ]] || kill "${loops[@]}" 2>/dev/null || true; }
trap stop_loops EXIT
if [[ $busy == 1 ]]; then
  for _ in 1 2; do
    yes >/dev/null &
    loops+=($!)
  done
fi

echo "== $runs runs in a row of each display test in $build$([[ $busy == 1 ]] && echo ', beside two busy loops')"
scripts/with-display.sh ctest --test-dir "$build" -L "$labels" "${exclude[@]}" --repeat until-fail:"$runs" \
  -j"$jobs" --output-on-failure
