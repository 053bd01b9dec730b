#!/usr/bin/env bash
# The newcomer path: ./make.sh installs make when it is missing and hands over to it,
# and the README's first commands are the ones .ci/run calls.
set -uo pipefail
root=${1:?repository root}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
check() { # name, expected, actual
  if [[ "$2" == "$3" ]]; then echo "ok   $1"; else echo "FAIL $1"; echo "  expected: $2"; echo "  actual:   $3"; failures=$((failures + 1)); fi
}

# A machine with bash and coreutils but no make; apt-get is a stand-in that installs a fake make.
mkdir -p "$tmp/bin" "$tmp/repo"
cp "$root/make.sh" "$tmp/repo/"
for tool in dirname printenv cp chmod; do ln -s "$(command -v "$tool")" "$tmp/bin/$tool"; done
cat >"$tmp/fake-make" <<'FAKE'
#!/bin/bash
echo "make $* in $PWD" >>"$LOG"
exit 3
FAKE
cat >"$tmp/bin/apt-get" <<FAKE
#!/bin/bash
if [[ "\$1" == install ]]; then echo "apt-get install \${*: -1}"; else echo "apt-get \$1"; fi >>"\$LOG"
[[ "\$1" == install ]] && cp "$tmp/fake-make" "$tmp/bin/make" && chmod +x "$tmp/bin/make"
exit 0
FAKE
chmod +x "$tmp/bin/apt-get"
export LOG="$tmp/log"
bash_bin=$(command -v bash)

PATH="$tmp/bin" "$bash_bin" "$tmp/repo/make.sh" test X=1 >/dev/null 2>&1
rc=$?
check "without make: installs it, then runs make with the arguments in the repository" \
  "apt-get update|apt-get install make|make test X=1 in $tmp/repo|rc=3" "$(paste -sd'|' "$LOG")|rc=$rc"

: >"$LOG"
(cd / && PATH="$tmp/bin" "$bash_bin" "$tmp/repo/make.sh" run >/dev/null 2>&1)
check "with make: hands over at once" "make run in $tmp/repo" "$(paste -sd'|' "$LOG")"

# The README's first code block holds exactly the two commands; .ci/run calls its test command.
mapfile -t commands < <(awk '/^```/{n++; next} n==1' "$root/README.md" | sed -E 's/[[:space:]]*#.*$//; /^[[:space:]]*$/d')
check "README: two commands, run and test" "./make.sh run|./make.sh test" "$(IFS='|'; echo "${commands[*]}")"
check ".ci/run calls the README's test command" "1" "$(grep -cxF "${commands[1]:-none}" "$root/.ci/run")"

echo "entry script: $((4 - failures)) passed, $failures failed"
((failures == 0))
