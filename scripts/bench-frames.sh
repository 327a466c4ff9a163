#!/usr/bin/env bash
# Compares programs' own drawing times at full sampling (answer 0), read from
# their report lines, each program drawing onto its window on a private X
# server with a window manager (scripts/with-display.sh), taking turns run by
# run.
# Without --wine: frames 1 to 12 of each BINARY in turn (e.g. another build's
# program against this one's; by default build/release's, built first), a line
# "BINARY: frames 1-12 total SUM s: SECONDS..." each.
# With --wine: the Linux program (build/release) against tesmirov.exe
# (build/windows-release) under a Wine of its own, both built first; frames 2
# to 13, lines "run N linux: SECONDS... total SUM" and "run N wine:  ...".
# Usage: scripts/bench-frames.sh [RUNS [BINARY...]]
#        scripts/bench-frames.sh --wine [RUNS]
set -euo pipefail
caller=$PWD
cd "$(dirname "$0")/.."
source scripts/common.sh

wine=
if [[ "${1:-}" == --wine ]]; then
  wine=1
  shift
fi
runs=${1:-3}
shift || true
binaries=("$@")

if [[ -n "$wine" ]]; then
  scripts/install-deps.sh windows
  build_release tesmirov >/dev/null
  build_windows_release tesmirov >/dev/null
  wine_environment
else
  scripts/install-deps.sh test
  if [[ ${#binaries[@]} -eq 0 ]]; then
    build_release tesmirov >/dev/null
    binaries=(build/release/program/tesmirov)
    caller=$PWD
  fi
fi

# frames COUNT COMMAND...: the seconds of COMMAND's first COUNT report lines,
# one a line. The first one follows the prompt on its line: the seconds are a
# line's last field. The program ends at its next line, when nobody reads it
# any more.
frames() {
  local count=$1
  shift
  printf '0\r\n' | "$@" | grep -m "$count" 'narysowano w:' | awk '{ sub(/\r$/, ""); print $NF }'
}
# builds RUNS BINARY...: BINARY paths as the caller gave them.
builds() {
  local run binary
  cd "$caller"
  for run in $(seq "$1"); do
    for binary in "${@:2}"; do
      frames 12 "$binary" | awk -v b="$binary" '{ s += $1; t = t " " $1 }
        END { printf "%s: frames 1-12 total %.2f s:%s\n", b, s, t }'
    done
  done
}
# linux_and_wine RUNS: frames 2 to 13, the frames these figures have always
# been of, so that they compare with earlier runs.
linux_and_wine() {
  local run
  for run in $(seq "$1"); do
    echo "run $run linux: $(frames 13 build/release/program/tesmirov | tail -n +2 | summed)"
    echo "run $run wine:  $(frames 13 wine build/windows-release/program/tesmirov.exe | tail -n +2 | summed)"
  done
}
summed() { awk '{ printf "%s ", $1; total += $1 } END { printf "total %.2f\n", total }'; }
export -f frames builds linux_and_wine summed
export caller

if [[ -n "$wine" ]]; then
  under_wine bash -c 'linux_and_wine "$1"' linux_and_wine "$runs"
else
  scripts/with-display.sh bash -c 'builds "$@"' builds "$runs" "${binaries[@]}"
fi
