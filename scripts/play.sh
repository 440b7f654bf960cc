#!/usr/bin/env bash
# Installs what is missing, builds, and runs the example game. Without a
# display it runs headless for a few seconds and writes a frame to
# build/example-frame.png instead. The example runs beside its sounds, song
# and intro animation in build/examples.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/setup.sh
cd build/examples
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec ../kor demo.kor "$@"
fi
echo "no display: running headless, frame 200 written to build/example-frame.png"
../kor --headless --unpaced --frames 240 --dump-frame 200:../example-frame.png demo.kor "$@" || status=$?
# The engine ends every normal run with status 26.
[ "${status:-26}" -eq 26 ] && echo "example ran (exit status 26)" || { echo "example failed: status $status"; exit 1; }
