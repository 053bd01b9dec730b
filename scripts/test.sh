#!/usr/bin/env bash
# Runs every test suite; keeps going after a failure and reports each.
set -uo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
export NORVANE_BIN="$root/$build/bin/norvane"
# The suites' tools print Chinese text; a bare system sets no locale, and every Debian has C.UTF-8.
export LC_ALL=C.UTF-8

passed=0
failed=0
failed_names=()
suite() {
  local name=$1
  shift
  echo "=== $name"
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    failed_names+=("$name")
  fi
}

suite "core (ctest)" ctest --test-dir "$build" --output-on-failure --timeout 300
[[ -f ui/package.json ]] && suite "ui (vitest)" bash -c 'cd ui && npm test --silent'
[[ -f devservice/package.json ]] && suite "devservice" bash -c 'cd devservice && npm test --silent'
[[ -x tests/package/deb.sh ]] && suite "package (deb)" tests/package/deb.sh "$build"
[[ -x tests/fuzz/run.sh ]] && suite "fuzz (callback request, JSON readers)" tests/fuzz/run.sh 20
[[ -f tests/e2e/package.json ]] && suite "end to end" bash -c 'cd tests/e2e && node --test --test-concurrency=1'

echo
((failed)) && echo "failed suites: ${failed_names[*]}"
echo "suites: $passed passed, $failed failed"
((failed == 0))
