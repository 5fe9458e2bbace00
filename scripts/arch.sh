# Architectures of the build and tests, sourced by the other scripts.
# i686 is the shipped product and is built everywhere; the suite runs on every architecture
# this machine can run (ZOR_ARCH=i686 or ZOR_ARCH=x86_64 picks one).

zor_cache=${ZOR_DEPS_CACHE:-/var/cache/zor-deps}

# True when the kernel runs 32-bit x86 Linux programs (32-bit Wine needs that): runs a
# 96-byte static ELF32 program that only exits with 42.
zor_runs_i686() {
  local probe status
  probe=$(mktemp)
  local elf='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00\x01\x00\x00\x00'
  elf+='\x54\x80\x04\x08\x34\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00\x00\x00'
  elf+='\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08\x00\x80\x04\x08\x60\x00\x00\x00'
  elf+='\x60\x00\x00\x00\x05\x00\x00\x00\x00\x10\x00\x00\xb8\x01\x00\x00\x00\xbb\x2a\x00\x00\x00\xcd\x80'
  printf "$elf" >"$probe"
  chmod +x "$probe"
  status=0
  "$probe" 2>/dev/null || status=$?
  rm -f "$probe"
  [ "$status" -eq 42 ]
}

# The architectures whose tests run here, in order.
zor_test_arches() {
  case "${ZOR_ARCH:-}" in
    i686)
      if ! zor_runs_i686; then
        echo "ZOR_ARCH=i686: this machine cannot run 32-bit programs, so 32-bit Wine cannot start" >&2
        return 1
      fi
      echo i686 ;;
    x86_64) echo x86_64 ;;
    "")
      if zor_runs_i686; then echo "i686 x86_64"; else echo x86_64; fi ;;
    *)
      echo "ZOR_ARCH must be i686 or x86_64, not '$ZOR_ARCH'" >&2
      return 1 ;;
  esac
}

zor_triple() { echo "$1-w64-mingw32"; }
zor_deps_dir() { echo "$zor_cache/$1"; }
zor_wine_prefix() { echo "$zor_cache/wineprefix-$1"; }
zor_wine_template() { echo "$zor_cache/wineprefix-template-$1"; }
zor_build_dir() { echo "${ZOR_BUILD_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build}/$1"; }
