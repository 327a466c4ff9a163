#!/usr/bin/env bash
# Runs a command against a private X server (Xvfb, 1920x1080x24, or the screen
# TESMIROV_XVFB_SCREEN gives as WxHxD) with the openbox window manager, then
# shuts both down. DISPLAY is set for the command.
# Usage: scripts/with-display.sh COMMAND [ARGS...]
set -euo pipefail

# Xvfb picks a free display number itself and writes it once it listens: a
# number picked here could be taken by a script started at the same time.
number=$(mktemp /tmp/tesmirov-xvfb.XXXXXX)
Xvfb -displayfd 3 -screen 0 "${TESMIROV_XVFB_SCREEN:-1920x1080x24}" -nolisten tcp -noreset 3>"$number" >"$number.log" 2>&1 &
xvfb=$!
wm=
cleanup() {
  [[ -n "$wm" ]] && kill "$wm" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -f "$number" "$number.log" "$number.openbox.log"
}
trap cleanup EXIT

for _ in $(seq 100); do
  [[ -s "$number" ]] && break
  sleep 0.1
done
[[ -s "$number" ]] || { echo "Xvfb did not start:" >&2; cat "$number.log" >&2; exit 1; }
export DISPLAY=:$(head -n 1 "$number")

for _ in $(seq 100); do
  xdpyinfo >/dev/null 2>&1 && break
  sleep 0.1
done
xdpyinfo >/dev/null 2>&1 || { echo "Xvfb did not start on $DISPLAY" >&2; exit 1; }

openbox >"$number.openbox.log" 2>&1 &
wm=$!
for _ in $(seq 100); do
  wmctrl -m >/dev/null 2>&1 && break
  sleep 0.1
done
wmctrl -m >/dev/null 2>&1 || { echo "openbox did not start on $DISPLAY" >&2; exit 1; }

"$@"
