#!/usr/bin/env bash
# Draws all 100 frames in each sampling mode onto the in-memory surface, timing
# each frame as the program does (hundredths of a second), and plots frame time
# against zoom: docs/sampling.dat, docs/sampling.png. Takes a few minutes and
# needs a quiet machine for fair figures; for the documentation, not for CI.
# Usage: scripts/plot-sampling.sh [--replot]   (--replot: draw docs/sampling.dat again)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

scripts/install-deps.sh plot
data=docs/sampling.dat
measure() {  # writes $data
  build_release sampling_times >/dev/null

  {
    echo "# scripts/plot-sampling.sh, $(date -u '+%Y-%m-%d %H:%M UTC'), commit $(git rev-parse --short HEAD)"
    echo "# CPU: $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1), $(nproc) cores;" \
      "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
    build/release/bench/sampling_times
  } >"$data.new"
  mv "$data.new" "$data"
}
[[ "${1:-}" == --replot ]] || measure

# What each mode saves over the whole run: total drawing time per mode.
awk '!/^#/ { total[$2] += $3 }
  END {
    for (m = 0; m <= 2; m++) printf "mode %d: %.2f s in all\n", m, total[m] / 100
    printf "speed-up over every pixel: mode 1 %.1fx, mode 2 %.1fx\n",
      total[0] / total[1], total[0] / total[2]
  }' "$data"

gnuplot <<'PLOT'
set terminal pngcairo size 900,520 font "sans,11"
set output "docs/sampling.png"
set title "Time to draw each frame, by sampling mode"
set xlabel "zoom (frame)"
set ylabel "drawing time (s), log scale"
set logscale y
set xrange [1:100]
set grid
set key bottom right
# One mode's frames; those the clock timed at 0.00 s cannot be shown on a log
# scale and are left out.
mode(m) = sprintf("< awk '$2 == %d && $3 > 0' docs/sampling.dat", m)
plot mode(0) using 1:($3 / 100.0) with linespoints pt 7 ps 0.5 title "every pixel (any other answer)", \
     mode(1) using 1:($3 / 100.0) with linespoints pt 7 ps 0.5 title "1: one pixel in four", \
     mode(2) using 1:($3 / 100.0) with linespoints pt 7 ps 0.5 title "2: one pixel in sixteen"
PLOT
echo "Wrote $data and docs/sampling.png"
