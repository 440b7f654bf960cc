#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite: once on
# the normal build and once on a build with AddressSanitizer and
# UndefinedBehaviorSanitizer (skip that with KOR_SKIP_SANITIZE=1).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/setup.sh
(cd build && ctest --output-on-failure -j"$(nproc)")

if [ "${KOR_SKIP_SANITIZE:-0}" != 1 ]; then
  [ -f build-asan/build.ninja ] || cmake -S . -B build-asan -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOR_SANITIZE=ON -DKOR_BENCH=OFF >/dev/null
  cmake --build build-asan -j"$(nproc)"
  (cd build-asan && ctest --output-on-failure -j"$(nproc)")
fi
