#!/usr/bin/env bash
# Runs a Windows program under 32-bit Wine with quiet, test-friendly settings.
# WINEPREFIX may be set by the caller; otherwise the shared prefix made by setup.sh.
cache=${ZOR_DEPS_CACHE:-/var/cache/zor-deps}
export WINEPREFIX=${WINEPREFIX:-${ZOR_WINEPREFIX:-$cache/wineprefix}}
export WINEARCH=win32
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"winemenubuilder.exe=d;mscoree,mshtml=;winealsa.drv=d"}
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY no_proxy
exec wine "$@"
