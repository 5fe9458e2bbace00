#!/usr/bin/env bash
# Sets up, builds and runs every test (GoogleTest programs under Wine and the
# Python oracles and fixtures) through ctest.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/build.sh"
build=${ZOR_BUILD_DIR:-$here/build}
cd "$build"
ctest --output-on-failure -j"$(nproc)" "$@"
