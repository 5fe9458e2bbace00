"""Crash sweep over a small update: the asset tool runs "update" and ends itself right after
its K-th plain-file operation (write, length change, create, move or delete), for every K of
the whole run. After each crash the small update's checks hold; an unhindered rerun then
finishes without fetching a loose file already in place or a member whose new digest was
saved."""

import os
import unittest

from asset_driver import ToolError, archive_oracle
from small_update import LOOSE, MEMBERS, SmallUpdate, digest, stored_digests


class CrashSweep(SmallUpdate):
    def test_every_crash_point(self):
        self.reset()
        clean = self.update()
        self.assertTrue(clean["result"])
        self.check_done("clean run")
        total = clean["operations"]
        self.assertGreater(total, 10)
        for k in range(1, total + 1):
            self.reset()
            try:
                crashed = self.update("--crash-after-ops", k)
                self.assertLess(crashed["operations"], k, "K=%d ran past its crash point" % k)
            except ToolError as error:
                # Wine may report the self-termination as a signal; the tool names its crash point first.
                self.assertIn("crash point %d" % k, str(error), "K=%d" % k)
            self.check_state("after a crash at K=%d" % k)
            in_place = [n for n in LOOSE if self.read(n) == self.new[n]]
            with open(os.path.join(self.cwd, "cache", "common.arc"), "rb") as f:
                stored = stored_digests(dict(archive_oracle.check(f.read())[0].members()))
            saved = [n for n in MEMBERS if stored.get(n) == digest(n, self.new[n])]
            self.server.clear_log()
            rerun = self.update()
            self.assertTrue(rerun["result"], "rerun after K=%d" % k)
            self.check_done("rerun after K=%d" % k)
            fetched = [r["path"] for r in self.server.requests if r["path"].endswith(".lzma")]
            for name in in_place:
                self.assertFalse(any(p.endswith("/system/%s.lzma" % name) for p in fetched), "K=%d %s" % (k, name))
            for name in saved:
                self.assertFalse(any(p.endswith("/assets/%s.lzma" % name) for p in fetched), "K=%d %s" % (k, name))


if __name__ == "__main__":
    unittest.main()
