#!/usr/bin/env bash
# Runs a command in a Wayland session of GNOME or KDE: the desktop's own
# compositor (mutter --nested, or kwin_wayland windowed, as
# scripts/compositor.sh starts them) nested in the X server at $DISPLAY (e.g.
# under scripts/with-display.sh), with its own session bus and Xwayland; then
# shuts the compositor down. The command gets what such a session gives its
# clients, as the compositor gave it to a client of its own: WAYLAND_DISPLAY,
# DISPLAY naming the compositor's Xwayland (mutter's with XAUTHORITY) and
# XDG_RUNTIME_DIR; SDL_VIDEODRIVER stays as the caller has it (a session
# leaves it unset). The output is 1920x1080 logical pixels; KWin's at
# --scale N device pixels each (the X server's screen must hold it:
# TESMIROV_XVFB_SCREEN=3840x2160x24 for scripts/with-display.sh at scale 2).
# Usage: scripts/with-desktop.sh gnome|kde [--scale N] COMMAND [ARGS...]
set -euo pipefail
source "$(dirname "$0")/common.sh"

: "${DISPLAY:?with-desktop.sh needs an X server at DISPLAY}"
desktop=$1
shift
scale=()
if [[ "${1:-}" == --scale ]]; then
  scale=(--scale "$2")
  shift 2
fi
case $desktop in
  gnome | kde) ;;
  *) echo "with-desktop.sh: gnome or kde, not $desktop" >&2; exit 2 ;;
esac
start_nested "$desktop" "${scale[@]}"

reported=$nested_runtime/session-environment
await_nested test -s "$reported"
given() { sed -n "s/^$1=//p" "$reported"; }
session=(DISPLAY="$(given DISPLAY)" WAYLAND_DISPLAY="$(given WAYLAND_DISPLAY)"
         XDG_RUNTIME_DIR="$nested_runtime")
without=(-u WAYLAND_SOCKET)
if [[ -n "$(given XAUTHORITY)" ]]; then
  session+=(XAUTHORITY="$(given XAUTHORITY)")
else
  without+=(-u XAUTHORITY)
fi
env "${without[@]}" "${session[@]}" "$@"
