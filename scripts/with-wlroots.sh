#!/usr/bin/env bash
# Runs a command as a Wayland client of its own wlroots compositor (cage or
# sway), nested in the X server at $DISPLAY (e.g. under scripts/with-display.sh)
# through wlroots' X11 back end (sway's output 1920x1080, cage's wlroots'
# default of 1024x768); then shuts the
# compositor down. Both compositors refuse to run as root: as root, the
# compositor runs as the user nobody, who owns the runtime directory (root's
# command can still connect). The command gets WAYLAND_DISPLAY, that
# XDG_RUNTIME_DIR and SDL_VIDEODRIVER=wayland, and no DISPLAY.
# Usage: scripts/with-wlroots.sh cage|sway COMMAND [ARGS...]
set -euo pipefail

: "${DISPLAY:?with-wlroots.sh needs an X server at DISPLAY}"
compositor=$1
shift
runtime=$(mktemp -d /tmp/tesmirov-wlroots.XXXXXX)
chmod 0700 "$runtime"
log=$runtime.log
as_user=()
if [[ $(id -u) -eq 0 ]]; then
  chown nobody:nogroup "$runtime"
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
case $compositor in
  cage) command=(cage -- sleep infinity) ;;
  sway)
    printf 'xwayland disable\noutput * resolution 1920x1080\n' >"$runtime/sway.config"
    chmod 0644 "$runtime/sway.config"
    command=(sway -c "$runtime/sway.config")
    ;;
  *) echo "with-wlroots.sh: cage or sway, not $compositor" >&2; exit 2 ;;
esac

# A session of its own, so that its children (cage's client) end with it.
setsid "${as_user[@]}" env -i PATH="$PATH" HOME="$runtime" DISPLAY="$DISPLAY" \
  XDG_RUNTIME_DIR="$runtime" WLR_BACKENDS=x11 WLR_X11_OUTPUTS=1 WLR_RENDERER=pixman \
  "${command[@]}" >"$log" 2>&1 &
pid=$!
cleanup() {
  kill -TERM -- -"$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  kill -KILL -- -"$pid" 2>/dev/null || true
  rm -rf "$runtime" "$log"
}
trap cleanup EXIT

socket=
for _ in $(seq 100); do
  socket=$(find "$runtime" -maxdepth 1 -name 'wayland-*' ! -name '*.lock' -printf '%f\n' | head -n 1)
  [[ -n "$socket" ]] && break
  sleep 0.1
done
[[ -n "$socket" ]] || { echo "$compositor did not start:" >&2; cat "$log" >&2; exit 1; }
# Its first frame.
sleep 0.5

env -u DISPLAY XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket" SDL_VIDEODRIVER=wayland "$@"
