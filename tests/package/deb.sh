#!/usr/bin/env bash
# Checks the Debian package made from a build: the refusal of a release package
# without the real agent, the installed layout, the declared dependencies, the
# packages with the real agent (frp beside the repository, or in NV_FRP_BIN), and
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

# --- the real agent: the Debian package and the per-user tarball carry it, with a
# program that expects its version (make package AGENT=...)
frp_bin=${NV_FRP_BIN:-$repo/../shared/frp/bin}
if [[ ! -x $frp_bin/frpc ]]; then
  echo "skipped: packages with the real agent (no frpc in $frp_bin; NV_FRP_BIN names a folder holding it)"
else
  real=$(cd "$frp_bin" && pwd)/frpc
  real_version=$("$real" -v)
  started=$(date +%s)
  if make -C "$repo" --no-print-directory package AGENT="$real" BUILD="$build" >"$work/make.log" 2>&1; then
    pass "make package AGENT=$real ($(($(date +%s) - started)) s on top of the build)"
    real_deb=$(tail -n1 "$work/make.log")
    dpkg-deb -x "$real_deb" "$work/real-root"
    real_control=$(dpkg-deb -f "$real_deb")
    [[ $("$work/real-root/usr/lib/norvane/frpc" -v) == "$real_version" ]] \
      && pass "frpc -v in the installed tree: $real_version" || fail "the installed agent is not the real one"
    grep -q "frp client $real_version is installed beside the program as its" <<<"$real_control" \
      && ! grep -qE 'nodejs|stand-in tunnel agent' <<<"$real_control" \
      && pass "the description names frp $real_version, no stand-in, no Node dependency" \
      || fail "real agent control: $real_control"

    tarball=$work/user.tar.gz
    "$repo/scripts/make-user-package.sh" "$build" "$tarball" --agent "$real" >/dev/null
    user_home=$work/user-home
    mkdir -p "$user_home"
    HOME=$user_home XDG_DATA_HOME=$user_home/.local/share NORVANE_PREFIX='' \
      "$repo/scripts/install-user.sh" "$tarball" >/dev/null
    current=$user_home/.local/lib/norvane/current
    [[ $("$current/frpc" -v) == "$real_version" ]] && cmp -s "$current/norvane" "$build/packaged/norvane" \
      && pass "the per-user installation: frp $real_version beside the program built for it" \
      || fail "the per-user installation does not carry the real agent and its program"
  else
    fail "make package AGENT=$real: $(tail -n 20 "$work/make.log")"
  fi

  # The release package is what users install: its own build, against the real service.
  release_build=$repo/build-release
  started=$(date +%s)
  if make -C "$repo" --no-print-directory package PROFILE=release AGENT="$real" PKG_BUILD="$release_build" \
    >"$work/release.log" 2>&1; then
    pass "make package PROFILE=release AGENT=$real ($(($(date +%s) - started)) s)"
    release_deb=$(tail -n1 "$work/release.log")
    dpkg-deb -x "$release_deb" "$work/release-root"
    [[ $("$work/release-root/usr/lib/norvane/frpc" -v) == "$real_version" ]] \
      && grep -q "frp client $real_version is installed beside the program" <<<"$(dpkg-deb -f "$release_deb")" \
      && pass "the release package carries frp $real_version and names it" \
      || fail "the release package does not carry the real agent or does not name it"
    expected=$(sed -n 's/^NV_PACKAGE_AGENT_VERSION:[A-Z]*=//p' "$release_build/CMakeCache.txt")
    [[ $expected == "$real_version" ]] && pass "the release package's program expects $real_version" \
      || fail "the release package's program expects '$expected'"
  else
    fail "make package PROFILE=release AGENT=$real: $(tail -n 20 "$work/release.log")"
  fi
fi

# --- an agent the build's program does not expect is refused
printf '#include <stdio.h>\nint main(void) { puts("0.61.1"); return 0; }\n' > "$work/agent.c"
cc -o "$work/other-frpc" "$work/agent.c"
out=$("$repo/scripts/package-deb.sh" "$build" "$work/other" --agent "$work/other-frpc" 2>&1)
if (($? != 0)) && grep -qE 'has no program for AGENT|is 0\.61\.1: make package AGENT=' <<<"$out" && [[ ! -e $work/other ]]; then
  pass "a package with an agent its program does not expect is refused"
else
  fail "an unexpected agent: $out"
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
