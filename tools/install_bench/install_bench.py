"""Benchmark of the launcher's file update, printed as figures and ratios:

- Downloads: a first install of a served build with about 40 more loose files (about 60 MB,
  sizes from 50 KB to 8 MB, a third of them incompressible), run by the real zor.exe under
  Wine against the asset-server fixture. Its file-update step is timed from the client's own
  stamps of the events "Updating files" and "Bootstrapper updated files" (the downloads of
  the plan in between), against three parallel `curl | xz --format=lzma -d | md5sum`
  pipelines fetching the same files from the same fixture; target: at least 0.5 of their
  throughput.
- Decisions: the rerun in the same folder finds every file current; its decisions are timed
  from "Got manifest" to "Bootstrapper updated files", against `md5sum` of the same files;
  target: at most 2 times its time.

Median of three runs each. Needs a build folder (--build or ZOR_BUILD); prints which
architecture it ran. Not run by ctest."""

import argparse
import os
import random
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(SOURCE, "tests", "launcher"))
sys.path.insert(0, os.path.join(SOURCE, "tools", "bench_report"))
import bench_report  # noqa: E402

MIB = 1 << 20
# FILETIME ticks per second.
TICKS = 10 ** 7


def file_sizes():
    """About 60 MB in 40 files: four large ones and 36 from 50 KB to 2 MB."""
    rng = random.Random(14)
    return [8 * MIB, 6 * MIB, 5 * MIB, 4 * MIB] + [rng.randint(50 * 1024, 2000 * 1024) for _ in range(36)]


def contents(index, size):
    """Every third file incompressible, the others tiled from a text-like sample."""
    import lzma_streams
    rng = random.Random(1000 + index)
    if index % 3 == 0:
        return rng.randbytes(size)
    tile = lzma_streams.sample(256 * 1024, seed=index)
    return (tile * (size // len(tile) + 1))[:size]


def build_arch(build):
    """The architecture of a build folder, from its toolchain file."""
    with open(os.path.join(build, "CMakeCache.txt")) as cache:
        for line in cache:
            if line.startswith("CMAKE_TOOLCHAIN_FILE:"):
                return "x86_64" if "x86_64" in line else "i686"
    return "unknown"


def stamps(run, connection):
    """{event text: client stamp in seconds} of one run's logging connection."""
    got = run.logs.wait_connections(connection + 1, timeout=30, ended=True)[connection]["records"]
    return {r["text"].split(": ", 1)[1]: r["logged_at"] / TICKS for r in got}


def pipelines(build, names):
    """Seconds for three parallel curl | xz | md5sum loops over the names dealt in turn."""
    loops = []
    for k in range(3):
        urls = " ".join("'%s'" % build.server.url("assetserver/%s/system/%s.lzma" % (build.build, build.digest_name(n)))
                        for n in names[k::3])
        loops.append("for u in %s; do curl -s \"$u\" | xz --format=lzma -dc | md5sum; done" % urls)
    started = time.perf_counter()
    processes = [subprocess.Popen(["bash", "-c", loop], stdout=subprocess.PIPE) for loop in loops]
    outputs = [p.communicate()[0] for p in processes]
    seconds = time.perf_counter() - started
    digests = sorted(line.split()[0] for out in outputs for line in out.decode().splitlines())
    return seconds, digests


def md5sum_seconds(paths):
    started = time.perf_counter()
    subprocess.run(["md5sum"] + paths, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - started


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.environ.get("ZOR_BUILD"), help="build folder with zor.exe")
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    if not args.build:
        parser.error("give --build or set ZOR_BUILD")
    build_dir = os.path.abspath(args.build)
    arch = build_arch(build_dir)
    os.environ["ZOR_BUILD"] = build_dir
    os.environ["ZOR_ARCH"] = arch
    os.environ.setdefault("ZOR_SOURCE", SOURCE)
    os.environ.setdefault("ZOR_WINE_RUN", os.path.join(SOURCE, "scripts", "wine-run.sh"))
    import hashlib
    import served_install
    import zor_rig

    print("architecture: %s (%s)" % (arch, build_dir))
    extra = {"@benchdata/file-%02d.bin" % i: contents(i, size) for i, size in enumerate(file_sizes())}
    total = sum(len(data) for data in extra.values())
    print("loose files: %d, %.1f MB" % (len(extra), total / 1e6))
    expected = sorted(hashlib.md5(data).hexdigest() for data in extra.values())

    install_rates, pipe_rates, decide_times, md5_times = [], [], [], []
    with zor_rig.Display() as display, zor_rig.WinePrefix(display) as prefix:
        prefix.set_registry(zor_rig.INSTALLED)
        for attempt in range(args.runs):
            with served_install.FirstInstall(served={"extra_loose": extra}) as run:
                # Step 14 fetches the game and the extra files; the libraries came before it.
                plan_bytes = total + len(run.build.loose["@zorgame.exe"])
                if run.run(prefix, timeout=900) != 0:
                    raise RuntimeError("the first install failed: %r" % run.texts()[-20:])
                first = stamps(run, 0)
                download = first["Bootstrapper updated files"] - first["Updating files"]
                install_rates.append(plan_bytes / download)
                seconds, digests = pipelines(run.build, sorted(extra))
                if digests != expected:
                    raise RuntimeError("the pipelines decoded other bytes")
                pipe_rates.append(total / seconds)
                if run.run(prefix, timeout=900) != 0:
                    raise RuntimeError("the rerun failed: %r" % run.texts()[-20:])
                again = stamps(run, 1)
                decide_times.append(again["Bootstrapper updated files"] - again["Got manifest"])
                md5_times.append(md5sum_seconds([run.file(run.build.digest_name(n)) for n in run.build.loose]))
                print("run %d: step 14 %.1f MB/s, pipelines %.1f MB/s, decisions %.3f s, md5sum %.3f s"
                      % (attempt + 1, install_rates[-1] / 1e6, pipe_rates[-1] / 1e6, decide_times[-1],
                         md5_times[-1]))

    install, pipes = statistics.median(install_rates), statistics.median(pipe_rates)
    decide, md5 = statistics.median(decide_times), statistics.median(md5_times)
    bench_report.result("step 14 / three curl, xz and md5sum pipelines", "%.1f MB/s" % (install / 1e6),
                        "%.1f MB/s" % (pipes / 1e6), install / pipes, 0.5)
    bench_report.result("rerun decisions / md5sum, time", "%.3f s" % decide, "%.3f s" % md5, decide / md5, 2,
                        at_most=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
