#!/usr/bin/env bash
# Removes a per-user installation (scripts/install-user.sh); the per-user
# package carries it as uninstall.sh:
#   ~/.local/lib/norvane/current/uninstall.sh [--purge]
# Keeps the user's settings, logs and stored sign-in key unless --purge is given.
set -euo pipefail

purge=0
case ${1:-} in
  "") ;;
  --purge) purge=1 ;;
  *) echo "用法：$0 [--purge]（--purge 同时删除设置、日志和保存的登录密钥）" >&2; exit 2 ;;
esac

prefix=${NORVANE_PREFIX:-$HOME/.local}
root=$prefix/lib/norvane
data=${XDG_DATA_HOME:-$HOME/.local/share}
config=${XDG_CONFIG_HOME:-$HOME/.config}
id=com.norvane.client

# A running copy would lose its files under it and leave its agents behind.
for exe in /proc/[0-9]*/exe; do
  target=$(readlink "$exe" 2>/dev/null) || continue
  if [[ $target == "$root/"* ]]; then
    echo "Norvane 正在运行：请先在托盘菜单中选择“退出 Norvane”，再卸载。" >&2
    exit 1
  fi
done

[[ -d $root ]] || echo "没有找到 $root 下的安装；仍会清理菜单项和图标。"
rm -rf "${root:?}"
[[ -L $prefix/bin/norvane && $(readlink "$prefix/bin/norvane") == "$root/norvane" ]] && rm -f "$prefix/bin/norvane"
rm -f "$data/applications/$id.desktop"
rm -f "$data/icons/hicolor"/*/apps/"$id".png "$data/icons/hicolor"/*/apps/"$id".svg
# Launch at login pointing at the removed launcher would fail at every login.
autostart=$config/autostart/$id.desktop
[[ -f $autostart ]] && grep -qF "$root/" "$autostart" && rm -f "$autostart"
command -v update-desktop-database >/dev/null && update-desktop-database -q "$data/applications" 2>/dev/null || true

if ((purge)); then
  rm -rf "${config:?}/$id" "${data:?}/$id"
  if command -v secret-tool >/dev/null; then
    secret-tool clear service "$id" account secret_key 2>/dev/null || true
  else
    echo "未找到 secret-tool：请在“密码和密钥”中删除名为 $id 的登录密钥。"
  fi
  echo "已卸载 Norvane，并删除了设置、日志和保存的登录密钥。"
else
  echo "已卸载 Norvane。设置（$config/$id）、日志（$data/$id/logs）和保存的登录密钥已保留；"
  echo "要一并删除：rm -rf \"$config/$id\" \"$data/$id\"; secret-tool clear service $id account secret_key"
fi
