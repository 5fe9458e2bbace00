"""The hash store as written into a real archive, read back by a Python reader of the
"store.hash" layout through the archive oracle; and files hashed by HashFile against hashlib."""

import hashlib
import os
import random
import struct
import unittest

from asset_driver import AssetToolTest, archive_oracle

STORE_LENGTH = 1 << 20


def read_store(data):
    """Records of a "store.hash" member: [(name, digest hex)], stopping at the end mark; the
    length of the record part, end mark included."""
    records = []
    pos = 0
    while pos + 2 <= len(data):
        (length,) = struct.unpack_from("<H", data, pos)
        pos += 2
        if length == 0xFFFF:
            return records, pos
        name = data[pos:pos + length]
        digest = data[pos + length:pos + length + 16]
        if len(name) < length or len(digest) < 16:
            break
        records.append((name.split(b"\0")[0].decode("latin-1"), digest.hex()))
        pos += length + 16
    return records, None


class HashStore(AssetToolTest):
    def members(self, archive="a.arc"):
        with open(os.path.join(self.cwd, archive), "rb") as f:
            data = f.read()
        parsed, problems = archive_oracle.check(data)
        self.assertEqual(problems, [])
        return dict(parsed.members())

    def test_written_store_reads_back_in_python(self):
        rng = random.Random(4)
        entries = {"textures/t%d.dds" % i: bytes(rng.randrange(256) for _ in range(16)).hex() for i in range(30)}
        entries["sounds/a b+c.wav"] = "ff" * 16
        ops = []
        for name, digest in entries.items():
            ops += ["set", name, digest]
        self.tool("store", "a.arc", *ops)
        store = self.members()["store.hash"]
        self.assertEqual(len(store), STORE_LENGTH)
        records, end = read_store(store)
        self.assertEqual(records, sorted(entries.items()))
        self.assertEqual(store[end:], bytes(STORE_LENGTH - end))
        listed = self.tool("store", "a.arc", "list")["results"][0]["names"]
        self.assertEqual([tuple(x) for x in listed], sorted(entries.items()))

    def test_removal_and_reload(self):
        self.tool("store", "a.arc", "set", "a", "11" * 16, "set", "b", "22" * 16, "set", "c", "33" * 16)
        result = self.tool("store", "a.arc", "remove", "b", "get", "a", "get", "b")["results"]
        self.assertEqual(result[1], {"op": "get", "found": True, "hash": "11" * 16})
        self.assertFalse(result[2]["found"])
        records, _ = read_store(self.members()["store.hash"])
        self.assertEqual([name for name, _ in records], ["a", "c"])

    def test_names_too_long_for_a_record_are_refused(self):
        result = self.tool("store", "a.arc", "setlong", 65534, "44" * 16, "setlong", 65535, "55" * 16)["results"]
        self.assertEqual([r["ok"] for r in result], [True, False])
        records, end = read_store(self.members()["store.hash"])
        self.assertEqual([(len(name), digest) for name, digest in records], [(65534, "44" * 16)])
        self.assertEqual(end, 2 + 65534 + 16 + 2)

    def test_store_larger_than_the_filler(self):
        self.tool("store", "a.arc", "fill", 1000, 1100)
        store = self.members()["store.hash"]
        records, end = read_store(store)
        self.assertEqual(records, [("%05d" % i + "n" * 1095, "%032x" % i) for i in range(1000)])
        self.assertEqual(end, len(store))
        self.assertGreater(len(store), STORE_LENGTH)


class HashFiles(AssetToolTest):
    def test_hashfile_against_hashlib(self):
        rng = random.Random(8)
        sizes = [1, 55, 56, 63, 64, 65, 32767, 32768, 32769, 65536 + 7, 300001]
        for size in sizes:
            data = bytes(rng.randrange(256) for _ in range(size))
            self.write("f.bin", data)
            for name in ("", "bin/tool.exe"):
                result = self.tool("md5", "f.bin", "--name", name) if name else self.tool("md5", "f.bin")
                self.assertEqual(result, {"bytes": size, "hash": hashlib.md5(name.encode() + data).hexdigest()},
                                 (size, name))

    def test_missing_and_empty_files_hash_nothing(self):
        self.assertEqual(self.tool("md5", "missing.bin"), {"bytes": 0, "hash": "0" * 32})
        self.write("empty.bin", b"")
        self.assertEqual(self.tool("md5", "empty.bin", "--name", "x")["bytes"], 0)


if __name__ == "__main__":
    unittest.main()
