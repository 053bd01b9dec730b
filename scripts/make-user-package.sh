#!/usr/bin/env bash
# Builds the per-user release tarball from a build:
#   scripts/make-user-package.sh BUILD_DIR OUT.tar.gz [--version V] [--sign SECRET_KEY] [--agent PATH]
# The tarball holds, at its top level, VERSION, the program `norvane`, the agent
# `frpc`, share/ (desktop file, icons), install.sh and uninstall.sh. --version overrides the version the
# package names (the build's by default); --sign writes OUT.tar.gz.minisig with minisign;
# --agent puts in that agent (the build's stand-in by default) with the program the build
# made for it (make package AGENT=PATH).
set -euo pipefail

usage() { echo "usage: $0 BUILD_DIR OUT.tar.gz [--version V] [--sign SECRET_KEY] [--agent PATH]" >&2; exit 2; }
die() { echo "$*" >&2; exit 1; }
(($# >= 2)) || usage
build=$(cd "$1" && pwd)
out=$2
shift 2
version=""
key=""
agent=""
while (($#)); do
  case $1 in
    --version) version=${2:?}; shift 2 ;;
    --sign) key=${2:?}; shift 2 ;;
    --agent) agent=${2:?}; shift 2 ;;
    *) usage ;;
  esac
done
repo=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=package-agent.sh
. "$repo/scripts/package-agent.sh"
if [[ -z $version ]]; then
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
fi
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+([-+][0-9A-Za-z.+-]*)?$ ]] || { echo "not a version: '$version'" >&2; exit 1; }
program=$(packaged_program "$build" "$agent")
[[ -n $agent ]] || agent=$build/bin/frpc

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
install -m 0755 "$program" "$stage/norvane"
install -m 0755 "$agent" "$stage/frpc"
echo "$version" > "$stage/VERSION"
install -D -m 0644 "$repo/packaging/com.norvane.client.desktop" "$stage/share/applications/com.norvane.client.desktop"
for size in 32x32 128x128; do
  install -D -m 0644 "$repo/packaging/icons/$size.png" "$stage/share/icons/hicolor/$size/apps/com.norvane.client.png"
done
install -D -m 0644 "$repo/packaging/icons/icon.svg" "$stage/share/icons/hicolor/scalable/apps/com.norvane.client.svg"
install -D -m 0644 "$repo/packaging/icons/128x128@2x.png" "$stage/share/icons/hicolor/256x256/apps/com.norvane.client.png"
# What a user runs after unpacking: install.sh installs from its own folder.
install -m 0755 "$repo/scripts/install-user.sh" "$stage/install.sh"
install -m 0755 "$repo/scripts/uninstall-user.sh" "$stage/uninstall.sh"

mkdir -p "$(dirname "$out")"
# Owner-free, sorted and dated entries: the same build gives the same bytes.
tar --sort=name --owner=0 --group=0 --numeric-owner --mtime=@0 -C "$stage" -czf "$out" .
if [[ -n $key ]]; then
  minisign -S -s "$key" -m "$out" -x "$out.minisig" -t "file:$(basename "$out") version:$version" >/dev/null
fi
echo "$out ($version)"
