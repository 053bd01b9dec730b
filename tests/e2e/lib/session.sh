#!/bin/sh
# Run inside dbus-run-session: unlocks a fresh keyring in the test's HOME (no
# prompt), then runs the program, as a desktop session would provide them.
set -e
eval "$(printf pw | gnome-keyring-daemon --unlock --replace --components=secrets | sed 's/^/export /')"
exec "$@"
