#!/bin/sh
# Runs a command inside the current D-Bus session (start it with dbus-run-session) with a
# keyring daemon of its own: a fresh home, a login keyring unlocked with a throwaway password.
set -eu
home=$(mktemp -d)
trap 'kill "${GNOME_KEYRING_PID:-}" 2>/dev/null || true; rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
eval "$(printf 'throwaway\n' | gnome-keyring-daemon --unlock --components=secrets)"
export GNOME_KEYRING_CONTROL
# The daemon answers before it has written the new login keyring; a store asked for before then
# finds no unlocked collection and wants a prompt. Wait (up to 10 s) for the written file.
i=0
while [ "$i" -lt 100 ] && ! { [ -s "$XDG_DATA_HOME/keyrings/login.keyring" ] &&
    ! ls "$XDG_DATA_HOME/keyrings"/login.keyring.temp-* >/dev/null 2>&1; }; do
  sleep 0.1
  i=$((i + 1))
done
"$@"
