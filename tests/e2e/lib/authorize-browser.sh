#!/bin/sh
# Stands in for the system browser during sign-in: follows the dashboard's
# authorize redirect back to the program's callback (the stand-in's scenario
# "auto_authorize") and appends the final status and address to the file $1.
curl -sS -L --max-time 60 -o /dev/null -w '%{http_code} %{url_effective}\n' "$2" >> "$1" 2>&1
