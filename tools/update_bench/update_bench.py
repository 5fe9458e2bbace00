"""Benchmark of updating against the asset-server fixture on 127.0.0.1 (files in the page cache):
(a) 2,000 loose files of 4 to 32 KiB on three workers ("update"), (b) the same on one thread
("download-system" of every name), (c) one 64 MiB file as a resumable download, (d) that file
cut at 90% and resumed, (e) 500 of those files as members of one archive on one worker (each
journalled in the hash store's journal before it is written). References in the same run: curl --parallel --parallel-max 3, curl,
curl -C -, each followed by one xz --format=lzma -d per file. Prints seconds, throughputs and
the ratios (a)/ref, (c)/ref, (a)/(b), (d)/ref, the bytes (d) fetched, and the host's cost of
flushing one small file, the step each loose file takes before its move. Every time is the
median of ZOR_BENCH_RUNS runs (default 3), each on a fresh install folder, a measurement and
its reference taking turns so both meet the same load; the fixture works out its digests
before the first run, as a server that keeps them would.

usage: update_bench.py   (ZOR_BUILD and the Wine variables as the tests set them)"""

import hashlib
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "tests", "assets"))
sys.path.insert(0, os.path.join(SOURCE, "tools", "bench_report"))
from asset_driver import asset_server, lzma_streams as ls, run_tool  # noqa: E402
from bench_report import result  # noqa: E402

FILES = 2000
MEMBERS = 500
BIG = 64 << 20
RUNS = int(os.environ.get("ZOR_BENCH_RUNS", "3"))


def measure(*steps):
    """For each (prepare, run) step: the median of RUNS timings of run(), each after an untimed
    prepare(), and every time. The steps take turns, so a measurement and its reference meet the
    same load on a busy machine."""
    times = [[] for _ in steps]
    for _ in range(RUNS):
        for (prepare, run), out in zip(steps, times):
            prepare()
            start = time.perf_counter()
            run()
            out.append(time.perf_counter() - start)
    return [(statistics.median(out), out) for out in times]


