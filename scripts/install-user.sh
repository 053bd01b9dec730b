#!/usr/bin/env bash
# Installs a per-user tarball (scripts/make-user-package.sh) so that it can update itself:
#   scripts/install-user.sh PACKAGE.tar.gz [--pubkey minisign.pub]
#   ./install.sh          (in an unpacked package: installs that package)
# Layout, with PREFIX = $NORVANE_PREFIX or ~/.local:
#   PREFIX/lib/norvane/<version>/   the unpacked package, one folder per version
#   PREFIX/lib/norvane/current      link to the version that starts
#   PREFIX/lib/norvane/norvane      the launcher (starts current); PREFIX/bin/norvane links to it
#   the desktop file and icons under $XDG_DATA_HOME (~/.local/share)
# With --pubkey the package must carry a valid prehashed PACKAGE.tar.gz.minisig.
set -euo pipefail

usage() { echo "用法：$0 [安装包.tar.gz [--pubkey minisign.pub]]" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
package=""
# Without a package: the unpacked package this script came in (its install.sh).
if (($# == 0)); then
  [[ -f $here/VERSION && -x $here/norvane ]] || usage
else
  [[ $1 == --* ]] && usage
  package=$(realpath "$1")
  shift
fi
pubkey=""
while (($#)); do
  case $1 in
    --pubkey) pubkey=${2:?}; shift 2 ;;
    *) usage ;;
  esac
done
if [[ -n $pubkey && -z $package ]]; then usage; fi
if [[ -n $pubkey ]]; then
  minisign -V -H -q -p "$pubkey" -x "$package.minisig" -m "$package" || { echo "安装包签名校验失败" >&2; exit 1; }
fi

prefix=${NORVANE_PREFIX:-$HOME/.local}
root=$prefix/lib/norvane
data=${XDG_DATA_HOME:-$HOME/.local/share}
mkdir -p "$root" "$prefix/bin"

staging=$(mktemp -d "$root/.staging-XXXXXX")
trap 'rm -rf "$staging"' EXIT
if [[ -n $package ]]; then
  # GNU tar already drops leading "/" and refuses "..": no entry lands outside the staging folder.
  tar -xzf "$package" -C "$staging" --no-same-owner --no-same-permissions
else
  cp -R "$here/." "$staging/"
fi
version=$(head -n1 "$staging/VERSION" 2>/dev/null || true)
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+([-+][0-9A-Za-z.+-]*)?$ ]] || { echo "安装包缺少有效的版本号" >&2; exit 1; }
[[ -x $staging/norvane ]] || { echo "安装包缺少程序文件" >&2; exit 1; }

# The folder of a version that runs (the program or its agents) is never replaced under
# it; another version may run on, as this one goes in beside it and takes `current`.
in_use=$(realpath -m "$root/$version")
for exe in /proc/[0-9]*/exe; do
  target=$(readlink "$exe" 2>/dev/null) || continue
  if [[ $target == "$in_use/"* ]]; then
    echo "Norvane $version 正在运行：请先在托盘菜单中选择“退出 Norvane”，再安装此版本。" >&2
    exit 1
  fi
done

rm -rf "${root:?}/$version"
mv "$staging" "$root/$version"
ln -sfn "$version" "$root/.current-new"
mv -T "$root/.current-new" "$root/current"

cat > "$root/.norvane-new" <<LAUNCHER
#!/bin/sh
exec "$root/current/norvane" "\$@"
LAUNCHER
chmod 0755 "$root/.norvane-new"
mv -f "$root/.norvane-new" "$root/norvane"
ln -sfn "$root/norvane" "$prefix/bin/norvane"

mkdir -p "$data/applications"
sed "s|^Exec=.*|Exec=\"$root/norvane\"|" "$root/current/share/applications/com.norvane.client.desktop" \
  > "$data/applications/com.norvane.client.desktop"
for icon in "$root/current/share/icons/hicolor"/*/apps/*; do
  rel=${icon#"$root/current/share/"}
  install -D -m 0644 "$icon" "$data/$rel"
done
# Menus and icon themes pick the new files up at once where these tools exist.
command -v update-desktop-database >/dev/null && update-desktop-database -q "$data/applications" 2>/dev/null || true
command -v gtk-update-icon-cache >/dev/null && [[ -f $data/icons/hicolor/index.theme ]] \
  && gtk-update-icon-cache -q -t "$data/icons/hicolor" 2>/dev/null || true
echo "已安装 Norvane $version 到 $root"
echo "从应用菜单或用 $prefix/bin/norvane 启动；卸载请运行 $root/current/uninstall.sh"
