#!/usr/bin/env bash
# The program's own drawing times for frames 1..12 at full sampling: runs
# each given tesmirov binary in turn, RUNS times, with the answer 0, reads its
# timing lines for frames 1..12, stops it by its pid, and prints the times and
# their sum. Run it under a display, e.g.
#   scripts/with-display.sh bench/program-frames.sh 3 OTHER/tesmirov build/release/program/tesmirov
# to compare two builds alternately.
set -u
runs=$1
shift
one() {
  local bin=$1 dir fifo out pid
  dir=$(mktemp -d)
  fifo=$dir/in
  out=$dir/out
  mkfifo "$fifo"
  "$bin" <"$fifo" >"$out" 2>/dev/null &
  pid=$!
  exec 3>"$fifo"
  echo 0 >&3
  while [ "$(grep -c 'narysowano w:' "$out")" -lt 12 ] && kill -0 "$pid" 2>/dev/null; do sleep 0.2; done
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  exec 3>&-
  # The first line also holds the prompt: the time is the last field.
  tr -d '\r' <"$out" | awk -v b="$bin" '/narysowano w:/ && n < 12 { s += $NF; t = t " " $NF; n++ }
    END { printf "%s: frames 1-12 total %.2f s:%s\n", b, s, t }'
  rm -rf "$dir"
}
for _ in $(seq "$runs"); do
  for bin in "$@"; do one "$bin"; done
done
