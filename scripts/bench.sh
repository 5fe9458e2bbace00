#!/usr/bin/env bash
# Builds and runs every benchmark, once for every architecture this machine can run (or the one
# given), and prints one table of their results: benchmark, measured, reference, ratio, target
# and whether it is met. Each benchmark's whole output goes to a log beside the table.
# usage: bench.sh [i686|x86_64]
# The targets hold on a machine at rest; the load is printed before and after.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/scripts/arch.sh"
if [ $# -gt 0 ]; then
  case "$1" in i686|x86_64) ;; *) echo "bench.sh: unknown architecture '$1'" >&2; exit 2 ;; esac
  export ZOR_ARCH=$1
fi
arches=$(zor_test_arches)
bash "$here/scripts/setup.sh"
export ZOR_SETUP_DONE=1
logs=${ZOR_BENCH_LOGS:-$(mktemp -d /tmp/zor-bench.XXXXXX)}
mkdir -p "$logs"
table="$logs/results.txt"
: >"$table"
failed=()
echo "bench.sh: load before: $(uptime)"

# run <arch> <name> <command...>: runs one benchmark in a scratch folder, its output to the log,
# its result lines to the table. One that does not run through (a fixture's port taken by
# another program, say) runs once more.
run() {
  local arch=$1 name=$2 scratch status attempt log
  shift 2
  log="$logs/$arch-$name.log"
  echo "bench.sh: $arch $name (log $log)"
  : >"$log"
  for attempt in 1 2; do
    status=0
    scratch=$(mktemp -d /tmp/zor-bench-run.XXXXXX)
    (cd "$scratch" && "$@") >"$log.attempt" 2>&1 || status=$?
    rm -rf "$scratch"
    cat "$log.attempt" >>"$log"
    [ "$status" -ne 0 ] || break
    echo "bench.sh: attempt $attempt ended with status $status" >>"$log"
  done
  grep '^result | ' "$log.attempt" | sed "s/^result | /$arch | /" >>"$table" || true
  rm -f "$log.attempt"
  if [ "$status" -ne 0 ]; then
    failed+=("$arch $name")
    echo "$arch | $name | failed (status $status) | - | - | - | missed" >>"$table"
  fi
}

for arch in $arches; do
  echo "bench.sh: building $arch (log $logs/$arch-build.log)"
  bash "$here/scripts/build.sh" "$arch" >"$logs/$arch-build.log" 2>&1 || {
    echo "bench.sh: the $arch build failed; see its log" >&2
    exit 1
  }
  build=$(zor_build_dir "$arch")
  export ZOR_BUILD=$build ZOR_SOURCE=$here ZOR_ARCH=$arch ZOR_WINE_RUN="$here/scripts/wine-run.sh"
  export ZOR_WINEPREFIX=$(zor_wine_prefix "$arch") ZOR_WINE_TEMPLATE=$(zor_wine_template "$arch")
  export PYTHONDONTWRITEBYTECODE=1
  wine="$here/scripts/wine-run.sh"
  run "$arch" archive_bench "$wine" "$build/tools/archive_bench/archive_bench.exe"
  run "$arch" asset_bench python3 "$here/tools/asset_bench/asset_bench.py" --build "$build"
  run "$arch" uptodate_bench python3 "$here/tools/uptodate_bench/run_bench.py"
  run "$arch" update_bench python3 "$here/tools/update_bench/update_bench.py"
  run "$arch" install_bench python3 "$here/tools/install_bench/install_bench.py" --build "$build"
  run "$arch" logbench python3 "$here/tools/logbench/run_bench.py"
  run "$arch" progress_bench "$wine" "$build/tools/progress_bench/progress_bench.exe" \
    "Z:$(echo "$build/tools/standins/zorui_record.dll" | tr / '\\')"
done

echo "bench.sh: load after: $(uptime)"
python3 - "$table" <<'EOF'
import sys
head = ["arch", "benchmark", "measured", "reference", "ratio", "target", "met"]
rows = [[cell.strip() for cell in line.rstrip("\n").split(" | ")] for line in open(sys.argv[1]) if line.strip()]
rows = [row + [""] * (len(head) - len(row)) for row in rows]
widths = [max(len(row[i]) for row in [head] + rows) for i in range(len(head))]
for row in [head, ["-" * w for w in widths]] + rows:
    print("  ".join(cell.ljust(w) for cell, w in zip(row, widths)).rstrip())
missed = sum(1 for row in rows if row[6] != "met")
print("targets met: %d of %d" % (len(rows) - missed, len(rows)))
EOF
echo "bench.sh: logs in $logs"
if [ ${#failed[@]} -gt 0 ]; then
  echo "bench.sh: benchmarks that did not run through: ${failed[*]}" >&2
  exit 1
fi
