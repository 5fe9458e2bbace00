"""Crash sweep over a small update: the asset tool runs "update" and ends itself right after
its K-th plain-file operation (write, length change, create, move or delete), for every K of
the whole run. After each crash every loose file is its old or its new version whole, the
archive passes the archive oracle, a stored digest that is the server's current one belongs to
the member's new bytes, a partial download is an exact prefix of its stream; an unhindered
rerun then finishes without fetching a loose file already in place or a member whose new
digest was saved."""

import glob
import hashlib
import os
import random
import shutil
import unittest

from asset_driver import ToolError, archive_oracle, lzma_streams as ls, run_tool
from test_updates import UpdateTest, delta_list, read_store, version_record

CRASH_EXIT = 77
LOOSE = {"a.dll": 20000, "sub/b.dll": 9000}
MEMBERS = {"m/one.dds": 30000, "m/two.dds": 12000}
DELTA_MEMBERS = {"m/three.dds": 50000}


def digest(name, data):
    return hashlib.md5(name.encode("latin-1") + data).hexdigest()


class CrashSweep(UpdateTest):
    build = "build-1300"

    def setUp(self):
        super().setUp()
        rng = random.Random(21)
        self.old = {name: rng.randbytes(size) for name, size in dict(LOOSE, **MEMBERS).items()}
        self.new = {name: rng.randbytes(size) for name, size in dict(LOOSE, **MEMBERS, **DELTA_MEMBERS).items()}
        for name in LOOSE:
            self.put("system", name, self.old[name])
        for name in MEMBERS:
            self.put("assets", name, self.old[name])
        self.assertTrue(self.run_tool("download-system", *["@" + n for n in LOOSE])["result"])
        self.assertTrue(self.run_tool("download-archive", "common", *MEMBERS, "--open", "common")["result"])
        self.run_tool("stamp", "common", "assetserver/build-1230", "--open", "common")
        for name in LOOSE:
            self.put("system", name, self.new[name])
        for name in MEMBERS:
            self.put("assets", name, self.new[name])
        self.make_archive("delta.arc", {n: self.new[n] for n in DELTA_MEMBERS})
        self.delta_stream = ls.encode(self.read("delta.arc"))
        self.server.put("assets", "common-1250.arc", self.delta_stream)
        self.put("assets", "deltacache/common-deltas.info", delta_list([b"common-1250.arc"]))
        groups = "<group archive='system' name='system files'>%s</group><group archive='common'>%s</group>" % (
            "".join("<file>@%s</file>" % n for n in LOOSE), "".join("<file>%s</file>" % n for n in MEMBERS))
        self.write("manifest.xml", ("<?xml version=\"1.0\"?>\n<manifest>%s</manifest>\n" % groups).encode())
        for path in glob.glob(os.path.join(self.cwd, "*.bin")) + glob.glob(os.path.join(self.cwd, "*.txt")):
            os.remove(path)
        os.remove(os.path.join(self.cwd, "delta.arc"))
        self.initial = os.path.join(self.root_dir(), "initial")
        shutil.copytree(self.cwd, self.initial, ignore=shutil.ignore_patterns("root", "initial"))

    def root_dir(self):
        return os.path.dirname(self.cwd.rstrip("/"))

    def tearDown(self):
        shutil.rmtree(self.initial, ignore_errors=True)
        super().tearDown()

    def reset(self):
        for entry in os.listdir(self.cwd):
            if entry != "root":
                path = os.path.join(self.cwd, entry)
                shutil.rmtree(path) if os.path.isdir(path) else os.remove(path)
        for entry in os.listdir(self.initial):
            source = os.path.join(self.initial, entry)
            target = os.path.join(self.cwd, entry)
            shutil.copytree(source, target) if os.path.isdir(source) else shutil.copy(source, target)

    def update(self, *extra):
        return self.run_tool("update", "manifest.xml", "--open", "common", *extra)

    def check_state(self, label):
        for name in LOOSE:
            data = self.read(name)
            self.assertIn(data, (self.old[name], self.new[name]), "%s: %s" % (label, name))
        with open(os.path.join(self.cwd, "cache", "common.arc"), "rb") as f:
            parsed, problems = archive_oracle.check(f.read())
        self.assertEqual(problems, [], label)
        members = dict(parsed.members())
        for name, stored in read_store(members.get("store.hash", b"")).items():
            if name in self.new and stored == digest(name, self.new[name]):
                self.assertEqual(members.get(name), self.new[name], "%s: %s" % (label, name))
        partial = self.read("cache/common-1250.arc.resume")
        if partial is not None:
            self.assertEqual(partial, self.delta_stream[:len(partial)], label)
        return members

    def check_done(self, label):
        members = self.check_state(label)
        for name in LOOSE:
            self.assertEqual(self.read(name), self.new[name], label)
        for name in list(MEMBERS) + list(DELTA_MEMBERS):
            self.assertEqual(members.get(name), self.new[name], "%s: %s" % (label, name))
        self.assertEqual(members["version.ver"], version_record(b"assetserver/build-1300"), label)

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
                self.assertIn("exit %d" % CRASH_EXIT, str(error), "K=%d" % k)
            self.check_state("after a crash at K=%d" % k)
            in_place = [n for n in LOOSE if self.read(n) == self.new[n]]
            with open(os.path.join(self.cwd, "cache", "common.arc"), "rb") as f:
                stored = read_store(dict(archive_oracle.check(f.read())[0].members()).get("store.hash", b""))
            saved = [n for n in MEMBERS if stored.get(n) == digest(n, self.new[n])]
            self.server.requests.clear()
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
