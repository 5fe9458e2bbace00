"""Size bounds of updating, through the asset tool against the asset-server fixture: announced
lengths that take a download past 2^31 - 1 bytes, a lying length within the bound, and a
partial download far larger than the chunk queue's bound of 64 MiB. Every run must end, commit
nothing it should not, keep or discard the partial as the rules say, and hold no memory in
proportion to a claimed or stored length: the tool reports the most memory it held at once."""

import glob
import hashlib
import os
import random
import unittest

from asset_driver import asset_server
from test_updates import ServedBlobTest

Fault = asset_server.Fault
MIB = 1 << 20
# Far below every length these runs are told about, far above what a run needs.
MEMORY_CEILING = 128 * MIB


class Bounds(ServedBlobTest):
    DATA = random.Random(4).randbytes(200000)

    def clear_cache(self):
        for path in glob.glob(os.path.join(self.cwd, "cache", "*")):
            os.remove(path)

    def ranges(self, name):
        return [r["headers"].get("Range") for r in self.downloads(name)]

    def test_announced_lengths(self):
        cut = self.stream[:1000]
        cases = [
            # label, partial, answers to the file's requests in order ({} as served), partial after
            ("length probe says 2^31", cut, [dict(length=2 ** 31)], cut),
            ("length probe says 2^32 + 1", cut, [dict(length=2 ** 32 + 1)], cut),
            ("rest takes have + N past 2^31 - 1", cut, [{}, dict(length=2 ** 31 - 1000)], cut),
            ("rest says 2^32 + 1", cut, [{}, dict(length=2 ** 32 + 1)], cut),
            ("whole body instead of the rest says 2^31", cut, [{}, dict(range="ignore", length=2 ** 31)], cut),
            ("new download says 2^31", None, [dict(length=2 ** 31)], None),
            ("new download says 2^31 - 1, body ends early", None, [dict(length=2 ** 31 - 1)], self.stream),
        ]
        for label, partial, answers, after in cases:
            with self.subTest(case=label):
                self.clear_cache()
                if partial is not None:
                    self.write("cache/%s.resume" % self.NAME, partial)
                    self.write("cache/%s.resume.info" % self.NAME, self.server_digest)
                self.server.clear_faults()
                for answer in answers:
                    self.server.add_fault(Fault("*%s.lzma" % self.NAME, count=1, **answer))
                result = self.run_tool("resume", self.NAME)
                self.assertFalse(result["result"])
                self.assertEqual(self.read("cache/%s.resume" % self.NAME), after)
                self.assertIsNone(self.read("cache/" + self.NAME))
                self.assertEqual(self.temporaries(), [])
                self.assertLess(result["peak_memory"], MEMORY_CEILING)
                # What is kept is a true prefix: a run with honest answers finishes from it.
                self.server.clear_faults()
                self.assertTrue(self.run_tool("resume", self.NAME)["result"])
                self.assertEqual(self.read("cache/" + self.NAME), self.DATA)

    def test_partial_far_over_the_queue_bound_is_fed_in_pieces(self):
        # A file whose stream does not decode past its first bytes, and a partial of 192 MiB of
        # it: fed whole, the partial alone would take more memory than the ceiling.
        size = 192 * MIB
        block = random.Random(9).randbytes(MIB)
        path = self.server.put("assets", "huge.bin", b"")
        partial = os.path.join(self.cwd, "cache", "huge.bin.resume")
        with open(path, "wb") as served, open(partial, "wb") as kept:
            served.write(self.stream[:64])
            kept.write(self.stream[:64])
            for _ in range(size // MIB):
                served.write(block)
                kept.write(block)
            served.write(block[:4096])
        os.truncate(partial, size)
        claimed = hashlib.md5(b"huge.bin claimed").digest()
        self.write("cache/huge.bin.resume.info", claimed)
        self.server.add_fault(Fault("assetserver/script/hash.php?f=assets/huge.bin*", body=claimed))
        self.server.clear_log()
        result = self.run_tool("resume", "huge.bin", timeout=600)
        self.assertFalse(result["result"])
        self.assertLess(result["peak_memory"], MEMORY_CEILING)
        # The length probe, then (the partial being undecodable) one fetch from the start.
        self.assertEqual(self.ranges("huge.bin"), [None, None])
        self.assertIsNone(self.read("cache/huge.bin.resume"))
        self.assertIsNone(self.read("cache/huge.bin.resume.info"))
        self.assertIsNone(self.read("cache/huge.bin"))
        self.assertEqual(self.temporaries(), [])


if __name__ == "__main__":
    unittest.main()
