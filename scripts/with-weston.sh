#!/usr/bin/env bash
# Runs a command as a Wayland client of its own Weston, nested in the X server
# at $DISPLAY (e.g. under scripts/with-display.sh), then shuts Weston down. The
# command gets WAYLAND_DISPLAY, a private XDG_RUNTIME_DIR and
# SDL_VIDEODRIVER=wayland, and no DISPLAY.
# WESTON_OPTIONS adds options to Weston's command line (e.g. --use-pixman).
# Usage: scripts/with-weston.sh COMMAND [ARGS...]
set -euo pipefail
source "$(dirname "$0")/common.sh"

: "${DISPLAY:?with-weston.sh needs an X server at DISPLAY}"
make_nested_runtime weston
socket=tesmirov-$$
# shellcheck disable=SC2086 # WESTON_OPTIONS holds options, one word each.
run_nested env XDG_RUNTIME_DIR="$nested_runtime" weston --backend=x11-backend.so --width=1920 \
  --height=1080 --idle-time=0 --socket="$socket" ${WESTON_OPTIONS:-}
shell_up() {
  [[ -S "$nested_runtime/$socket" ]] && grep -q 'launching.*weston-desktop-shell' "$nested_runtime.log"
}
await_nested shell_up

env -u DISPLAY XDG_RUNTIME_DIR="$nested_runtime" WAYLAND_DISPLAY="$socket" SDL_VIDEODRIVER=wayland "$@"
