#!/bin/sh
# Runs a command in a private network namespace with only its own loopback, so
# the stand-in's fixed ports never meet another run's (needs root).
exec unshare --net sh -c 'ip link set lo up && exec "$@"' sh "$@"
