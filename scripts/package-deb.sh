#!/usr/bin/env bash
# Builds the Debian package from a build tree:
#   scripts/package-deb.sh BUILD_DIR OUT_DIR [--agent PATH]
#   scripts/package-deb.sh --preflight PROFILE [AGENT]     (only checks the agent rule)
# A release build (PROFILE=release) must be given the real frp client with
# --agent; a development build carries the stand-in agent of BUILD_DIR/bin/frpc
# unless --agent names another, and says so in its description. With --agent the
# package's program is BUILD_DIR/packaged/norvane, which the build made to expect
# that agent's version (make package AGENT=... configures it).
# Prints the path of the .deb it wrote.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)

die() { echo "package: $*" >&2; exit 1; }
# shellcheck source=package-agent.sh
. "$repo/scripts/package-agent.sh"

check_agent_rule() {
  local profile=$1 agent=$2
  if [[ $profile == release ]]; then
    [[ -n $agent ]] || die "a release package needs the real frp client: make package PROFILE=release AGENT=/path/to/frpc"
    [[ -f $agent && -x $agent ]] || die "AGENT=$agent is not an executable file"
    is_native_program "$agent" || die "AGENT=$agent is not a native program (the stand-in agent cannot go into a release package)"
  elif [[ -n $agent ]]; then
    [[ -f $agent && -x $agent ]] || die "AGENT=$agent is not an executable file"
  fi
  return 0
}

if [[ ${1:-} == --preflight ]]; then
  check_agent_rule "${2:?profile}" "${3:-}"
  exit 0
fi

usage() { echo "usage: $0 BUILD_DIR OUT_DIR [--agent PATH]" >&2; exit 2; }
(($# >= 2)) || usage
[[ -f $1/CMakeCache.txt ]] || die "$1 is not a configured build folder: run make build first"
build=$(cd "$1" && pwd)
out=$2
shift 2
agent=""
while (($#)); do
  case $1 in
    --agent) agent=${2:?}; shift 2 ;;
    *) usage ;;
  esac
done

cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
profile=$(cache_value NV_PROFILE)
version=$(cache_value CMAKE_PROJECT_VERSION)
[[ $profile == dev || $profile == release ]] || die "unknown profile '$profile' in $build"
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || die "not a version: '$version'"
check_agent_rule "$profile" "$agent"
program=$(packaged_program "$build" "$agent")
[[ -n $agent ]] || agent=$build/bin/frpc
stand_in=0
is_native_program "$agent" || stand_in=1
agent_version=$(agent_version "$agent")

# A development package sorts before the release of the same number.
deb_version=$version
[[ $profile == dev ]] && deb_version="$version~dev"
arch=$(dpkg --print-architecture)
maintainer="Norvane <packages@norvane.com>"
# Reproducible dates: the last commit's time.
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$repo" log -1 --format=%ct 2>/dev/null || date +%s)}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage=$work/root
DESTDIR=$stage cmake --install "$build" --prefix /usr --strip >/dev/null
private=$stage/usr/lib/norvane
[[ -x $private/norvane && -L $stage/usr/bin/norvane ]] || die "the build's install rules did not lay out /usr/lib/norvane"
# The program that expects the agent given: built from the same objects as the installed one.
if [[ $program != "$build/bin/norvane" ]]; then
  install -m 0755 "$program" "$private/norvane"
  strip "$private/norvane"
fi

if ((stand_in)); then
  # The stand-in bundle runs on Debian's Node, not on whatever env finds first.
  sed '1s|^#!.*node.*$|#!/usr/bin/node|' "$agent" > "$private/frpc"
  chmod 0755 "$private/frpc"
else
  install -m 0755 "$agent" "$private/frpc"
  strip --strip-unneeded "$private/frpc" 2>/dev/null || true
fi
strip --remove-section=.comment "$private/norvane"

doc=$stage/usr/share/doc/norvane
install -D -m 0644 "$repo/packaging/deb/copyright" "$doc/copyright"
{
  echo "norvane ($deb_version) stable; urgency=medium"
  echo
  echo "  * Norvane $version, $( ((stand_in)) && echo "stand-in agent" || echo "frp client $agent_version")."
  echo
  echo " -- $maintainer  $(date -u -R -d "@$epoch")"
} | gzip -9n > "$doc/changelog.gz"
install -D -m 0644 "$repo/packaging/deb/norvane.1" "$stage/usr/share/man/man1/norvane.1"
gzip -9n "$stage/usr/share/man/man1/norvane.1"

# Run-time libraries from the program's own links, then what it starts or reads.
mkdir -p "$work/debian"
printf 'Source: norvane\n\nPackage: norvane\nArchitecture: any\n' > "$work/debian/control"
shlibs=$(cd "$work" && dpkg-shlibdeps -O -e"$private/norvane" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
[[ -n $shlibs ]] || die "dpkg-shlibdeps found no libraries for the program"
depends=$shlibs
# The web engine's helper process, the display plugins, a font for Chinese
# text, and the programs it runs: ping for node latency, xdg-open for links.
extras=(libqt6webenginecore6-bin qt6-qpa-plugins "fonts-noto-cjk | fonts-wqy-microhei" iputils-ping xdg-utils)
((stand_in)) && extras+=(nodejs)
for extra in "${extras[@]}"; do
  grep -qE "(^|, )${extra%% *}( |,|$)" <<<"$depends" || depends="$depends, $extra"
done

if ((stand_in)); then
  agent_note=" .
 This development package carries the stand-in tunnel agent (a Node script
 for testing), not the real frp client; a release package carries the real one."
else
  agent_note=" .
 The frp client $agent_version is installed beside the program as its
 tunnel agent."
fi
profile_note=""
[[ $profile == dev ]] && profile_note="
 .
 Development build: it talks to the local stand-in service
 (norvane.localhost), not to the real one."

find "$stage" -type d -exec chmod 0755 {} +
find "$stage" -type f ! -perm -u+x -exec chmod 0644 {} +
find "$stage" -type f -perm -u+x -exec chmod 0755 {} +
find "$stage" -exec touch -h -d "@$epoch" {} +

mkdir -p "$stage/DEBIAN"
(cd "$stage" && find usr -type f -print0 | sort -z | xargs -0 md5sum) > "$stage/DEBIAN/md5sums"
cat > "$stage/DEBIAN/control" <<CONTROL
Package: norvane
Version: $deb_version
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $(du -sk --apparent-size "$stage/usr" | cut -f1)
Depends: $depends
Recommends: gnome-keyring | org.freedesktop.secrets
Section: net
Priority: optional
Homepage: https://norvane.com
Description: desktop client of the Norvane tunnelling service
 Norvane makes services on this computer (a NAS, remote desktop, SSH and the
 like) reachable from the internet through the service's server nodes. It
 lives in the tray; sign-in happens in the system browser; tunnels, port
 mappings, domains and plans are managed in its window, and each tunnel runs
 as a supervised agent process with live status and logs.
$agent_note$profile_note
CONTROL

mkdir -p "$out"
deb="$(cd "$out" && pwd)/norvane_${deb_version}_${arch}.deb"
dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
echo "$deb"
