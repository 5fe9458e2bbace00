#!/usr/bin/env bash
# Prepares a machine for building and testing: Debian packages, expat and
# OpenSSL cross-built for mingw (cached outside the checkout), a Wine prefix.
# Quick when run again.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
cache=${ZOR_DEPS_CACHE:-/var/cache/zor-deps}
export DEBIAN_FRONTEND=noninteractive

need_pkgs=(g++-mingw-w64-i686 wine wine32:i386 xvfb cmake libz-mingw-w64-dev
           lzma-dev googletest python3 make dpkg-dev xz-utils imagemagick liblnk-utils)

missing=()
for p in "${need_pkgs[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
  fi
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Source packages for expat and OpenSSL.
src_list=/etc/apt/sources.list.d/zor-src.sources
if [ ! -f "$src_list" ]; then
  cat >"$src_list" <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  apt-get update -qq
fi

mkdir -p "$cache/src"
jobs=$(nproc)

fetch_source() { # $1 package -> prints the upstream tarball path
  local pkg=$1
  local tb
  tb=$(ls "$cache/src/${pkg}_"*.orig.tar.* 2>/dev/null | grep -v '\.asc$' | head -n1 || true)
  if [ -z "$tb" ]; then
    (cd "$cache/src" && apt-get source --download-only "$pkg/bookworm" >/dev/null)
    tb=$(ls "$cache/src/${pkg}_"*.orig.tar.* | grep -v '\.asc$' | head -n1)
  fi
  echo "$tb"
}

# expat
expat_tb=$(fetch_source expat)
expat_ver=$(basename "$expat_tb" | sed -E 's/^expat_([^.]+\.[^.]+\.[^.]+)\.orig.*/\1/')
expat_dir="$cache/expat-$expat_ver"
if [ ! -f "$expat_dir/lib/libexpat.a" ]; then
  work=$(mktemp -d)
  tar -xf "$expat_tb" -C "$work"
  srcdir=$(dirname "$(find "$work" -maxdepth 3 -name CMakeLists.txt -path '*expat/CMakeLists.txt' | head -n1)")
  cmake -S "$srcdir" -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw32-toolchain.cmake" \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$expat_dir" -DEXPAT_SHARED_LIBS=OFF \
      -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF \
      -DEXPAT_BUILD_PKGCONFIG=OFF -DCMAKE_CROSSCOMPILING_EMULATOR= >/dev/null
  cmake --build "$work/build" -j"$jobs" >/dev/null
  cmake --install "$work/build" >/dev/null
  lib=$(ls "$expat_dir"/lib/libexpat*.a | head -n1)
  [ -f "$expat_dir/lib/libexpat.a" ] || cp "$lib" "$expat_dir/lib/libexpat.a"
  [ -f "$expat_dir/lib/libexpat.a" ] || { echo "expat build failed" >&2; exit 1; }
  rm -rf "$work"
fi

# OpenSSL
ssl_tb=$(fetch_source openssl)
ssl_ver=$(basename "$ssl_tb" | sed -E 's/^openssl_(.+)\.orig\.tar.*/\1/')
ssl_dir="$cache/openssl-$ssl_ver"
if [ ! -f "$ssl_dir/lib/libssl.a" ]; then
  work=$(mktemp -d)
  tar -xf "$ssl_tb" -C "$work"
  srcdir=$(ls -d "$work"/*/ | head -n1)
  (cd "$srcdir" && ./Configure mingw no-shared no-tests --cross-compile-prefix=i686-w64-mingw32- \
      --prefix="$ssl_dir" --libdir=lib >/dev/null && make -j"$jobs" build_libs >/dev/null 2>&1)
  mkdir -p "$ssl_dir/lib" "$ssl_dir/include"
  cp "$srcdir"/libssl.a "$srcdir"/libcrypto.a "$ssl_dir/lib/"
  cp -r "$srcdir"/include/openssl "$ssl_dir/include/"
  rm -rf "$work"
fi

ln -sfn "$expat_dir" "$cache/expat"
ln -sfn "$ssl_dir" "$cache/openssl"

# Wine prefix shared by builds; tests make their own copies where they need isolation.
prefix=${ZOR_WINEPREFIX:-$cache/wineprefix}
if [ ! -f "$prefix/.zor-ready" ]; then
  export WINEPREFIX=$prefix WINEDEBUG=-all WINEARCH=win32
  export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree,mshtml="
  wineboot -i >/dev/null 2>&1 || true
  wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
  wineserver -w || true
  touch "$prefix/.zor-ready"
fi
# A pristine copy that no program ever runs in: tests that need a private prefix copy this
# one, so they never catch the shared prefix half-way through rewriting its registry files.
template=${ZOR_WINE_TEMPLATE:-$cache/wineprefix-template}
if [ ! -f "$template/.zor-ready" ]; then
  rm -rf "$template"
  cp -a "$prefix" "$template"
fi
echo "setup: dependencies in $cache"
