#!/bin/sh
# Builds the fuzz targets in a temporary folder and runs each for a share of a
# bounded time (default 20 seconds in all): the sign-in callback's request line
# and every reader of JSON from outside the process. Exits non-zero when a
# fuzzer finds a crash, keeping the folder with the failing input.
set -eu
seconds="${1:-20}"
here="$(cd "$(dirname "$0")" && pwd)"
src="$here/../../core/src"
work="$(mktemp -d "${TMPDIR:-/tmp}/nv-fuzz-XXXXXX")"
trap 'rm -rf "$work"' EXIT

readers="page manifest config exchange prefs autostart window"
share=$((seconds / 8))
[ "$share" -ge 1 ] || share=1

flags="-std=c++20 -fsanitize=fuzzer,address,undefined -I$src"
# The two targets build side by side.
clang++ $flags -g -O1 "$here/callback_request_fuzz.cpp" "$src/sso/callback_request.cpp" "$src/base/utf8.cpp" \
  -o "$work/callback_request_fuzz" &
builds=$!
# One translation unit for all the JSON readers: the library's parser then
# compiles once, which is most of the build. Line tables are enough for the
# stacks and save a third of it; -O0 would save more but run ten times slower.
for file in "$here/json_readers_fuzz.cpp" "$src/base/json_reader.cpp" "$src/base/json_file.cpp" "$src/base/log.cpp" \
  "$src/app/prefs_json.cpp" "$src/app/window_geometry.cpp" "$src/frpc/autostart.cpp" \
  "$src/frpc/config_answer.cpp" "$src/sso/exchange_answer.cpp" "$src/update/manifest.cpp"; do
  echo "#include \"$file\""
done > "$work/json_readers_all.cpp"
clang++ $flags -O1 -gline-tables-only -DNV_APP_VERSION=\"0.0.0\" -DNV_EXPECTED_AGENT_VERSION=\"0.0.0\" -DNV_SERVICE_DOMAIN=\"norvane.localhost\" -DNV_API_BASE_URL=\"https://api.norvane.localhost:18443\" \
  "$work/json_readers_all.cpp" -lspdlog -lfmt -o "$work/json_readers_fuzz"
wait "$builds"

seed() { mkdir -p "$work/corpus/$1" && printf '%s' "$3" > "$work/corpus/$1/$2"; }
mkdir -p "$work/corpus/callback"
printf 'GET /callback?code=abc&state=s HTTP/1.1\r\n' > "$work/corpus/callback/callback"
printf 'GET /favicon.ico HTTP/1.1\r\n' > "$work/corpus/callback/favicon"
printf 'GET /callback?state=%%E8%%AF%%BA&error=conflict&code=a+b%%2B HTTP/1.1\r\n' > "$work/corpus/callback/encoded"
seed page call '{"tunnelId":"1001","on":true,"filters":[{"name":"可执行","extensions":["sh"]}]}'
seed manifest manifest '{"version":"2.0.6","notes":"- 修复","pub_date":"2026-12-01T00:00:00Z","platforms":{"linux-x86_64":{"url":"https://download.norvane.localhost/n.tar.gz","signature":"U0lH"}}}'
seed config envelope '{"code":30005,"msg":"登录已失效","data":null}'
seed config toml 'serverAddr = "127.0.0.1"'
seed exchange success '{"code":10000,"msg":"ok","data":"nvk_abc"}'
seed exchange refused '{"code":20009,"msg":"操作太频繁"}'
seed prefs prefs '{"hideOnStart":true,"closeAction":"quit"}'
seed autostart list '["1001","1002"]'
seed window state '{"console":{"x":10,"y":20,"width":1180,"height":720}}'

cd "$work"
run() {
  # $1: corpus name, then the fuzzer and its environment
  corpus="$work/corpus/$1"
  shift
  env "$@" -max_total_time="$share" -max_len=4096 -print_final_stats=1 "$corpus"
}
status=0
run callback "$work/callback_request_fuzz" || status=$?
for reader in $readers; do
  [ "$status" -eq 0 ] || break
  echo "fuzz: JSON reader $reader" >&2
  run "$reader" NV_FUZZ_READER="$reader" "$work/json_readers_fuzz" || status=$?
done
if [ "$status" -ne 0 ]; then
  trap - EXIT
  echo "fuzz: failing input kept in $work" >&2
fi
exit "$status"
