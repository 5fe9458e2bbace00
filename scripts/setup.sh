#!/usr/bin/env bash
# Prepares a machine for building and testing: Debian packages, expat and OpenSSL cross-built
# for mingw per architecture (cached outside the checkout, keyed by version and architecture),
# and a Wine prefix with its pristine template for every architecture whose tests run here.
# Quick when run again; concurrent runs wait for each other.
# usage: setup.sh [arch...]   (default: i686, the product, and every test architecture)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/scripts/arch.sh"
cache=$zor_cache
export DEBIAN_FRONTEND=noninteractive

mkdir -p "$cache"
exec 9>"$cache/.setup.lock"
flock 9

if zor_runs_i686; then runs_i686=1; else runs_i686=0; fi
test_arches=$(zor_test_arches)
if [ $# -gt 0 ]; then build_arches="$*"; else build_arches="i686 $test_arches"; fi
build_arches=$(printf '%s\n' $build_arches | awk '!seen[$0]++' | tr '\n' ' ')

# Wine's preloaders reserve the Windows address ranges before Linux places anything there:
# without them about one start in a few thousand fails ("failed to map the shared user data").
need_pkgs=(g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-i686
           binutils-mingw-w64-x86-64 wine wine64 wine64-preloader xvfb cmake make gcc libc6-dev
           libz-mingw-w64-dev lzma-dev googletest python3 dpkg-dev xz-utils curl openssl imagemagick
           liblnk-utils)
if [ "$runs_i686" = 1 ]; then
  need_pkgs+=(wine32:i386 wine32-preloader:i386)
fi

missing=()
for p in "${need_pkgs[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$runs_i686" = 1 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
  fi
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Source packages for expat and OpenSSL, from the machine's own bookworm entry.
src_list=/etc/apt/sources.list.d/zor-src.sources
if ! src_entry=$(python3 "$here/scripts/apt_source.py" --skip zor-src.sources); then
  echo "setup: cannot derive a deb-src entry: this machine's apt sources name no Debian bookworm 'deb' entry" >&2
  exit 1
fi
if [ ! -f "$src_list" ] || [ "$(cat "$src_list")" != "${src_entry%$'\n'}" ]; then
  printf '%s' "$src_entry" >"$src_list"
  apt-get update -qq
fi

mkdir -p "$cache/src"
jobs=$(nproc)

fetch_source() { # $1 package -> prints the upstream tarball path
  local pkg=$1
  local tb
  tb=$(ls "$cache/src/${pkg}_"*.orig.tar.* 2>/dev/null | grep -v '\.asc$' | head -n1 || true)
  if [ -z "$tb" ]; then
    (cd "$cache/src" && apt-get source --download-only "$pkg/bookworm" >/dev/null 2>&1)
    tb=$(ls "$cache/src/${pkg}_"*.orig.tar.* | grep -v '\.asc$' | head -n1)
  fi
  echo "$tb"
}

expat_tb=$(fetch_source expat)
expat_ver=$(basename "$expat_tb" | sed -E 's/^expat_([^.]+\.[^.]+\.[^.]+)\.orig.*/\1/')
ssl_tb=$(fetch_source openssl)
ssl_ver=$(basename "$ssl_tb" | sed -E 's/^openssl_(.+)\.orig\.tar.*/\1/')

build_expat() { # $1 arch
  local arch=$1 deps dir work srcdir lib
  deps=$(zor_deps_dir "$arch")
  dir="$deps/expat-$expat_ver"
  [ -f "$dir/lib/libexpat.a" ] && return 0
  work=$(mktemp -d)
  tar -xf "$expat_tb" -C "$work"
  srcdir=$(dirname "$(find "$work" -maxdepth 3 -name CMakeLists.txt -path '*expat/CMakeLists.txt' | head -n1)")
  cmake -S "$srcdir" -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-$arch-toolchain.cmake" \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$dir" -DEXPAT_SHARED_LIBS=OFF \
      -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF \
      -DEXPAT_BUILD_PKGCONFIG=OFF -DCMAKE_CROSSCOMPILING_EMULATOR= >/dev/null
  cmake --build "$work/build" -j"$jobs" >/dev/null
  cmake --install "$work/build" >/dev/null
  lib=$(ls "$dir"/lib/libexpat*.a | head -n1)
  [ -f "$dir/lib/libexpat.a" ] || cp "$lib" "$dir/lib/libexpat.a"
  [ -f "$dir/lib/libexpat.a" ] || { echo "setup: expat build failed for $arch" >&2; exit 1; }
  rm -rf "$work"
}

build_openssl() { # $1 arch
  local arch=$1 deps dir work srcdir target
  deps=$(zor_deps_dir "$arch")
  dir="$deps/openssl-$ssl_ver"
  [ -f "$dir/lib/libssl.a" ] && return 0
  case "$arch" in i686) target=mingw ;; x86_64) target=mingw64 ;; esac
  work=$(mktemp -d)
  tar -xf "$ssl_tb" -C "$work"
  srcdir=$(ls -d "$work"/*/ | head -n1)
  (cd "$srcdir" && ./Configure "$target" no-shared no-tests --cross-compile-prefix="$(zor_triple "$arch")-" \
      --prefix="$dir" --libdir=lib >/dev/null && make -j"$jobs" build_libs >/dev/null 2>&1) ||
    { echo "setup: OpenSSL build failed for $arch" >&2; exit 1; }
  mkdir -p "$dir/lib" "$dir/include"
  cp "$srcdir"/libssl.a "$srcdir"/libcrypto.a "$dir/lib/"
  cp -r "$srcdir"/include/openssl "$dir/include/"
  rm -rf "$work"
}

for arch in $build_arches; do
  deps=$(zor_deps_dir "$arch")
  mkdir -p "$deps"
  build_expat "$arch"
  build_openssl "$arch"
  ln -sfn "expat-$expat_ver" "$deps/expat"
  ln -sfn "openssl-$ssl_ver" "$deps/openssl"
done

# Wine prefixes shared by builds; tests copy the pristine template, which no program ever runs
# in, so they never catch a live prefix half-way through rewriting its registry files.
# No crash dialog and no just-in-time debugger (an empty one started without asking): a crashed
# program ends at once with its exception's code, as on Windows without a debugger, instead of
# waiting for winedbg, which under load sometimes ended it with another code. The recipe's
# version is in .zor-ready.
prefix_recipe=3
prefix_ready() { [ "$(cat "$1/.zor-ready" 2>/dev/null)" = "$prefix_recipe" ]; }
wine_in_prefix() { WINEPREFIX=$prefix "$here/scripts/wine-run.sh" --arch "$arch" "$@" >/dev/null 2>&1; }
configure_prefix() {
  local aedebug='HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' view views=/reg:32
  [ "$arch" = x86_64 ] && views="/reg:32 /reg:64"
  wine_in_prefix reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f || return 1
  for view in $views; do
    wine_in_prefix reg add "$aedebug" /v Debugger /t REG_SZ /d "" /f "$view" || return 1
    wine_in_prefix reg add "$aedebug" /v Auto /t REG_SZ /d 1 /f "$view" || return 1
  done
}
for arch in $test_arches; do
  prefix=$(zor_wine_prefix "$arch")
  if ! prefix_ready "$prefix"; then
    rm -rf "$prefix"
    wine_in_prefix wineboot -i || true
    configure_prefix || { echo "setup: cannot start $arch Wine in $prefix" >&2; exit 1; }
    WINEPREFIX=$prefix wineserver -w || true
    echo "$prefix_recipe" >"$prefix/.zor-ready"
  fi
  template=$(zor_wine_template "$arch")
  if ! prefix_ready "$template"; then
    rm -rf "$template"
    cp -a "$prefix" "$template"
  fi
done
echo "setup: dependencies in $cache for: $build_arches; Wine prefixes for: $test_arches"
