#!/bin/sh
# Builds the callback request fuzz target in a temporary folder and runs it for
# a bounded time (default 20 seconds). Exits non-zero when the fuzzer finds a crash.
set -eu
seconds="${1:-20}"
here="$(cd "$(dirname "$0")" && pwd)"
src="$here/../../core/src"
work="$(mktemp -d "${TMPDIR:-/tmp}/nv-fuzz-XXXXXX")"
trap 'rm -rf "$work"' EXIT

clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -I"$src" \
  "$here/callback_request_fuzz.cpp" "$src/sso/callback_request.cpp" "$src/auth/utf8.cpp" \
  -o "$work/callback_request_fuzz"

mkdir -p "$work/corpus"
printf 'GET /callback?code=abc&state=s HTTP/1.1\r\n' > "$work/corpus/callback"
printf 'GET /favicon.ico HTTP/1.1\r\n' > "$work/corpus/favicon"
printf 'GET /callback?state=%%E8%%AF%%BA&error=conflict&code=a+b%%2B HTTP/1.1\r\n' > "$work/corpus/encoded"

cd "$work"
status=0
"$work/callback_request_fuzz" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 "$work/corpus" || status=$?
if [ "$status" -ne 0 ]; then
  trap - EXIT
  echo "fuzz: failing input kept in $work" >&2
fi
exit "$status"
