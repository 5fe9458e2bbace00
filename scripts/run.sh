#!/usr/bin/env bash
# Sets up, builds and runs the launcher end to end in a scratch install folder. It shows the
# shipped i686 build where this machine runs 32-bit programs, else the x86_64 test build
# (ZOR_ARCH picks one).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/scripts/arch.sh"
arches=$(zor_test_arches)
arch=${arches%% *}
bash "$here/scripts/setup.sh"
export ZOR_SETUP_DONE=1
bash "$here/scripts/build.sh" i686
[ "$arch" = i686 ] || bash "$here/scripts/build.sh" "$arch"
echo "run.sh: showing the $arch build"
export ZOR_ARCH=$arch ZOR_WINE_TEMPLATE=$(zor_wine_template "$arch")
exec python3 "$here/tools/demo/run_demo.py" --build "$(zor_build_dir "$arch")" "$@"
