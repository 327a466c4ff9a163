#!/usr/bin/env bash
# Counts how often a loaded machine throws the measured choice of evaluator:
# runs `tesmirov --evaluators` RUNS times pinned to one core, beside two
# competitors pinned to the same core that each sleep about 0.7 ms and then
# run about 0.4 ms, in a loop, as a busy machine's short jobs preempt a
# process. The right pick is the one that five runs on their own agree on
# (the script stops where they do not); every other pick counts as wrong.
# Prints each evaluator's picks and the count of wrong ones.
# Usage: scripts/bench-choice.sh [--binary PATH] [RUNS [CORE]]
#   RUNS: default 1000; CORE: default the machine's last core.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

binary_option bench-choice.sh "$@"
shift "$binary_shift"
runs=${1:-1000}
core=${2:-$(($(nproc) - 1))}

release_binary

# The name of the evaluator one run picks.
pick() {
  taskset -c "$core" "$binary" --evaluators | awk '$NF == "draws" { print $1 }'
}

right=
for _ in 1 2 3 4 5; do
  name=$(pick)
  [[ -n "$name" ]] || { echo "bench-choice.sh: the program named no evaluator" >&2; exit 1; }
  if [[ -z "$right" ]]; then
    right=$name
  elif [[ "$name" != "$right" ]]; then
    echo "bench-choice.sh: on its own the program picks $right, then $name: no right pick" >&2
    exit 1
  fi
done

competitors=()
stop_competitors() {
  local pid
  for pid in "${competitors[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${competitors[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap stop_competitors EXIT
for _ in 1 2; do
  taskset -c "$core" perl -MTime::HiRes=sleep,time -e '
    while (1) { sleep 0.0007; my $end = time + 0.0004; 1 while time < $end }' &
  competitors+=($!)
done

declare -A picks=()
for _ in $(seq "$runs"); do
  name=$(pick)
  picks[${name:-none}]=$((${picks[${name:-none}]:-0} + 1))
done
stop_competitors
trap - EXIT

wrong=$runs
for name in "${!picks[@]}"; do
  echo "$name: ${picks[$name]} of $runs runs"
  [[ "$name" == "$right" ]] && wrong=$((runs - picks[$name]))
done
echo "wrong picks: $wrong of $runs beside two competitors on core $core (right: $right)"
