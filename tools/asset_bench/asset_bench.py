"""Benchmarks of the asset engine's digests and transport, printed as figures and ratios:

- MD5: hash_bench.exe hashes a tree of files (1 KB to 4 MB, about 1 GB by default, warm
  cache) with HashFile and with a bare CreateFileW / ReadFile / MD5 / CloseHandle loop of the
  same block size (the platform's floor), taking turns with `md5sum` over the same files;
  targets: at least 0.95 of the floor's rate and 0.9 of md5sum's. Then the same bytes as one
  file; target: at least 0.97 of md5sum's rate.
- Transport: a file (100 MB by default) from the asset-server fixture on loopback, downloaded,
  decoded and written by the asset tool (timed inside it), against
  `curl -s URL | xz --format=lzma -d > out`; target: at least 0.9 of its rate. The local decode
  against `xz --format=lzma -d` tells where a shortfall lies.

Median of three runs each. `--small` runs a quick version (a few MB) for a smoke check.
Needs ZOR_BUILD (or --build) and the Wine wrapper (ZOR_WINE_RUN)."""

import argparse
import json
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(SOURCE, "tools", "asset_server"))
sys.path.insert(0, os.path.join(SOURCE, "tools", "lzma_fixture"))
sys.path.insert(0, os.path.join(SOURCE, "tests", "launcher"))
sys.path.insert(0, os.path.join(SOURCE, "tools", "bench_report"))

import asset_server  # noqa: E402
import bench_report  # noqa: E402
import lzma_streams  # noqa: E402
import zor_rig  # noqa: E402


def tool(args, cwd, build, env):
    wine = os.environ.get("ZOR_WINE_RUN", os.path.join(SOURCE, "scripts", "wine-run.sh"))
    exe = os.path.join(build, "tools", "asset_tool", "asset_tool.exe")
    out = subprocess.run([wine, exe] + [str(a) for a in args], cwd=cwd, env=env, capture_output=True,
                         timeout=3600, check=True).stdout.decode()
    return json.loads(out.strip().splitlines()[-1])


