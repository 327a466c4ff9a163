#!/usr/bin/env bash
# Runs a command against a private X server (Xvfb, 1920x1080x24) with the
# openbox window manager, then shuts both down. DISPLAY is set for the command.
# Usage: scripts/with-display.sh COMMAND [ARGS...]
set -euo pipefail

display=99
while [[ -e /tmp/.X${display}-lock || -e /tmp/.X11-unix/X${display} ]]; do display=$((display + 1)); done
export DISPLAY=:${display}

Xvfb "$DISPLAY" -screen 0 1920x1080x24 -nolisten tcp -noreset >/tmp/xvfb-${display}.log 2>&1 &
xvfb=$!
wm=
cleanup() {
  [[ -n "$wm" ]] && kill "$wm" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap cleanup EXIT

for _ in $(seq 100); do
  xdpyinfo >/dev/null 2>&1 && break
  sleep 0.1
done
xdpyinfo >/dev/null 2>&1 || { echo "Xvfb did not start on $DISPLAY" >&2; exit 1; }

openbox >/tmp/openbox-${display}.log 2>&1 &
wm=$!
for _ in $(seq 100); do
  wmctrl -m >/dev/null 2>&1 && break
  sleep 0.1
done
wmctrl -m >/dev/null 2>&1 || { echo "openbox did not start on $DISPLAY" >&2; exit 1; }

"$@"
