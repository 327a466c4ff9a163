#!/usr/bin/env bash
# Compares the page's drawing times with the native program's, side by side:
# frames 8 to 12 at full sampling (answer 0), as each reports them, of the
# native Release build with the x87 lockstep (TESMIROV_EVALUATOR=x87) on a
# window under a private X server (scripts/with-display.sh), and of the page
# (build/web, from scripts/web.sh's build) in each engine and build it runs
# in: headless Chromium and Firefox ESR with threads and without shared memory
# (the single-thread build), and WebKitGTK's MiniBrowser (single-thread), at
# 1920x1080, taking turns run by run. Every program and browser runs on one
# core of its own, the same for all (BENCH_CORE, 14 by default), so that
# other work on the machine stays off it. Each run's lines give the native
# times, then each page's with the ratio to the native total and its time
# from load to the prompt. Then the size of the page's assets, each as served
# and gzipped (gzip -9), and what a visitor loads with each build.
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

core=${BENCH_CORE:-14}
[[ $core =~ ^[0-9]+$ ]] || { echo "BENCH_CORE must be a core's number" >&2; exit 2; }
pinned() { taskset -c "$core" "$@"; }
# Each engine and build: a name, and bench-web.mjs's options.
pages=("chromium threads|--engine chromium"
       "chromium single-thread|--engine chromium --without-shared-memory"
       "firefox threads|--engine firefox"
       "firefox single-thread|--engine firefox --without-shared-memory"
       "webkit single-thread|--engine webkit")

for run in $(seq "$runs"); do
  native=$(pinned scripts/with-display.sh bash -c native_frames)
  native_total=$(total <<<"$native")
  echo "run $run native x87: ${native}total $native_total s"
  for entry in "${pages[@]}"; do
    name=${entry%%|*}
    read -r -a options <<<"${entry#*|}"
    command=(node scripts/bench-web.mjs build/web 8 12 "${options[@]}")
    # MiniBrowser's window needs an X server, on a screen that holds it.
    [[ $name == webkit* ]] && command=(env TESMIROV_XVFB_SCREEN=2560x1440x24
                                       scripts/with-display.sh "${command[@]}")
    page=$(pinned "${command[@]}")
    build=$(sed -n 's/^build //p' <<<"$page")
    [[ "$name" == *" $build" ]] || { echo "$name: the page chose the $build build" >&2; exit 1; }
    page_frames=$(sed -n 's/^frames //p' <<<"$page")
    prompt_ms=$(sed -n 's/^prompt_ms //p' <<<"$page")
    page_total=$(total <<<"$page_frames")
    printf '  %-22s %s total %s s; page/native %s; load to prompt %s ms\n' "$name:" \
      "$page_frames" "$page_total" \
      "$(awk -v p="$page_total" -v n="$native_total" 'BEGIN { printf "%.2f", p / n }')" "$prompt_ms"
  done
done

echo "assets (build/web), bytes as served and gzipped:"
served=0
gzipped=0
for file in build/web/*; do
  size=$(stat -c %s "$file")
  packed=$(gzip -9 -c "$file" | wc -c)
  printf '  %-28s %8d %8d\n' "$(basename "$file")" "$size" "$packed"
  served=$((served + size))
  gzipped=$((gzipped + packed))
done
printf '  %-28s %8d %8d\n' total "$served" "$gzipped"
# A visitor loads the page and one of the two builds.
for build in threads single-thread; do
  loaded=0
  for file in build/web/*; do
    case $(basename "$file") in
      tesmirov-single-thread.*) [[ $build == single-thread ]] || continue ;;
      tesmirov.*) [[ $build == threads ]] || continue ;;
    esac
    loaded=$((loaded + $(gzip -9 -c "$file" | wc -c)))
  done
  printf '  %-37s %8d\n' "loaded with the $build build" "$loaded"
done
