#!/usr/bin/env bash
# Starts the local stand-in service, then the program, in the dev profile.
set -uo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
bin="$root/$build/bin/norvane"

log_dir=$(mktemp -d)
cleanup() {
  [[ -n "${svc_pid:-}" ]] && kill "$svc_pid" 2>/dev/null
  [[ -n "${xvfb_pid:-}" ]] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
}
trap cleanup EXIT INT TERM

if [[ -x "$root/devservice/start" ]]; then
  "$root/devservice/start" >"$log_dir/devservice.log" 2>&1 &
  svc_pid=$!
  for _ in $(seq 1 100); do
    grep -q '^ready ' "$log_dir/devservice.log" 2>/dev/null && break
    if ! kill -0 "$svc_pid" 2>/dev/null; then
      echo "本地服务未能启动 (local stand-in service failed to start):" >&2
      cat "$log_dir/devservice.log" >&2
      exit 1
    fi
    sleep 0.1
  done
  echo "本地服务: $(grep '^ready ' "$log_dir/devservice.log")"
fi

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  n=99
  while [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]]; do n=$((n + 1)); done
  echo "没有图形显示 (no DISPLAY): 在 Xvfb 虚拟显示 :$n 上启动；窗口不可见，可用 x11vnc 或截图查看。" >&2
  Xvfb ":$n" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY=":$n"
  for _ in $(seq 1 50); do [[ -e /tmp/.X11-unix/X$n ]] && break; sleep 0.1; done
fi

# Without a session bus there is no Secret Service: give the program a private
# bus with a keyring so that sign-in can store its key.
if [[ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]]; then
  exec_prefix=(dbus-run-session -- bash -c 'eval "$(echo -n dev | gnome-keyring-daemon --unlock --replace --components=secrets | sed "s/^/export /")"; exec "$@"' norvane)
else
  exec_prefix=()
fi
"${exec_prefix[@]}" "$bin"
