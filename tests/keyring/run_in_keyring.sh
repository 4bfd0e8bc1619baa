#!/usr/bin/env bash
# Runs a program inside a private D-Bus session with an unlocked gnome-keyring (secrets only), in a
# temporary home, so tests reach a real Secret Service without touching the user's keyring.
set -uo pipefail
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/data" "$work/run"
chmod 700 "$work/run"
export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/run"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
dbus-run-session -- bash -c '
  eval "$(printf test | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || exit 1
  export GNOME_KEYRING_CONTROL
  exec "$@"
' keyring "$@"