def timed(command, cwd, shell=False):
    start = time.perf_counter()
    subprocess.run(command, cwd=cwd, shell=shell, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def make_tree(folder, total, rng):
    """Files of 1 KB to 4 MB (log-uniform) adding up to about total bytes; their paths."""
    os.makedirs(os.path.join(folder, "tree"))
    pool = os.urandom(8 << 20)
    paths = []
    made = 0
    while made < total:
        size = int(1024 * 4096 ** rng.random())
        start = rng.randrange(len(pool) - size)
        path = "tree/%05d.bin" % len(paths)
        with open(os.path.join(folder, path), "wb") as f:
            f.write(pool[start:start + size])
        paths.append(path)
        made += size
    return paths, made


def report(label, ours_rate, their_rate, target):
    return bench_report.result(label, "%.1f MB/s" % (ours_rate / 1e6), "%.1f MB/s" % (their_rate / 1e6),
                               ours_rate / their_rate, target)


def hash_bench(list_name, folder, build, env):
    """One round of hash_bench.exe over the listed files: (floor seconds, HashFile seconds, bytes)."""
    wine = os.environ.get("ZOR_WINE_RUN", os.path.join(SOURCE, "scripts", "wine-run.sh"))
    exe = os.path.join(build, "tools", "asset_bench", "hash_bench.exe")
    out = subprocess.run([wine, exe, list_name, "1"], cwd=folder, env=env, capture_output=True, timeout=3600,
                         check=True).stdout.decode()
    result = json.loads(out.strip().splitlines()[-1])
    assert "error" not in result, result
    return result["floor"], result["hashfile"], result["bytes"]


def bench_md5_over(label, folder, build, env, paths, made):
    """HashFile, the bare floor loop and md5sum over the same files, taking turns; the ratios."""
    list_name = "list-%s.txt" % label.split()[0]
    with open(os.path.join(folder, list_name), "w") as f:
        f.write("\n".join(paths) + "\n")
    timed(["md5sum"] + paths, folder)
    floor, ours, theirs = [], [], []
    for _ in range(3):
        floor_seconds, hash_seconds, read = hash_bench(list_name, folder, build, env)
        assert read == made, (read, made)
        floor.append(floor_seconds)
        ours.append(hash_seconds)
        theirs.append(timed(["md5sum"] + paths, folder))
    floor_s, ours_s, theirs_s = statistics.median(floor), statistics.median(ours), statistics.median(theirs)
    print("MD5 %s: %d files, %d bytes; HashFile median %.3f s, bare floor loop %.3f s, md5sum %.3f s; "
          "floor / md5sum %.3f" % (label, len(paths), made, ours_s, floor_s, theirs_s, theirs_s / floor_s))
    return ours_s, floor_s, theirs_s


def bench_md5(folder, build, env, total, rng):
    paths, made = make_tree(folder, total, rng)
    ours, floor, theirs = bench_md5_over("many files", folder, build, env, paths, made)
    report("MD5 HashFile / bare floor loop, %d files" % len(paths), made / ours, made / floor, 0.95)
    report("MD5 HashFile / md5sum, %d files" % len(paths), made / ours, made / theirs, 0.9)
    with open(os.path.join(folder, "one.bin"), "wb") as out:
        for path in paths:
            with open(os.path.join(folder, path), "rb") as f:
                shutil.copyfileobj(f, out)
    for path in paths:
        os.remove(os.path.join(folder, path))
    ours, floor, theirs = bench_md5_over("one file", folder, build, env, ["one.bin"], made)
    os.remove(os.path.join(folder, "one.bin"))
    return report("MD5 HashFile / md5sum, one file", made / ours, made / theirs, 0.97)


def bench_transport(folder, build, env, size):
    data_path = os.path.join(folder, "big.bin")
    block = lzma_streams.sample(4 << 20, 21)
    rng = random.Random(5)
    with open(data_path, "wb") as f:
        written = 0
        while written < size:
            piece = block[rng.randrange(1 << 20):]
            piece = piece[:size - written]
            f.write(piece)
            written += len(piece)
    server = asset_server.AssetServer(os.path.join(folder, "root"), ipv6=False)
    stream_path = server.stream_path("build-1", "assets", "big.bin")
    os.makedirs(os.path.dirname(stream_path))
    lzma_streams.encode_file(data_path, stream_path)
    compressed = os.path.getsize(stream_path)
    server.start()
    try:
        url = server.url("assetserver/build-1/assets/big.bin.lzma")
        download, piped, local, xz = [], [], [], []
        for _ in range(3):
            result = tool(["download", "big.bin", "out.bin", "--port", server.port], folder, build, env)
            assert result["result"] == "ok", result
            download.append(result["seconds"])
            piped.append(timed("curl -s '%s' | xz --format=lzma -d > piped.bin" % url, folder, shell=True))
            result = tool(["decode", stream_path, "local.bin"], folder, build, env)
            assert result["result"] == "ok", result
            local.append(result["seconds"])
            xz.append(timed("xz --format=lzma -d < '%s' > xz.bin" % stream_path, folder, shell=True))
    finally:
        server.stop()
    print("Transport: %d bytes unpacked, %d compressed; download median %.3f s, curl | xz median %.3f s; "
          "local decode median %.3f s, xz median %.3f s"
          % (size, compressed, statistics.median(download), statistics.median(piped),
             statistics.median(local), statistics.median(xz)))
    ratio = report("download + decode + write / curl piped to xz", size / statistics.median(download),
                   size / statistics.median(piped), 0.9)
    report("local decode / xz", size / statistics.median(local), size / statistics.median(xz), 0.8)
    return ratio


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.environ.get("ZOR_BUILD", os.path.join(SOURCE, "build")))
    parser.add_argument("--small", action="store_true", help="a few MB only, for a smoke check")
    args = parser.parse_args()
    os.environ.setdefault("ZOR_BUILD", args.build)
    total, size = ((8 << 20), (4 << 20)) if args.small else ((1 << 30), 100 * 1000 * 1000)
    folder = tempfile.mkdtemp(prefix="asset_bench_")
    prefix = zor_rig.KeptPrefix(os.path.join(args.build, "tools", "asset_tool", "asset_tool.exe"),
                                "asset_bench_wine_")
    try:
        bench_md5(folder, args.build, prefix.env, total, random.Random(1))
        bench_transport(folder, args.build, prefix.env, size)
    finally:
        prefix.close()
        shutil.rmtree(folder, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
