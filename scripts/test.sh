#!/usr/bin/env bash
# Sets up, builds and runs every test (GoogleTest programs under Wine and the Python oracles and
# fixtures) through ctest, once for every architecture this machine can run: i686 under 32-bit
# Wine where 32-bit programs run, x86_64 under 64-bit Wine everywhere. ZOR_ARCH=i686 or
# ZOR_ARCH=x86_64 picks one. The shipped i686 build is always compiled.
# Extra arguments go to ctest.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/scripts/arch.sh"
arches=$(zor_test_arches)
bash "$here/scripts/setup.sh"
export ZOR_SETUP_DONE=1
case " $arches " in *" i686 "*) ;; *) bash "$here/scripts/build.sh" i686 ;; esac
failed=()
for arch in $arches; do
  bash "$here/scripts/build.sh" "$arch"
  echo "test.sh: running the $arch suite"
  (cd "$(zor_build_dir "$arch")" && ctest --output-on-failure -j"$(nproc)" "$@") || failed+=("$arch")
done
echo "test.sh: architectures tested: $arches"
if [ ${#failed[@]} -gt 0 ]; then
  echo "test.sh: failures on: ${failed[*]}" >&2
  exit 1
fi
