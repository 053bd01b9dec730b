#!/bin/sh
# Run inside the test's session bus, before the program: a StatusNotifier
# watcher and a visible tray (a real host) on the test's display, as a desktop
# with a status area has. Writes the bus address to $NV_TRAY_BUS_FILE for the
# test's own D-Bus calls, then runs the program.
set -e
watcher_ready() {
  gdbus call --session -d org.kde.StatusNotifierWatcher -o /StatusNotifierWatcher \
    -m org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher IsStatusNotifierHostRegistered \
    2>/dev/null | grep -q true
}
status-notifier-watcher >/dev/null 2>&1 &
gtk-sni-tray-standalone --bottom --size 32 >/dev/null 2>&1 &
i=0
until watcher_ready; do
  i=$((i + 1))
  [ $i -le 150 ] || { echo "tray-host: no StatusNotifier host came up" >&2; exit 1; }
  sleep 0.1
done
[ -n "$NV_TRAY_BUS_FILE" ] && printf '%s\n' "$DBUS_SESSION_BUS_ADDRESS" > "$NV_TRAY_BUS_FILE"
exec "$@"
