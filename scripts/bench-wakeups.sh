#!/usr/bin/env bash
# Counts the context switches of the real program, all its threads together,
# while it pauses between frames: the window thread should sleep then. Runs the
# program with answer 2 under a private X server with a window manager (or,
# with --wayland, under Weston nested in it) and samples
# /proc/PID/task/*/status from 0.1 s after a report line for 0.7 s, well before
# the next frame.
# Usage: scripts/bench-wakeups.sh [--wayland] [FRAMES [BINARY]]
set -euo pipefail
cd "$(dirname "$0")/.."

launcher=(scripts/with-display.sh)
if [[ "${1:-}" == --wayland ]]; then
  launcher+=(scripts/with-weston.sh)
  shift
fi
frames=${1:-10}
binary=${2:-build/release/program/tesmirov}

if [[ $# -lt 2 ]]; then
  scripts/install-deps.sh test
  cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DTESMIROV_TESTS=OFF >/dev/null
  cmake --build build/release --target tesmirov -j"$(nproc)" >/dev/null
fi

# switches PID: the voluntary and involuntary context switches of all threads.
switches() {
  cat /proc/"$1"/task/*/status 2>/dev/null |
    awk '/^(non)?voluntary_ctxt_switches/ { n += $2 } END { print n + 0 }'
}
export -f switches
export frames binary

"${launcher[@]}" bash -c '
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  "$binary" <<<2 >"$fifo" &
  pid=$!
  exec 3<"$fifo"
  rm "$fifo"
  total=0 seconds=0
  frame=0
  while ((frame < frames)) && IFS= read -r -u 3 line; do
    [[ "$line" == *narysowano* ]] || continue
    # A later line already waiting: this pause is over.
    read -r -t 0 -u 3 && continue
    frame=$((frame + 1))
    sleep 0.1  # the last present of the frame
    before=$(switches "$pid"); start=$(date +%s.%N)
    sleep 0.7
    after=$(switches "$pid"); end=$(date +%s.%N)
    awk -v f="$frame" -v n=$((after - before)) -v s="$start" -v e="$end" \
      "BEGIN { printf \"frame %d pause: %d switches in %.2f s, %.1f per second\n\", f, n, e - s, n / (e - s) }"
    total=$((total + after - before))
    seconds=$(awk -v a="$seconds" -v s="$start" -v e="$end" "BEGIN { print a + e - s }")
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  awk -v n="$total" -v s="$seconds" "BEGIN { printf \"all pauses: %d switches in %.2f s, %.1f per second\n\", n, s, n / s }"'
