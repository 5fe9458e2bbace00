#!/usr/bin/env bash
# Sets the machine up (quick when already done), then configures and builds everything for one
# architecture into ${ZOR_BUILD_DIR:-build}/<arch>.
# usage: build.sh [i686|x86_64]   (default i686, the shipped product)
# The build is a test build: the addresses the launcher has built in for its connectivity probe,
# its request to go online and its logging server point at loopback, so no test run looks a
# name up, and it has the crash points that the crash guard's whole-run tests ask for.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/scripts/arch.sh"
arch=${1:-i686}
case "$arch" in i686|x86_64) ;; *) echo "build.sh: unknown architecture '$arch'" >&2; exit 2 ;; esac
if [ -z "${ZOR_SETUP_DONE:-}" ]; then
  bash "$here/scripts/setup.sh"
fi
build=$(zor_build_dir "$arch")
cmake -S "$here" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-$arch-toolchain.cmake" \
      -DCMAKE_BUILD_TYPE=${ZOR_BUILD_TYPE:-RelWithDebInfo} -DZOR_DEPS="$(zor_deps_dir "$arch")" \
      -DZOR_WINE_PREFIX="$(zor_wine_prefix "$arch")" -DZOR_WINE_TEMPLATE="$(zor_wine_template "$arch")" \
      -DZOR_PROBE_MAKER_URL=http://127.0.0.1:9/maker/ -DZOR_PROBE_PUBLIC_URL=http://127.0.0.1:9/public/ \
      -DZOR_GO_ONLINE_URL=http://127.0.0.1:9/online/ \
      -DZOR_DEFAULT_LOGGING_SERVER=127.0.0.2 -DZOR_TEST_CRASHES=ON --no-warn-unused-cli >/dev/null
cmake --build "$build" -j"$(nproc)"
