#!/usr/bin/env bash
# Times the real program's start on each kind of desktop: from the answer to
# the first frame's report line, with answer 2, under a private X server with a
# window manager (x11), under Weston, sway and cage nested in it, and in the
# Wayland sessions of GNOME (mutter) and KDE (KWin at scales 1 and 2) nested in
# it (scripts/with-desktop.sh; SDL_VIDEODRIVER passes through). After 5
# frames it also reads the process's peak memory (VmHWM) and lists the OpenGL,
# EGL, Mesa and LLVM libraries it has mapped (none expected).
# Usage: scripts/bench-startup.sh [--binary PATH] [RUNS [DESKTOP...]]
#   DESKTOP: x11, weston, sway, cage, gnome, kde, kde-scale2 (default: all)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

binary_option bench-startup.sh "$@"
shift "$binary_shift"
runs=${1:-5}
shift || true
desktops=("$@")
[[ ${#desktops[@]} -eq 0 ]] && desktops=(x11 weston sway cage gnome kde kde-scale2)

[[ -n "$binary" ]] || scripts/install-deps.sh test
release_binary

# One run: prints "start_seconds peak_rss_kib libraries".
measure() {
  local dir pid t0 t1 libs rss
  dir=$(mktemp -d)
  mkfifo "$dir/in"
  exec 3<>"$dir/in"
  "$binary" <"$dir/in" >"$dir/out" 2>"$dir/err" &
  pid=$!
  until grep -q 'optymalizacja' "$dir/out" 2>/dev/null; do
    kill -0 "$pid" 2>/dev/null || { echo "the program ended: $(cat "$dir/err")" >&2; return 1; }
    sleep 0.01
  done
  t0=$(date +%s%N)
  echo 2 >&3
  until grep -q 'narysowano' "$dir/out"; do
    kill -0 "$pid" 2>/dev/null || { echo "the program ended: $(cat "$dir/err")" >&2; return 1; }
    sleep 0.002
  done
  t1=$(date +%s%N)
  until [[ $(grep -o 'narysowano' "$dir/out" | wc -l) -ge 5 ]]; do sleep 0.05; done
  rss=$(awk '/^VmHWM/ { print $2 }' /proc/"$pid"/status)
  libs=$(grep -oE '[^/]*(libEGL|libGL|libGLX|libGLdispatch|swrast_dri|libLLVM|libwayland-egl|libgbm)[^/ ]*$' \
    /proc/"$pid"/maps | sort -u | paste -sd, -)
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  exec 3>&-
  rm -rf "$dir"
  echo "$(( (t1 - t0) / 1000000 )) $rss ${libs:-none}"
}
export -f measure
export binary runs

for desktop in "${desktops[@]}"; do
  case $desktop in
    x11) launcher=() ;;
    weston) launcher=(scripts/with-weston.sh) ;;
    sway | cage) launcher=(scripts/with-wlroots.sh "$desktop") ;;
    gnome | kde) launcher=(scripts/with-desktop.sh "$desktop") ;;
    kde-scale2) launcher=(scripts/with-desktop.sh kde --scale 2) ;;
    *) echo "unknown desktop $desktop" >&2; exit 2 ;;
  esac
  screen=1920x1080x24
  [[ $desktop == kde-scale2 ]] && screen=3840x2160x24
  TESMIROV_XVFB_SCREEN=$screen scripts/with-display.sh "${launcher[@]}" bash -c '
    starts=() rss=0 libs=
    for run in $(seq "$runs"); do
      read -r start peak mapped < <(measure)
      starts+=("$start")
      (( peak > rss )) && rss=$peak
      libs=$mapped
    done
    sorted=$(printf "%s\n" "${starts[@]}" | sort -n | paste -sd" " -)
    median=$(printf "%s\n" "${starts[@]}" | sort -n | awk "{ a[NR] = \$1 } END { print a[int((NR + 1) / 2)] }")
    printf "%-10s answer to first frame line: median %d ms (runs: %s ms); peak RSS %.1f MiB; GL libraries mapped: %s\n" \
      "'"$desktop"'" "$median" "$sorted" "$(echo "$rss / 1024" | bc -l)" "$libs"'
done
