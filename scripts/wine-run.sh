#!/usr/bin/env bash
# Runs a Windows program under Wine with quiet, test-friendly settings.
# usage: wine-run.sh [--arch i686|x86_64] program args...   (default: $ZOR_ARCH, else i686)
# i686 runs under 32-bit Wine in a win32 prefix, x86_64 under wine64 in a win64 prefix.
# WINEPREFIX may be set by the caller; otherwise the architecture's shared prefix made by setup.sh.
source "$(dirname "${BASH_SOURCE[0]}")/arch.sh"
arch=${ZOR_ARCH:-i686}
if [ "${1:-}" = "--arch" ]; then
  arch=$2
  shift 2
fi
case "$arch" in
  i686) export WINEARCH=win32 WINELOADER=/usr/lib/wine/wine ;;
  x86_64) export WINEARCH=win64 WINELOADER=/usr/lib/wine/wine64 ;;
  *) echo "wine-run.sh: unknown architecture '$arch'" >&2; exit 2 ;;
esac
export ZOR_ARCH=$arch
export WINEPREFIX=${WINEPREFIX:-${ZOR_WINEPREFIX:-$(zor_wine_prefix "$arch")}}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"winemenubuilder.exe=d;mscoree,mshtml=;winealsa.drv=d"}
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY no_proxy
exec "$WINELOADER" "$@"
