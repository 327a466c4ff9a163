#!/usr/bin/env bash
# Runs a command as a Wayland client of its own Weston, nested in the X server
# at $DISPLAY (e.g. under scripts/with-display.sh), then shuts Weston down. The
# command gets WAYLAND_DISPLAY, a private XDG_RUNTIME_DIR and
# SDL_VIDEODRIVER=wayland, and no DISPLAY.
# WESTON_OPTIONS adds options to Weston's command line (e.g. --use-pixman).
# Usage: scripts/with-weston.sh COMMAND [ARGS...]
set -euo pipefail

: "${DISPLAY:?with-weston.sh needs an X server at DISPLAY}"
runtime=$(mktemp -d /tmp/tesmirov-weston.XXXXXX)
chmod 0700 "$runtime"
socket=tesmirov-$$
log=$runtime.log

XDG_RUNTIME_DIR=$runtime weston --backend=x11-backend.so --width=1920 --height=1080 \
  --idle-time=0 --socket="$socket" ${WESTON_OPTIONS:-} >"$log" 2>&1 &
weston=$!
cleanup() {
  kill "$weston" 2>/dev/null || true
  wait "$weston" 2>/dev/null || true
  rm -rf "$runtime" "$log"
}
trap cleanup EXIT

for _ in $(seq 100); do
  [[ -S "$runtime/$socket" ]] && grep -q 'launching.*weston-desktop-shell' "$log" && break
  sleep 0.1
done
[[ -S "$runtime/$socket" ]] || { echo "weston did not start:" >&2; cat "$log" >&2; exit 1; }

env -u DISPLAY XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket" SDL_VIDEODRIVER=wayland "$@"
