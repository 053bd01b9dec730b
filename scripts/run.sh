#!/usr/bin/env bash
# Starts the local stand-in service, then the program, in the dev profile.
set -uo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
bin="$root/$build/bin/norvane"

# frp's real client and server where this machine has them (../shared/frp/bin
# beside the repository, or NV_FRP_BIN): the stand-in runs frps as its node and
# the program runs from build/real-agent/, a link to it beside the real frpc,
# since it runs the agent found beside its executable. Elsewhere the stand-in
# agent beside build/bin/norvane and the built-in node.
frp_bin=${NV_FRP_BIN:-$root/../shared/frp/bin}
service_args=()
if [[ -x "$frp_bin/frpc" && -x "$frp_bin/frps" ]]; then
  frp_bin=$(cd "$frp_bin" && pwd)
  real="$root/$build/real-agent"
  mkdir -p "$real"
  ln -f "$bin" "$real/norvane" 2>/dev/null || cp -f "$bin" "$real/norvane"
  ln -sfn "$frp_bin/frpc" "$real/frpc"
  bin="$real/norvane"
  service_args=(--frps "$frp_bin/frps")
  echo "真实 frp：节点为 $frp_bin/frps，程序运行 $frp_bin/frpc"
fi

log_dir=$(mktemp -d)
cleanup() {
  [[ -n "${svc_pid:-}" ]] && kill "$svc_pid" 2>/dev/null
  [[ -n "${xvfb_pid:-}" ]] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
}
trap cleanup EXIT INT TERM

if [[ -x "$root/devservice/start" ]]; then
  "$root/devservice/start" "${service_args[@]}" >"$log_dir/devservice.log" 2>&1 &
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
