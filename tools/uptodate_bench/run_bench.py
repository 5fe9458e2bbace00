"""Runs uptodate_bench.exe in a scratch folder of 10,000 loose files of 1 to 16 KiB whose
digests the system hash list holds, beside the asset-server fixture, under the shared Wine
prefix of the build; then md5sum over the same files for reference.

    ZOR_BUILD=<build dir> python3 tools/uptodate_bench/run_bench.py [count]
"""

import hashlib
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(SOURCE, "tests", "launcher"))
import asset_fixture  # noqa: E402
import zor_rig  # noqa: E402


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 10000
    folder = tempfile.mkdtemp(prefix="zor-uptodate-bench-")
    try:
        rng = random.Random(7)
        digests = []
        for i in range(count):
            name = "f%05d.bin" % i
            data = bytes(rng.getrandbits(8) for _ in range(rng.randint(1024, 16384) // 64)) * 64
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
            digests.append(hashlib.md5(name.encode() + data).digest())
        system_list = b"".join(digests)
        asset_list = hashlib.md5(b"none").digest()
        with open(os.path.join(folder, "system-hashes.cache"), "wb") as f:
            f.write(system_list)
        os.mkdir(os.path.join(folder, "cache"))
        with open(os.path.join(folder, "cache", "common.arc"), "wb") as f:
            f.write(asset_fixture.build_archive({"assets-hashes.cache": asset_list}))
        root = tempfile.mkdtemp(prefix="zor-uptodate-server-")
        server = asset_fixture.asset_server.AssetServer(root, ipv6=False)
        server.put("system", "system-hashes.cache", asset_fixture.pack(system_list))
        server.put("assets", "assets-hashes.cache", asset_fixture.pack(asset_list))
        with server:
            exe = os.path.join(zor_rig.build_dir(), "tools", "uptodate_bench", "uptodate_bench.exe")
            code = subprocess.call([zor_rig.wine_run(), exe, str(server.port), str(count)], cwd=folder)
        shutil.rmtree(root, ignore_errors=True)
        names = sorted(n for n in os.listdir(folder) if n.endswith(".bin"))
        best = None
        for _ in range(3):
            start = time.monotonic()
            subprocess.run(["md5sum"] + names, cwd=folder, stdout=subprocess.DEVNULL, check=True)
            elapsed = time.monotonic() - start
            best = elapsed if best is None else min(best, elapsed)
        print("md5sum over the same %d files (reference, contents only): %.3f s" % (count, best))
        return code
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
