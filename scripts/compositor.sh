#!/usr/bin/env bash
# The one recipe for each Wayland compositor that the scripts (with-desktop.sh,
# with-wlroots.sh) and the tests (tests/support/display_servers.cpp) nest in
# an X server: GNOME's mutter and KDE's KWin as their Wayland sessions run
# them, each with its own session bus and Xwayland, and the wlroots
# compositors cage and sway through wlroots' X11 back end. It puts what the
# compositor needs into RUNTIME_DIR (a private directory, mode 0700, that the
# caller made and removes) and then runs the compositor in the foreground,
# nested in the X server at DISPLAY, with an environment of its own; the
# caller gives it a session or process group of its own, and a log.
#
# What a client of it is given:
# - gnome, kde: the session's one client, which the compositor starts, writes
#   the environment the compositor gave it to RUNTIME_DIR/session-environment
#   (there whole or not at all): WAYLAND_DISPLAY, DISPLAY naming the
#   compositor's Xwayland, and mutter's XAUTHORITY. The output is 1920x1080
#   logical pixels; KWin's at --scale N device pixels each (the X server's
#   screen must hold it).
# - cage, sway: the socket RUNTIME_DIR/wayland-N, once the compositor listens;
#   no Xwayland. Sway's output is 1920x1080, cage's wlroots' default of
#   1024x768 (its X window, resized, resizes it); cage shows one client that
#   never draws. Both refuse to run as root: as root they run as the user
#   nobody, who is given RUNTIME_DIR (root can still connect).
# Usage: scripts/compositor.sh gnome|kde|cage|sway RUNTIME_DIR [--scale N]
set -euo pipefail

usage() { sed -n 's/^# Usage: //p' "$0" >&2; exit 2; }
: "${DISPLAY:?compositor.sh needs an X server at DISPLAY}"
[[ $# -ge 2 ]] || usage
name=$1
runtime=$2
shift 2
scale=1
if [[ "${1:-}" == --scale ]]; then
  [[ $name == kde && $# -ge 2 ]] || usage
  scale=$2
  shift 2
fi
[[ $# -eq 0 && -d "$runtime" ]] || usage
# The output each recipe but cage's asks for, in logical pixels.
width=1920
height=1080

# The session's one client: it writes down the environment the compositor
# gave it, the way the desktop's applications get theirs, beside itself, and
# stays.
write_session_client() {
  cat >"$runtime/session-client" <<'CLIENT'
#!/bin/sh
reported="$(dirname "$0")/session-environment"
env >"$reported.part" && mv "$reported.part" "$reported"
exec sleep infinity
CLIENT
  chmod 0700 "$runtime/session-client"
}

as_user=()
case $name in
  gnome)
    write_session_client
    settings=(MUTTER_DEBUG_DUMMY_MODE_SPECS="${width}x$height")
    command=(dbus-run-session -- mutter --nested --wayland --wayland-display=wayland-desktop
             -- "$runtime/session-client")
    ;;
  kde)
    write_session_client
    # kwin_wayland carries a file capability (cap_sys_resource) that some
    # sandboxes refuse to exec; a plain copy of it runs, without raising its
    # limits, which a nested KWin does not need. No GPU here: KWin paints with
    # QPainter.
    cp /usr/bin/kwin_wayland "$runtime/kwin_wayland"
    settings=(KWIN_COMPOSE=Q)
    command=(dbus-run-session -- "$runtime/kwin_wayland" --x11-display "$DISPLAY"
             --socket wayland-desktop --xwayland --width "$width" --height "$height"
             --scale "$scale" --no-lockscreen --no-global-shortcuts "$runtime/session-client")
    ;;
  cage | sway)
    # No GPU here: wlroots draws with pixman into the X server's shared memory.
    settings=(WLR_BACKENDS=x11 WLR_X11_OUTPUTS=1 WLR_RENDERER=pixman)
    if [[ $name == cage ]]; then
      command=(cage -- sleep infinity)
    else
      printf 'xwayland disable\noutput * resolution %sx%s\n' "$width" "$height" \
        >"$runtime/sway.config"
      chmod 0644 "$runtime/sway.config"
      command=(sway -c "$runtime/sway.config")
    fi
    if [[ $(id -u) -eq 0 ]]; then
      chown nobody:nogroup "$runtime"
      as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    fi
    ;;
  *) echo "compositor.sh: gnome, kde, cage or sway, not $name" >&2; exit 2 ;;
esac

exec "${as_user[@]}" env -i PATH="$PATH" HOME="$runtime" DISPLAY="$DISPLAY" \
  XDG_RUNTIME_DIR="$runtime" "${settings[@]}" "${command[@]}"
