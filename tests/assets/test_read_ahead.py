"""Downloads large enough to be received by the reader's read-ahead thread, against the
asset-server fixture: whole bodies decode to the served bytes whatever the server's pace, a
body cut, reset, short or stalled past the time-out fails the download, and a cancel half-way
stops the request, so the server does not get to send the rest of the body."""

import hashlib
import os
import random
import time
import unittest

from asset_driver import AssetToolTest, asset_server, lzma_streams as ls

Fault = asset_server.Fault
NAME = "big/incompressible.bin"


class ReadAheadDownloads(AssetToolTest):
    def setUp(self):
        super().setUp()
        self.server = asset_server.AssetServer(os.path.join(self.cwd, "root"))
        self.server.start()
        self.data = random.Random(23).randbytes(1500000)
        self.stream = ls.encode(self.data)
        self.server.put("assets", NAME, self.stream)

    def tearDown(self):
        self.server.stop()
        super().tearDown()

    def download(self, *extra):
        return self.tool("download", NAME, "out.bin", "--port", self.server.port, *extra)

    def test_bodies_decode_whole_or_fail(self):
        middle = len(self.stream) // 2
        cases = [
            (None, True),
            (dict(throttle=3000000), True),
            (dict(stall=(middle, 2)), True),
            (dict(stall=(300000, 1)), True),
            (dict(cut=middle), False),
            (dict(cut=len(self.stream) - 1), False),
            (dict(reset=middle), False),
            (dict(length="larger"), False),
            (dict(length="smaller"), False),
        ]
        digest = hashlib.md5(NAME.encode() + self.data).hexdigest()
        for fault, good in cases:
            self.server.clear_faults()
            if fault:
                self.server.add_fault(Fault("*.lzma", **fault))
            result = self.download()
            self.assertEqual((result["result"], result["hash"]), ("ok", digest) if good else ("error", "0" * 32),
                             fault)
            self.assertEqual(result["progress"]["ends"], 1 if good else 0, fault)
            if good:
                self.assertEqual(result["progress"]["downloaded"], len(self.stream), fault)
                with open(os.path.join(self.cwd, "out.bin"), "rb") as f:
                    self.assertTrue(f.read() == self.data, fault)

    def test_stall_past_the_time_out_fails(self):
        self.server.add_fault(Fault("*.lzma", stall=(len(self.stream) // 2, None)))
        result = self.download()
        self.assertEqual((result["result"], result["progress"]["ends"]), ("error", 0))

    def test_cancel_half_way_stops_the_request(self):
        self.server.add_fault(Fault("*.lzma", throttle=400000))
        result = self.download("--cancel-after", 8)
        self.assertEqual((result["result"], result["progress"]["ends"]), ("error", 0))
        self.assertLess(result["progress"]["downloaded"], len(self.stream))
        # The fixture logs a request once its answer has ended: sent whole, or cut off by the
        # client's close.
        deadline = time.monotonic() + 30
        while not self.served() and time.monotonic() < deadline:
            time.sleep(0.1)
        served = self.served()
        self.assertEqual(len(served), 1)
        self.assertLess(served[0]["bytes"], len(self.stream))

    def served(self):
        return [r for r in self.server.requests if r["path"].endswith(".lzma")]


if __name__ == "__main__":
    unittest.main()
