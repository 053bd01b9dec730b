#!/usr/bin/env bash
# Installs a Debian package into a fresh Debian 12 root with apt, which must
# pull every dependency; starts the program there under Xvfb and waits for its
# sign-in window; then purges the package and checks that none of its files is
# left. Needs root, debootstrap, Xvfb and xdotool, and takes minutes (the
# first run makes the base system, later runs copy it):
#   scripts/test-deb-chroot.sh build/packages/norvane_*.deb
set -euo pipefail
(($# == 1)) || { echo "usage: $0 PACKAGE.deb" >&2; exit 2; }
deb=$(realpath "$1")
cache=${NV_CHROOT_CACHE:-/var/cache/norvane-chroot}
# The machine's own Debian mirror.
mirror=$(sed -n 's/^URIs: *\([^ ]*\).*/\1/p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n1)
[[ -n $mirror ]] || mirror=$(awk '$1 == "deb" { print $2; exit }' /etc/apt/sources.list 2>/dev/null)
[[ -n $mirror ]] || { echo "no Debian mirror in this machine's apt sources" >&2; exit 1; }

step() { echo "== $*"; }
if [[ ! -f $cache/base.tar ]]; then
  step "making a Debian 12 base system (once)"
  rm -rf "$cache/make" && mkdir -p "$cache/make"
  debootstrap --variant=minbase bookworm "$cache/make" "$mirror" >"$cache/debootstrap.log" 2>&1 \
    || { tail -n 20 "$cache/debootstrap.log" >&2; exit 1; }
  cp /etc/apt/sources.list.d/debian.sources "$cache/make/etc/apt/sources.list.d/" 2>/dev/null \
    && rm -f "$cache/make/etc/apt/sources.list"
  tar -C "$cache/make" -cf "$cache/base.tar" . && rm -rf "$cache/make"
fi

root=$(mktemp -d /var/tmp/norvane-root-XXXXXX)
display_pid=""
cleanup() {
  [[ -n $display_pid ]] && kill "$display_pid" 2>/dev/null
  for m in tmp/.X11-unix dev/pts dev proc; do umount -l "$root/$m" 2>/dev/null || true; done
  rm -rf --one-file-system "$root"
}
trap cleanup EXIT
tar -C "$root" -xf "$cache/base.tar"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
mkdir -p "$root/tmp/.X11-unix"
mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
cp "$deb" "$root/tmp/"
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"; }

step "apt install ./$(basename "$deb")"
in_root apt-get update -q >/dev/null
in_root apt-get install -y -q --no-install-recommends "/tmp/$(basename "$deb")" >"$root/../$(basename "$root").apt.log" 2>&1 \
  || { tail -n 30 "$root/../$(basename "$root").apt.log" >&2; exit 1; }
rm -f "$root/../$(basename "$root").apt.log"
in_root /usr/lib/norvane/frpc -v | sed 's/^/agent: /'

step "starting the program under Xvfb"
n=$((200 + RANDOM % 600))
Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
display_pid=$!
for _ in $(seq 50); do [[ -S /tmp/.X11-unix/X$n ]] && break; sleep 0.1; done
in_root env DISPLAY=":$n" DBUS_SESSION_BUS_ADDRESS=disabled: timeout 120 norvane >"$root/tmp/norvane.out" 2>&1 &
program=$!
if window=$(timeout 90 env DISPLAY=":$n" xdotool search --sync --onlyvisible --name '^Norvane$' 2>/dev/null | head -n1); then
  size=$(DISPLAY=":$n" xdotool getwindowgeometry "$window" | sed -n 's/ *Geometry: //p')
  echo "sign-in window shown ($size)"
else
  echo "the program showed no window:" >&2
  cat "$root/tmp/norvane.out" >&2
  exit 1
fi
kill "$program" 2>/dev/null || true
sleep 2

step "apt purge norvane"
in_root apt-get purge -y -q norvane >/dev/null
left=()
while read -r path; do
  [[ -e $root$path || -L $root$path ]] && left+=("$path")
done < <(dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\.||' | grep -v '/$')
[[ -d $root/usr/lib/norvane ]] && left+=(/usr/lib/norvane/)
if ((${#left[@]})); then
  echo "left behind after purge: ${left[*]}" >&2
  exit 1
fi
echo "no file of the package left"
echo "chroot install test passed"
