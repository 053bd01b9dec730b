#!/usr/bin/env bash
# ./make.sh run | ./make.sh test | ./make.sh build — the same as `make …`, on a machine
# that has only bash: installs make when it is missing (Debian, as root), then hands
# over to the Makefile, which installs everything else.
set -euo pipefail
cd "$(dirname "$0")"

# A bare environment (`env -i`, a fresh container) exports no PATH; apt and dpkg need one.
if [[ -z "$(printenv PATH)" ]]; then
  export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
fi

if ! command -v make >/dev/null; then
  if ((EUID != 0)); then
    echo "make.sh: 需要 make。请以 root 运行本脚本（它会用 apt-get 安装 make），或先安装 make 后运行 make $*" >&2
    exit 1
  fi
  echo "make.sh: installing make"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q -o DPkg::Lock::Timeout=900
  apt-get install -y -q -o DPkg::Lock::Timeout=900 make
fi
exec make "$@"
