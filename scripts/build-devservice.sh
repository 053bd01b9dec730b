#!/usr/bin/env bash
# Builds the local stand-in service and places the stand-in agent beside the program.
set -euo pipefail
mkdir -p "$1"
bin_dir=$(cd "$1" && pwd)
cd "$(dirname "$0")/../devservice"
[[ -f package.json ]] || exit 0
[[ -d node_modules ]] || npm ci --no-audit --no-fund
npm run --silent build
if [[ -x ./install-agent ]]; then
  ./install-agent "$bin_dir"
elif [[ -f dist/frpc ]]; then
  install -m 0755 dist/frpc "$bin_dir/frpc"
fi
