#!/usr/bin/env bash
# Installs what is missing, builds, and runs the example game. Without a
# display it runs headless for a few seconds and writes a frame to
# build/example-frame.png instead.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/setup.sh
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build/kor build/examples/demo.kor "$@"
fi
echo "no display: running headless, frame 120 written to build/example-frame.png"
build/kor --headless --unpaced --frames 240 --dump-frame 120:build/example-frame.png build/examples/demo.kor "$@" || status=$?
# The engine ends every normal run with status 26.
[ "${status:-26}" -eq 26 ] && echo "example ran (exit status 26)" || { echo "example failed: status $status"; exit 1; }
