#!/bin/sh
# Runs a per-user installation's launcher and keeps the session (bus, keyring) open
# while a copy it relaunched (an update) still runs from the installation root
# $NV_INSTALL_ROOT, or waits to start from it. This script and the session that
# started it name the root too, so they do not count.
"$@"
code=$?
others() { pgrep -f "$NV_INSTALL_ROOT/" | grep -vx -e "$$" -e "$PPID"; }
while others >/dev/null; do sleep 0.2; done
exit $code
