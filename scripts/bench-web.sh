#!/usr/bin/env bash
# Compares the page's drawing times with the native program's, side by side:
# frames 8 to 12 at full sampling (answer 0), as each reports them, of the
# native Release build with the x87 lockstep (TESMIROV_EVALUATOR=x87) on a
# window under a private X server (scripts/with-display.sh), and of the page
# (build/web, from scripts/web.sh's build) in headless Chromium at 1920x1080,
# taking turns run by run. Each run's line gives both and their ratio; the
# page's lines also its time from load to the prompt. Then the size of the
# page's assets, each as served and gzipped (gzip -9).
# Usage: scripts/bench-web.sh [RUNS] (3 by default)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh
runs=${1:-3}
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "Usage: scripts/bench-web.sh [RUNS]" >&2; exit 2; }

scripts/install-deps.sh test
scripts/install-deps.sh web-test
build_release tesmirov >/dev/null
build_web tesmirov >/dev/null

# native_frames: the seconds of frames 8 to 12 of the native program. It ends
# at its next line, when nobody reads it any more.
native_frames() {
  printf '0\r\n' | TESMIROV_EVALUATOR=x87 build/release/program/tesmirov |
    grep -m 12 'narysowano w:' | awk '{ sub(/\r$/, ""); print $NF }' | tail -n 5 | tr '\n' ' '
}
export -f native_frames
total() { awk '{ for (i = 1; i <= NF; ++i) s += $i } END { printf "%.2f", s }'; }

for run in $(seq "$runs"); do
  native=$(scripts/with-display.sh bash -c native_frames)
  page=$(node scripts/bench-web.mjs build/web 8 12)
  page_frames=$(sed -n 's/^frames //p' <<<"$page")
  prompt_ms=$(sed -n 's/^prompt_ms //p' <<<"$page")
  native_total=$(total <<<"$native")
  page_total=$(total <<<"$page_frames")
  echo "run $run native x87: ${native}total $native_total s;" \
       "page: $page_frames total $page_total s;" \
       "page/native $(awk -v p="$page_total" -v n="$native_total" 'BEGIN { printf "%.2f", p / n }');" \
       "load to prompt $prompt_ms ms"
done

echo "assets (build/web), bytes as served and gzipped:"
served=0
gzipped=0
for file in build/web/*; do
  size=$(stat -c %s "$file")
  packed=$(gzip -9 -c "$file" | wc -c)
  printf '  %-22s %8d %8d\n' "$(basename "$file")" "$size" "$packed"
  served=$((served + size))
  gzipped=$((gzipped + packed))
done
printf '  %-22s %8d %8d\n' total "$served" "$gzipped"
