"""The small update that the crash sweep and the soak tests run, and the checks that hold
after any run: every loose file its old or new version whole, the archive sound by the archive
oracle, every record of the hash store that its journal does not name describing its member's
bytes, and a partial download an exact prefix of its stream."""

import glob
import hashlib
import os
import random
import shutil
import tempfile

from asset_driver import archive_oracle, lzma_streams as ls
from test_updates import UpdateTest, delta_list, read_store, version_record

LOOSE = {"a.dll": 20000, "sub/b.dll": 9000}
MEMBERS = {"m/one.dds": 30000, "m/two.dds": 12000}
DELTA_MEMBERS = {"m/three.dds": 50000}


def digest(name, data):
    return hashlib.md5(name.encode("latin-1") + data).hexdigest()


def stored_digests(members):
    return read_store(members.get("store.hash", b""))


class SmallUpdate(UpdateTest):
    """An install of old versions (two loose files, two members of "common", stamped at build
    1230), a server at build 1300 with new versions, a delta list and a delta archive that adds
    a third member (also served alone: without the delta it is fetched as a stale member), and
    a manifest listing them; reset() puts the install back."""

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
        for name in list(MEMBERS) + list(DELTA_MEMBERS):
            self.put("assets", name, self.new[name])
        self.make_archive("delta.arc", {n: self.new[n] for n in DELTA_MEMBERS})
        self.delta_bytes = self.read("delta.arc")
        self.delta_stream = ls.encode(self.delta_bytes)
        self.server.put("assets", "common-1250.arc", self.delta_stream)
        self.put("assets", "deltacache/common-deltas.info", delta_list([b"common-1250.arc"]))
        groups = "<group archive='system' name='system files'>%s</group><group archive='common'>%s</group>" % (
            "".join("<file>@%s</file>" % n for n in LOOSE), "".join("<file>%s</file>" % n for n in list(MEMBERS) + list(DELTA_MEMBERS)))
        self.write("manifest.xml", ("<?xml version=\"1.0\"?>\n<manifest>%s</manifest>\n" % groups).encode())
        for path in glob.glob(os.path.join(self.cwd, "*.bin")) + glob.glob(os.path.join(self.cwd, "*.txt")):
            os.remove(path)
        os.remove(os.path.join(self.cwd, "delta.arc"))
        self.initial = os.path.join(tempfile.mkdtemp(prefix="asset_initial_"), "install")
        shutil.copytree(self.cwd, self.initial, ignore=shutil.ignore_patterns("root"))

    def delta_digest(self):
        return digest("common-1250.arc", self.delta_bytes)

    def tearDown(self):
        shutil.rmtree(os.path.dirname(self.initial), ignore_errors=True)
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

    def update(self, *extra, **kwargs):
        # No log: its lines would be counted file writes and multiply the crash points.
        return self.tool("update", "manifest.xml", "--open", "common", "--port", self.server.port, *extra, **kwargs)

    def check_state(self, label):
        for name in LOOSE:
            data = self.read(name)
            self.assertIn(data, (self.old[name], self.new[name]), "%s: %s" % (label, name))
        with open(os.path.join(self.cwd, "cache", "common.arc"), "rb") as f:
            # A crash may leave bytes past the last record that no block or extent claims, which
            # the container allows (its own crash tests do too).
            parsed, problems = archive_oracle.check(f.read(), allow_unused=True)
        self.assertEqual(problems, [], label)
        members = dict(parsed.members())
        self.assert_records_describe(members, "common", label)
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
        self.assertIsNone(self.read("cache/common.journal"), label)
