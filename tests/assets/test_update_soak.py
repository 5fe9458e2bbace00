"""The small update under the asset-server fixture's seeded random faults, run again and again
until it finishes: after every run the small update's checks hold and every ranged request of
the delta starts at the partial file's length from before the run. Also a client killed from
outside while the fixture holds the delta's body: the info file holds the server's digest, the
partial is a prefix, and the next run continues from it."""

import os
import subprocess
import time
import unittest

from asset_driver import TOOL, asset_server, tool_driver
from small_update import SmallUpdate

Fault = asset_server.Fault
DELTA = "common-1250.arc"
MAX_RUNS = 40
RECEIVE_BLOCK = 32768
PAUSE_AT = 40000


class Soak(SmallUpdate):
    def partial_length(self):
        data = self.read("cache/%s.resume" % DELTA)
        return None if data is None else len(data)

    def test_random_faults_until_done(self):
        for seed in (1, 2, 3):
            with self.subTest(seed=seed):
                self.reset()
                self.server.mix_faults(seed, rate=0.4)
                for run in range(MAX_RUNS):
                    before = self.partial_length()
                    self.server.clear_log()
                    result = self.update(timeout=300)
                    label = "seed %d run %d" % (seed, run)
                    self.check_state(label)
                    ranges = [r["headers"].get("Range") for r in self.server.requests
                              if r["path"].endswith(DELTA + ".lzma") and r["headers"].get("Range")]
                    for asked in ranges:
                        self.assertEqual(asked, "bytes=%d-" % (before or 0), label)
                    if result["result"]:
                        break
                else:
                    self.fail("seed %d: not done after %d runs" % (seed, MAX_RUNS))
                self.server.random_faults = None
                self.check_done("seed %d" % seed)

    def test_killed_from_outside_mid_download(self):
        self.reset()
        self.server.add_fault(Fault("*%s.lzma" % DELTA, count=1, pause=PAUSE_AT))
        process = subprocess.Popen([tool_driver.WINE_RUN, TOOL, "update", "manifest.xml", "--open", "common",
                                    "--port", str(self.server.port)], cwd=self.cwd, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, env=tool_driver.wine_env())
        try:
            self.assertTrue(self.server.paused.wait(120))
            deadline = time.time() + 30
            while (self.partial_length() or 0) < RECEIVE_BLOCK and time.time() < deadline:
                time.sleep(0.1)
            self.assertEqual(self.read("cache/%s.resume.info" % DELTA), bytes.fromhex(self.delta_digest()))
        finally:
            process.kill()
            process.wait()
            self.server.release()
        # The client stores whole receive blocks: the one block before the pause is on disk.
        self.assertEqual(self.partial_length(), RECEIVE_BLOCK)
        self.check_state("after the kill")
        # The held answer is logged once it has ended; the rerun's requests are counted after it.
        deadline = time.time() + 30
        while not any(r["path"].endswith(DELTA + ".lzma") for r in self.server.requests) and time.time() < deadline:
            time.sleep(0.1)
        self.server.clear_log()
        self.assertTrue(self.update()["result"])
        ranges = [r["headers"].get("Range") for r in self.server.requests if r["path"].endswith(DELTA + ".lzma")]
        self.assertEqual(ranges, [None, "bytes=%d-" % RECEIVE_BLOCK], [(r["path"], r["status"], r["bytes"], r["headers"].get("Range")) for r in self.server.requests])
        self.check_done("after the rerun")


if __name__ == "__main__":
    unittest.main()
