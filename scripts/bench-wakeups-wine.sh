#!/usr/bin/env bash
# Counts the context switches of tesmirov.exe under Wine while it pauses
# between frames, as scripts/bench-wakeups.sh does for the Linux program: the
# window thread should sleep then. Runs the program with answer 2 under a
# private X server with a window manager and a Wine of its own, and samples from
# 0.1 s after a report line for 0.7 s, well before the next frame:
# - program: every thread of the tesmirov.exe process (Wine's own threads in it
#   included);
# - wineserver: the Wine server of the run's prefix, which carries every
#   message and timer of the program, so it wakes when the program does;
# - other Wine processes: the prefix's services (explorer.exe, services.exe and
#   the like), which are not part of the run but share its server.
# Usage: scripts/bench-wakeups-wine.sh [FRAMES [TESMIROV.EXE]]
set -euo pipefail
cd "$(dirname "$0")/.."

frames=${1:-10}
binary=${2:-build/windows-release/program/tesmirov.exe}

if [[ $# -lt 2 ]]; then
  scripts/install-deps.sh windows
  cmake -S . -B build/windows-release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=Release -DTESMIROV_TESTS=OFF -DTESMIROV_BENCHMARKS=OFF >/dev/null
  cmake --build build/windows-release --target tesmirov -j"$(nproc)" >/dev/null
fi

export WINEPREFIX=$PWD/build/windows/wineprefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

# switches PID...: the voluntary and involuntary context switches of all
# threads of these processes.
switches() {
  local pid
  for pid in "$@"; do cat /proc/"$pid"/task/*/status 2>/dev/null || true; done |
    awk '/^(non)?voluntary_ctxt_switches/ { n += $2 } END { print n + 0 }'
}
# prefix_processes: the processes of this Wine prefix, the Wine server first.
# The prefix's server works in a directory named after the prefix's device and
# inode (server-DEV-INODE, under /tmp).
prefix_processes() {
  local server_dir pid
  server_dir=$(printf 'server-%x-%x' $(stat -c '%d %i' "$WINEPREFIX"))
  for pid in $(pgrep -x 'wineserver(64)?'); do
    [[ "$(readlink /proc/"$pid"/cwd 2>/dev/null)" == */"$server_dir" ]] && echo "$pid"
  done
  for pid in $(pgrep -f '\.exe'); do
    { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" &&
      echo "$pid"
  done
  return 0
}
export -f switches prefix_processes
export frames binary

# A Wine started while the last wineserver of the prefix is still going down
# fails at once.
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true

scripts/with-display.sh bash -c '
  wineboot --init
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  wine "$binary" <<<2 >"$fifo" &
  pid=$!  # wine becomes the program: the same process
  exec 3<"$fifo"
  rm "$fifo"
  total=(0 0 0) seconds=0
  frame=0
  while ((frame < frames)) && IFS= read -r -u 3 line; do
    [[ "$line" == *narysowano* ]] || continue
    # A later line already waiting: this pause is over.
    read -r -t 0 -u 3 && continue
    frame=$((frame + 1))
    if ((frame == 1)); then
      server=$(prefix_processes | head -n 1)
      others=$(prefix_processes | tail -n +2 | grep -vx "$pid" | tr "\n" " ")
      echo "program $pid ($(cat /proc/$pid/comm), $(ls /proc/$pid/task | wc -l) threads)," \
        "wineserver $server, other Wine processes: $others"
    fi
    sleep 0.1  # the last present of the frame
    before=($(switches "$pid") $(switches "$server") $(switches $others))
    start=$(date +%s.%N)
    sleep 0.7
    after=($(switches "$pid") $(switches "$server") $(switches $others))
    end=$(date +%s.%N)
    awk -v f="$frame" -v p=$((after[0] - before[0])) -v w=$((after[1] - before[1])) \
      -v o=$((after[2] - before[2])) -v s="$start" -v e="$end" "BEGIN {
        d = e - s
        printf \"frame %d pause, %.2f s: program %.1f/s, wineserver %.1f/s, other Wine processes %.1f/s\n\",
          f, d, p / d, w / d, o / d }"
    for i in 0 1 2; do total[i]=$((total[i] + after[i] - before[i])); done
    seconds=$(awk -v a="$seconds" -v s="$start" -v e="$end" "BEGIN { print a + e - s }")
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  awk -v p="${total[0]}" -v w="${total[1]}" -v o="${total[2]}" -v d="$seconds" "BEGIN {
    printf \"all pauses, %.2f s: program %d switches, %.1f per second; wineserver %.1f per second; other Wine processes %.1f per second\n\",
      d, p, p / d, w / d, o / d }"
  wineserver -k'
