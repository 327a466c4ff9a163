#!/usr/bin/env bash
# Measures what the real window costs the drawing: frames FIRST..LAST at full
# sampling drawn onto the window (under a private X server with a window
# manager) against the same frames drawn onto the in-memory surface, in
# alternating runs, and the peak memory of the process with the window open.
# With --wayland the window is a Wayland one, under Weston nested in that X
# server (scripts/with-weston.sh). Then the real program's start is timed on
# the same desktop, with its peak memory and any OpenGL libraries it maps
# (scripts/bench-startup.sh).
# Usage: scripts/bench-window.sh [--wayland] [RUNS [FIRST LAST]]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

wayland=
if [[ "${1:-}" == --wayland ]]; then
  wayland=scripts/with-weston.sh
  shift
fi

runs=${1:-3}
first=${2:-1}
last=${3:-12}

scripts/install-deps.sh test
build_release window_frames >/dev/null

measure() {  # measure window|memory: prints "drawing_seconds max_rss_kib process_cpu_seconds"
  local out launcher=()
  [[ "$1" == window && -n "$wayland" ]] && launcher=("$wayland")
  out=$( { "${launcher[@]}" /usr/bin/time -f 'rss %M cpu %U %S' build/release/bench/window_frames \
    "$1" "$first" "$last"; } 2>&1)
  printf '%s %s\n' "$(sed -n 's/^total: \([0-9.]*\) s$/\1/p' <<<"$out")" \
    "$(awk '/^rss / { print $2, $4 + $5 }' <<<"$out")"
}
export -f measure
export first last wayland

scripts/with-display.sh bash -c '
  for run in $(seq '"$runs"'); do
    read -r memory memory_rss memory_cpu < <(measure memory)
    read -r window window_rss window_cpu < <(measure window)
    awk -v r="$run" -v m="$memory" -v w="$window" -v mr="$memory_rss" -v wr="$window_rss" \
      -v mc="$memory_cpu" -v wc="$window_cpu" "BEGIN {
        printf \"run %d: drawing memory %.2f s, window %.2f s, window/memory %.3f;\", r, m, w, w / m
        printf \" process CPU memory %.2f s, window %.2f s;\", mc, wc
        printf \" max RSS memory %.1f MiB, window %.1f MiB\n\", mr / 1024, wr / 1024 }"
  done'

desktop=x11
[[ -n "$wayland" ]] && desktop=weston
scripts/bench-startup.sh "$runs" "$desktop"
