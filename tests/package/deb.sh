#!/usr/bin/env bash
# Checks the Debian package made from a build: the refusal of a release package
# without the real agent, the installed layout, the declared dependencies, and
# what desktop-file-validate, appstreamcli and lintian say about it.
#   tests/package/deb.sh BUILD_DIR
set -uo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

# --- a release package is refused without the real agent, before anything is built
fake=$work/release-build
mkdir -p "$fake/bin"
printf 'NV_PROFILE:STRING=release\nCMAKE_PROJECT_VERSION:STATIC=2.0.5\n' > "$fake/CMakeCache.txt"
printf '#!/usr/bin/env node\n' > "$work/script-agent"
chmod +x "$work/script-agent"
while IFS='|' read -r name args expected; do
  # shellcheck disable=SC2086
  out=$(cd "$repo" && eval "$args" 2>&1)
  rc=$?
  if ((rc != 0)) && grep -qF -- "$expected" <<<"$out" && [[ -z $(ls -A "$work/out" 2>/dev/null) ]]; then
    pass "$name"
  else
    fail "$name (exit $rc): $out"
  fi
done <<CASES
make package PROFILE=release without AGENT|make --no-print-directory package PROFILE=release PKG_BUILD=$fake|make package PROFILE=release AGENT=/path/to/frpc
release build without --agent|scripts/package-deb.sh $fake $work/out|make package PROFILE=release AGENT=/path/to/frpc
release build with a missing agent|scripts/package-deb.sh $fake $work/out --agent $work/none|is not an executable file
release build with the stand-in agent|scripts/package-deb.sh $fake $work/out --agent $work/script-agent|is not a native program
CASES

# --- the development package of this build
deb=$("$repo/scripts/package-deb.sh" "$build" "$work/out") || { fail "package-deb.sh failed"; exit 1; }
pass "built $(basename "$deb") ($(du -k "$deb" | cut -f1) KiB)"
dpkg-deb -x "$deb" "$work/root"
control=$(dpkg-deb -f "$deb")
field() { sed -n "s/^$1: //p" <<<"$control"; }

[[ -x $work/root/usr/lib/norvane/norvane && -x $work/root/usr/lib/norvane/frpc ]] \
  && pass "program and agent side by side in /usr/lib/norvane" || fail "program or agent missing in /usr/lib/norvane"
[[ $(readlink -f "$work/root/usr/bin/norvane") == "$work/root/usr/lib/norvane/norvane" ]] \
  && pass "/usr/bin/norvane leads to the program" || fail "/usr/bin/norvane: $(readlink "$work/root/usr/bin/norvane")"
file -b "$work/root/usr/lib/norvane/norvane" | grep -q ', stripped' \
  && pass "the program is stripped" || fail "the program is not stripped"
for size in 32x32 128x128 256x256; do
  png=$work/root/usr/share/icons/hicolor/$size/apps/com.norvane.client.png
  got=$(file -b "$png" 2>/dev/null | grep -o '[0-9]* x [0-9]*' | tr -d ' ')
  [[ $got == "$size" ]] && pass "icon $size" || fail "icon $size is '${got:-missing}'"
done
[[ -f $work/root/usr/share/icons/hicolor/scalable/apps/com.norvane.client.svg ]] \
  && pass "scalable icon" || fail "scalable icon missing"

depends=$(field Depends)
for need in libqt6webenginewidgets6 libqt6webenginecore6-bin qt6-qpa-plugins libsecret-1-0 libcurl4 \
  fonts-noto-cjk iputils-ping xdg-utils nodejs; do
  grep -qE "(^|, |\| )$need( |,|$)" <<<"$depends" && pass "depends on $need" || fail "Depends lacks $need: $depends"
done
grep -q 'gnome-keyring | org.freedesktop.secrets' <<<"$(field Recommends)" \
  && pass "recommends a Secret Service provider" || fail "Recommends: $(field Recommends)"
grep -q 'stand-in tunnel agent' <<<"$control" \
  && pass "the description names the stand-in agent" || fail "the description does not name the stand-in agent"
head -n1 "$work/root/usr/lib/norvane/frpc" | grep -qx '#!/usr/bin/node' \
  && pass "the stand-in agent runs on Debian's node" || fail "agent interpreter: $(head -n1 "$work/root/usr/lib/norvane/frpc")"

metainfo=$work/root/usr/share/metainfo/com.norvane.client.metainfo.xml
released=$(grep -o '<release version="[^"]*"' "$metainfo" | head -n1 | cut -d'"' -f2)
[[ $released == "$(field Version | sed 's/~dev$//')" ]] \
  && pass "the metainfo's newest release is the package's version" \
  || fail "metainfo release '$released' but package version '$(field Version)'"

# --- a native agent given with --agent goes in as it is, and the description names its version
printf '#include <stdio.h>\nint main(void) { puts("0.61.1"); return 0; }\n' > "$work/agent.c"
if cc -o "$work/native-frpc" "$work/agent.c" && native=$("$repo/scripts/package-deb.sh" "$build" "$work/native" --agent "$work/native-frpc"); then
  dpkg-deb -x "$native" "$work/native-root"
  native_control=$(dpkg-deb -f "$native")
  [[ $("$work/native-root/usr/lib/norvane/frpc") == "0.61.1" ]] \
    && pass "the given agent is the one installed" || fail "the given agent was not installed"
  grep -q 'frp client 0.61.1 is installed beside the program as its' <<<"$native_control" \
    && ! grep -q 'nodejs' <<<"$native_control" \
    && pass "a native agent: its version in the description, no Node dependency" \
    || fail "native agent control: $native_control"
else
  fail "no package with a native agent"
fi

# --- the validators: no error from any of them
validator() {
  local name=$1
  shift
  if out=$("$@" 2>&1); then pass "$name"; else fail "$name: $out"; fi
  [[ -n $out ]] && sed 's/^/    /' <<<"$out"
}
validator desktop-file-validate desktop-file-validate "$work/root/usr/share/applications/com.norvane.client.desktop"
validator "appstreamcli validate" appstreamcli validate --no-net "$metainfo"
lintian_out=$(lintian --fail-on error "$deb" 2>&1)
lintian_rc=$?
[[ -n $lintian_out ]] && sed 's/^/    /' <<<"$lintian_out"
((lintian_rc == 0)) && pass "lintian: no error" || fail "lintian reports errors"

((failures == 0)) && echo "package: all checks passed" || echo "package: $failures failed"
((failures == 0))
