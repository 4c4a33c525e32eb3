#!/usr/bin/env bash
# The demo in one command: installs what is missing (as root), builds the plug-in module and
# the command-line tool (Release) and renders the built-in demo stage, through the module as
# a host drives it, to out/demo.png (1920x1080).
#
# usage: scripts/demo.sh [build-dir]      (default: build/demo)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/demo}

if [ "$(id -u)" -eq 0 ]; then
  bash scripts/setup.sh
else
  echo "demo: not root, so no packages are installed (scripts/setup.sh needs root)" >&2
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMAROVESQUE_BENCH=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target Marovesque marovesque

mkdir -p out
"$build/tools/preview/marovesque" render --size 1920x1080 --out out/demo.png
