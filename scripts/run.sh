#!/usr/bin/env bash
# Sets up, builds and runs the launcher end to end in a scratch install folder.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/build.sh"
build=${ZOR_BUILD_DIR:-$here/build}
exec python3 "$here/tools/demo/run_demo.py" --build "$build" "$@"
