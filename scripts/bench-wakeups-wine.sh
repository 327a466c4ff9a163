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
  dir=$(mktemp -d)
  mkfifo "$dir/in" "$dir/out"
  wine "$binary" <"$dir/in" >"$dir/out" &
  pid=$!  # wine becomes the program: the same process
  exec 4>"$dir/in" 3<"$dir/out"
  rm -r "$dir"

  # sample LABEL: the switches per second of the program, the Wine server and
  # the other Wine processes over 0.7 s, printed after LABEL.
  rates=()
  sample() {
    local before after start end i o=0
    before=($(switches "$pid") $(switches "$server"))
    for i in $others; do before+=($(switches "$i")); done
    start=$(date +%s.%N)
    sleep 0.7
    after=($(switches "$pid") $(switches "$server"))
    for i in $others; do after+=($(switches "$i")); done
    end=$(date +%s.%N)
    # A process that ended meanwhile counts nothing.
    for ((i = 2; i < ${#before[@]}; i++)); do
      ((after[i] > before[i])) && o=$((o + after[i] - before[i]))
    done
    rates=($(awk -v s="$start" -v e="$end" -v p=$((after[0] - before[0])) \
      -v w=$((after[1] - before[1])) -v o=$o \
      "BEGIN { d = e - s; printf \"%.2f %d %.1f %.1f %.1f\", d, p, p / d, w / d, o / d }"))
    echo "$1, ${rates[0]} s: program ${rates[2]}/s, wineserver ${rates[3]}/s," \
      "other Wine processes ${rates[4]}/s"
  }

  # The banner ends with a line ">", the prompt follows without a line end.
  while IFS= read -r -u 3 line && [[ "$line" != ">"* ]]; do :; done
  server=$(prefix_processes | head -n 1)
  others=$(prefix_processes | tail -n +2 | grep -vx "$pid" | tr "\n" " ")
  echo "program $pid ($(cat /proc/$pid/comm)), wineserver $server, other Wine processes: $others"
  sleep 0.5
  sample "at the prompt, no window yet"
  echo 2 >&4

  seconds=0 switches=0 server_rates=() other_rates=()
  frame=0
  while ((frame < frames)) && IFS= read -r -u 3 line; do
    [[ "$line" == *narysowano* ]] || continue
    # A later line already waiting: this pause is over.
    read -r -t 0 -u 3 && continue
    frame=$((frame + 1))
    sleep 0.1  # the last present of the frame
    sample "frame $frame pause ($(ls /proc/$pid/task | wc -l) threads)"
    seconds=$(awk -v a="$seconds" -v d="${rates[0]}" "BEGIN { print a + d }")
    switches=$((switches + rates[1]))
    server_rates+=("${rates[3]}")
    other_rates+=("${rates[4]}")
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  median() { printf "%s\n" "$@" | sort -g | awk "{ v[NR] = \$1 } END { print v[int((NR + 1) / 2)] }"; }
  awk -v n="$switches" -v d="$seconds" -v w="$(median "${server_rates[@]}")" \
    -v o="$(median "${other_rates[@]}")" "BEGIN {
      printf \"all %d pauses, %.2f s: program %d switches, %.1f per second\n\", '"$frames"', d, n, n / d
      printf \"median pause: wineserver %.1f per second, other Wine processes %.1f per second\n\", w, o }"
  wineserver -k'
