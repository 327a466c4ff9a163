#!/usr/bin/env bash
# Runs a command as a Wayland client of its own wlroots compositor (cage or
# sway, as scripts/compositor.sh starts them: sway's output 1920x1080, cage's
# wlroots' default of 1024x768), nested in the X server at $DISPLAY (e.g.
# under scripts/with-display.sh); then shuts the compositor down. The command
# gets WAYLAND_DISPLAY, the compositor's XDG_RUNTIME_DIR and
# SDL_VIDEODRIVER=wayland, and no DISPLAY.
# Usage: scripts/with-wlroots.sh cage|sway COMMAND [ARGS...]
set -euo pipefail
source "$(dirname "$0")/common.sh"

: "${DISPLAY:?with-wlroots.sh needs an X server at DISPLAY}"
compositor=$1
shift
case $compositor in
  cage | sway) ;;
  *) echo "with-wlroots.sh: cage or sway, not $compositor" >&2; exit 2 ;;
esac
start_nested "$compositor"

socket=
listening() {
  socket=$(find "$nested_runtime" -maxdepth 1 -name 'wayland-*' ! -name '*.lock' -printf '%f\n' |
    head -n 1)
  [[ -n "$socket" ]]
}
await_nested listening
# Its output is drawn once it shows one to its clients, as the tests wait for
# it (tests/support/display_servers.cpp).
shows_output() {
  XDG_RUNTIME_DIR="$nested_runtime" WAYLAND_DISPLAY="$socket" weston-info 2>/dev/null |
    grep -q 'flags: current'
}
await_nested shows_output

env -u DISPLAY XDG_RUNTIME_DIR="$nested_runtime" WAYLAND_DISPLAY="$socket" SDL_VIDEODRIVER=wayland "$@"
