#!/usr/bin/env bash
# Runs a command in a Wayland session of GNOME or KDE: the desktop's own
# compositor (mutter --nested, or kwin_wayland windowed) nested in the X server
# at $DISPLAY (e.g. under scripts/with-display.sh), with its own session bus and
# Xwayland; then shuts the compositor down. The command gets what such a
# session gives its clients, as the compositor gave it to a client of its own:
# WAYLAND_DISPLAY, DISPLAY naming the compositor's Xwayland (mutter's with
# XAUTHORITY) and XDG_RUNTIME_DIR; SDL_VIDEODRIVER stays as the caller has it
# (a session leaves it unset). The output is 1920x1080 logical pixels; KWin's
# at --scale N device pixels each (the X server's screen must hold it:
# TESMIROV_XVFB_SCREEN=3840x2160x24 for scripts/with-display.sh at scale 2).
# Usage: scripts/with-desktop.sh gnome|kde [--scale N] COMMAND [ARGS...]
set -euo pipefail

: "${DISPLAY:?with-desktop.sh needs an X server at DISPLAY}"
desktop=$1
shift
scale=1
if [[ "${1:-}" == --scale ]]; then
  scale=$2
  shift 2
fi
runtime=$(mktemp -d /tmp/tesmirov-desktop.XXXXXX)
chmod 0700 "$runtime"
log=$runtime.log
reported=$runtime/session-environment
printf '#!/bin/sh\nenv > "%s.part" && mv "%s.part" "%s"\nexec sleep infinity\n' \
  "$reported" "$reported" "$reported" >"$runtime/session-client"
chmod 0700 "$runtime/session-client"
case $desktop in
  gnome)
    settings=(MUTTER_DEBUG_DUMMY_MODE_SPECS=1920x1080)
    command=(mutter --nested --wayland --wayland-display=wayland-desktop -- "$runtime/session-client")
    ;;
  kde)
    # kwin_wayland carries a file capability (cap_sys_resource) that some
    # sandboxes refuse to exec; a plain copy of it runs. No GPU here: KWin
    # paints with QPainter.
    cp /usr/bin/kwin_wayland "$runtime/kwin_wayland"
    settings=(KWIN_COMPOSE=Q)
    command=("$runtime/kwin_wayland" --x11-display "$DISPLAY" --socket wayland-desktop --xwayland
             --width 1920 --height 1080 --scale "$scale" --no-lockscreen --no-global-shortcuts
             "$runtime/session-client")
    ;;
  *) echo "with-desktop.sh: gnome or kde, not $desktop" >&2; exit 2 ;;
esac

# A session of its own, so that its bus, Xwayland and client end with it.
setsid env -i PATH="$PATH" HOME="$runtime" DISPLAY="$DISPLAY" XDG_RUNTIME_DIR="$runtime" \
  "${settings[@]}" dbus-run-session -- "${command[@]}" >"$log" 2>&1 &
pid=$!
cleanup() {
  kill -TERM -- -"$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  kill -KILL -- -"$pid" 2>/dev/null || true
  rm -rf "$runtime" "$log"
}
trap cleanup EXIT

for _ in $(seq 600); do
  [[ -s "$reported" ]] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
[[ -s "$reported" ]] || { echo "$desktop did not start:" >&2; cat "$log" >&2; exit 1; }
given() { sed -n "s/^$1=//p" "$reported"; }
session=(DISPLAY="$(given DISPLAY)" WAYLAND_DISPLAY="$(given WAYLAND_DISPLAY)"
         XDG_RUNTIME_DIR="$runtime")
without=(-u WAYLAND_SOCKET)
if [[ -n "$(given XAUTHORITY)" ]]; then
  session+=(XAUTHORITY="$(given XAUTHORITY)")
else
  without+=(-u XAUTHORITY)
fi
env "${without[@]}" "${session[@]}" "$@"
