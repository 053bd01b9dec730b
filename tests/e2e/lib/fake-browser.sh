#!/bin/sh
# Stands in for the system browser: appends the address ($2) to a file ($1).
printf '%s\n' "$2" >> "$1"
