#!/usr/bin/env bash
# Sets the machine up (quick when already done), then configures and builds
# everything into ${ZOR_BUILD_DIR:-build}.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/setup.sh"
build=${ZOR_BUILD_DIR:-$here/build}
cmake -S "$here" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw32-toolchain.cmake" \
      -DCMAKE_BUILD_TYPE=${ZOR_BUILD_TYPE:-RelWithDebInfo} >/dev/null
cmake --build "$build" -j"$(nproc)"
