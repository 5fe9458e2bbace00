"""Crash sweep over a small update: the asset tool runs "update" and ends itself right after
its K-th plain-file operation (write, length change, create, move or delete), for every K of
the whole run. After each crash the small update's checks hold; an unhindered rerun then
finishes without fetching a loose file already in place or a member whose new digest was
saved. A second sweep kills the start of an update at every point, puts the server back to the
build before and expects the rerun to bring the folder back to that build."""

import os
import shutil
import unittest

from asset_driver import ToolError, archive_oracle
from small_update import LOOSE, MEMBERS, SmallUpdate, digest, stored_digests
from test_updates import UpdateTest, read_store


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


class RolledBack(UpdateTest):
    """Build A installed (both lists, manifest A); the server moves to build B with a new asset
    list and manifest, the launcher's first steps (lists, then the manifest) are killed at
    point K, the server goes back to A, and a rerun of the same steps must end at A."""

    def serve(self, build):
        manifest = ("<?xml version=\"1.0\"?>\n<manifest><group archive='common'><file>%s.dds</file>"
                    "</group></manifest>\n" % build).encode()
        self.put("assets", "manifest.xml", manifest)
        self.put("assets", "assets-hashes.cache", bytes.fromhex(digest("manifest.xml", manifest)))
        return manifest

    def steps(self, *extra):
        return self.tool("download-archive", "common", "manifest.xml", "--open", "common", "--load-lists",
                         "--port", self.server.port, *extra)

    def test_every_kill_point(self):
        self.put("system", "system-hashes.cache", bytes.fromhex(digest("other.dll", b"other")))
        manifest_a = self.serve("a")
        self.assertTrue(self.steps()["result"])
        installed = os.path.join(os.path.dirname(self.cwd), os.path.basename(self.cwd) + "-a")
        shutil.copytree(os.path.join(self.cwd, "cache"), installed)
        self.addCleanup(shutil.rmtree, installed, True)
        manifest_b = self.serve("b")
        total = self.steps()["operations"]
        window = []
        for k in range(1, total + 1):
            shutil.rmtree(os.path.join(self.cwd, "cache"))
            shutil.copytree(installed, os.path.join(self.cwd, "cache"))
            self.serve("b")
            try:
                self.steps("--crash-after-ops", k)
            except ToolError as error:
                self.assertIn("crash point %d" % k, str(error), "K=%d" % k)
            members = self.archive(allow_unused=True)
            if members.get("manifest.xml") == manifest_b and \
                    read_store(members["store.hash"]).get("manifest.xml") == digest("manifest.xml", manifest_a):
                window.append(k)
            self.serve("a")
            self.assertTrue(self.steps()["result"], "rerun after K=%d" % k)
            members = self.archive(allow_unused=True)
            self.assertEqual(members["manifest.xml"], manifest_a, "K=%d" % k)
            self.assertIsNone(self.read("cache/common.journal"), "K=%d" % k)
        # Some kill left manifest B under the record of manifest A: the case that must not stick.
        self.assertNotEqual(window, [])


if __name__ == "__main__":
    unittest.main()