def curl(args, cwd):
    p = subprocess.run(["curl", "--silent", "--show-error", "--fail", "--noproxy", "*"] + args, cwd=cwd,
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if p.returncode != 0:
        raise RuntimeError("curl failed: %s" % p.stderr.decode("utf-8", "replace")[-2000:])


def flush_seconds(folder, size, times):
    """The host's mean time to flush a file of size bytes just written."""
    path = os.path.join(folder, "probe.bin")
    block = os.urandom(min(size, 1 << 20))
    spent = 0.0
    for _ in range(times):
        with open(path, "wb") as f:
            for _ in range(size // len(block)):
                f.write(block)
            f.flush()
            start = time.perf_counter()
            os.fsync(f.fileno())
            spent += time.perf_counter() - start
    return spent / times


def succeeds(answer):
    assert answer["result"], answer


def xz_decode(paths):
    for path in paths:
        with open(path, "rb") as source, open(path[:-5], "wb") as target:
            subprocess.run(["xz", "--format=lzma", "-d", "-c"], stdin=source, stdout=target, check=True)


def main():
    work = tempfile.mkdtemp(prefix="update_bench_")
    try:
        rng = random.Random(3)
        server = asset_server.AssetServer(os.path.join(work, "root"), ipv6=False)
        server.start()
        names = ["f/%04d.dll" % i for i in range(FILES)]
        member_names = []
        total = 0
        for name in names:
            size = rng.randrange(4096, 32769)
            total += size
            data = bytes(rng.randrange(256) for _ in range(64)) * (size // 64) + b"x" * (size % 64)
            server.stream_digest(server.put("system", name, ls.encode(data)), name)
            if len(member_names) < MEMBERS:
                member_names.append(name)
                server.stream_digest(server.put("assets", name, ls.encode(data)), name)
        big = os.urandom(BIG // 2) + bytes(BIG // 2)
        big_path = server.put("assets", "big.bin", ls.encode(big))
        server.stream_digest(big_path, "big.bin")
        big_stream = os.path.getsize(big_path)
        port = server.port
        base = "http://127.0.0.1:%d/assetserver/build-1" % port
        folders = {}

        def install(name):
            folder = os.path.join(work, name)
            shutil.rmtree(folder, ignore_errors=True)
            os.makedirs(os.path.join(folder, "cache"))
            folders[name] = folder
            return folder

        manifest = "<?xml version=\"1.0\"?>\n<manifest><group archive='x' name='system files'>%s</group></manifest>\n" % (
            "".join("<file>@%s</file>" % n for n in names))

        def prepare_a():
            with open(os.path.join(install("a"), "manifest.xml"), "w") as f:
                f.write(manifest)

        urls = []
        for name in names:
            urls += ["-o", name + ".lzma", "--create-dirs", "%s/system/%s.lzma" % (base, name)]
        (seconds_a, times_a), (ref_parallel, times_ref_a) = measure(
            (prepare_a, lambda: succeeds(run_tool(folders["a"], "update", "manifest.xml", "--port", port, timeout=3600))),
            (lambda: install("ref_a"), lambda: (
                curl(["--parallel", "--parallel-max", "3"] + urls, folders["ref_a"]),
                xz_decode([os.path.join(folders["ref_a"], n + ".lzma") for n in names]))))
        [(seconds_b, times_b)] = measure((lambda: install("b"), lambda: succeeds(
            run_tool(folders["b"], "download-system", *["@" + n for n in names], "--port", port, timeout=3600))))

        (seconds_c, times_c), (ref_c, times_ref_c) = measure(
            (lambda: install("c"), lambda: succeeds(
                run_tool(folders["c"], "resume", "big.bin", "--port", port, timeout=3600))),
            (lambda: install("ref_c"), lambda: (
                curl(["-o", "big.bin.lzma", base + "/assets/big.bin.lzma"], folders["ref_c"]),
                xz_decode([os.path.join(folders["ref_c"], "big.bin.lzma")]))))

        with open(big_path, "rb") as f:
            cut = f.read(big_stream * 9 // 10)
        fetched = []

        def prepare_d():
            folder = install("d")
            with open(os.path.join(folder, "cache", "big.bin.resume"), "wb") as f:
                f.write(cut)
            with open(os.path.join(folder, "cache", "big.bin.resume.info"), "wb") as f:
                f.write(hashlib.md5(b"big.bin" + big).digest())
            server.clear_log()

        def run_d():
            succeeds(run_tool(folders["d"], "resume", "big.bin", "--port", port, timeout=3600))
            fetched.append(sum(r["bytes"] for r in server.requests if r["path"].endswith("big.bin.lzma")
                               and r["headers"].get("Range")))

        def prepare_ref_d():
            with open(os.path.join(install("ref_d"), "big.bin.lzma"), "wb") as f:
                f.write(cut)

        (seconds_d, times_d), (ref_d, times_ref_d) = measure(
            (prepare_d, run_d),
            (prepare_ref_d, lambda: (
                curl(["-C", "-", "-o", "big.bin.lzma", base + "/assets/big.bin.lzma"], folders["ref_d"]),
                xz_decode([os.path.join(folders["ref_d"], "big.bin.lzma")]))))

        [(seconds_e, times_e)] = measure((lambda: install("e"), lambda: succeeds(
            run_tool(folders["e"], "download-archive", "common", *member_names, "--open", "common", "--port", port,
                     timeout=3600))))

        flush_cost = flush_seconds(install("flush"), 16384, 200)
        big_flush_cost = flush_seconds(folders["flush"], BIG, 3)
        server.stop()

        mib = 1 << 20

        def runs(times):
            return "[%s]" % ", ".join("%.2f" % t for t in times)

        print("median of %d runs each" % RUNS)
        print("(a) %d files, %.1f MiB unpacked, three workers: %.2f s %s (%.2f MiB/s); reference %.2f s %s"
              % (FILES, total / mib, seconds_a, runs(times_a), total / mib / seconds_a, ref_parallel, runs(times_ref_a)))
        print("(b) the same on one thread: %.2f s %s" % (seconds_b, runs(times_b)))
        print("(c) 64 MiB resumable: %.2f s %s (%.1f MiB/s); reference %.2f s %s"
              % (seconds_c, runs(times_c), BIG / mib / seconds_c, ref_c, runs(times_ref_c)))
        print("(d) cut at 90%%, resumed: %.2f s %s, fetched %d to %d bytes, %d expected; reference %.2f s %s"
              % (seconds_d, runs(times_d), min(fetched), max(fetched), big_stream - len(cut), ref_d,
                 runs(times_ref_d)))
        print("(e) %d members, one worker: %.2f s %s (%.2f ms per member)"
              % (MEMBERS, seconds_e, runs(times_e), seconds_e / MEMBERS * 1000))
        result("update (a) %d loose files / curl --parallel" % FILES, "%.2f s" % seconds_a, "%.2f s" % ref_parallel,
               ref_parallel / seconds_a, 0.5)
        result("update (c) 64 MiB / curl + xz", "%.2f s" % seconds_c, "%.2f s" % ref_c, ref_c / seconds_c, 0.8)
        result("update (a) three workers / (b) one", "%.2f s" % seconds_a, "%.2f s" % seconds_b,
               seconds_b / seconds_a, 2)
        result("update (d) resume at 90 %, time", "%.2f s" % seconds_d, "%.2f s" % ref_d, seconds_d / ref_d, 1.3,
               at_most=True)
        print("flush of one 16 KiB file on the host: %.2f ms (each loose file, before its move)" % (flush_cost * 1000))
        print("flush of one 64 MiB file on the host: %.2f ms ((c) and (d), before the move; the references make none)"
              % (big_flush_cost * 1000))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
