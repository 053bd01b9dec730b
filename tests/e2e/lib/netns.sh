#!/bin/sh
# Runs a command in a private network namespace with only its own loopback, so
# the stand-in's fixed ports never meet another run's (needs root). NV_NETNS names
# that namespace, so a test can tell it runs in one of its own.
exec unshare --net sh -c 'ip link set lo up && NV_NETNS=$(readlink /proc/self/ns/net) && export NV_NETNS && exec "$@"' sh "$@"
