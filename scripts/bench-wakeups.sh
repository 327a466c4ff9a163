#!/usr/bin/env bash
# Counts the context switches of the real program, all its threads together,
# while it pauses between frames: the window thread should sleep then. Runs the
# program with answer 2 under a private X server with a window manager (or,
# with --wayland, under Weston nested in it) and samples
# /proc/PID/task/*/status from 0.1 s after a report line for 0.7 s, well before
# the next frame.
# With --wine, the same for tesmirov.exe under a Wine of its own, sampled at
# the prompt too, and beside it:
# - program: every thread of the tesmirov.exe process (Wine's own threads in it
#   included);
# - wineserver: the Wine server of the run's prefix, which carries every
#   message and timer of the program, so it wakes when the program does;
# - other Wine processes: the prefix's services (explorer.exe, services.exe and
#   the like), which are not part of the run but share its server.
# Usage: scripts/bench-wakeups.sh [--wayland | --wine] [FRAMES [BINARY]]
#   BINARY: the program to run, built when not given: build/release/program/tesmirov,
#   with --wine build/windows-release/program/tesmirov.exe
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

launcher=(scripts/with-display.sh)
wine=
case ${1:-} in
  --wayland) launcher+=(scripts/with-weston.sh); shift ;;
  --wine) wine=1; shift ;;
esac
frames=${1:-10}
if [[ -n "$wine" ]]; then
  binary=${2:-build/windows-release/program/tesmirov.exe}
else
  binary=${2:-build/release/program/tesmirov}
fi

if [[ $# -lt 2 ]]; then
  if [[ -n "$wine" ]]; then
    scripts/install-deps.sh windows
    build_windows_release tesmirov >/dev/null
  else
    scripts/install-deps.sh test
    build_release tesmirov >/dev/null
  fi
fi

# next_pause: reads the program's output, on descriptor 3, up to the next
# report line that no other line follows yet: the program pauses from there.
# Fails at the output's end.
next_pause() {
  local line
  while IFS= read -r -u 3 line; do
    [[ "$line" == *narysowano* ]] || continue
    # A later line already waiting: this pause is over.
    read -r -t 0 -u 3 && continue
    return 0
  done
  return 1
}
export -f next_pause switches
export frames binary

if [[ -z "$wine" ]]; then
  "${launcher[@]}" bash -c '
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    "$binary" <<<2 >"$fifo" &
    pid=$!
    exec 3<"$fifo"
    rm "$fifo"
    total=0 seconds=0
    frame=0
    while ((frame < frames)) && next_pause; do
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
  exit
fi

wine_environment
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
export -f prefix_processes

under_wine bash -c '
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
  while ((frame < frames)) && next_pause; do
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
      printf \"median pause: wineserver %.1f per second, other Wine processes %.1f per second\n\", w, o }"'
