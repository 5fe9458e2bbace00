"""The decode loop over local files: every size form around the buffer sizes, damaged streams
(cut, appended, size off by one, marker after a known size, bad properties, dictionary bound,
flipped bytes), the digest against hashlib, the progress reports and a cancel between blocks."""

import hashlib
import unittest

from asset_driver import AssetToolTest, lzma_streams as ls

NAME = "textures/table.dds"


class DecodeStreams(AssetToolTest):
    def decode(self, stream, **options):
        self.write("in.lzma", stream)
        args = ["decode", "in.lzma", "out.bin", "--name", NAME]
        for key, value in options.items():
            args += ["--" + key.replace("_", "-"), value]
        return self.tool(*args)

    def assert_good(self, stream, data, label):
        result = self.decode(stream)
        self.assertEqual(result["result"], "ok", label)
        self.assertEqual(self.read("out.bin"), data, label)
        self.assertEqual(result["hash"], hashlib.md5(NAME.encode() + data).hexdigest(), label)
        return result

    def assert_bad(self, stream, label):
        result = self.decode(stream)
        self.assertEqual(result["result"], "error", label)
        self.assertEqual(result["hash"], "0" * 32, label)
        return result

    def test_good_forms_around_the_buffer_sizes(self):
        for size in (0, 1, 32767, 32768, 32769, 131071, 131072, 131073, 400000):
            data = ls.sample(size, size)
            for form, stream in (("known", ls.encode(data)), ("unknown", ls.encode(data, unknown_size=True)),
                                 ("python", ls.python_stream(data))):
                label = "%s %d" % (form, size)
                self.assertEqual(ls.reference_decode(stream), data, label)
                self.assert_good(stream, data, label)

    def test_damaged_streams_fail(self):
        data = ls.sample(200000, 3)
        known = ls.encode(data)
        unknown = ls.encode(data, unknown_size=True)
        cases = [
            ("known size with an end marker", ls.encode(data, marker=True)),
            ("known cut in half", ls.cut(known, len(known) // 2)),
            ("known cut by one", ls.cut(known, len(known) - 1)),
            ("known with bytes appended", ls.appended(known)),
            ("size one too large", ls.with_size(known, len(data) + 1)),
            ("size one too small", ls.with_size(known, len(data) - 1)),
            ("unknown with bytes appended", ls.appended(unknown)),
            ("bad properties", ls.with_properties(known, 225)),
            ("dictionary of 16 MiB", ls.with_dictionary(known, 0x1000000)),
            ("header only", known[:13]),
            ("shorter than the header", known[:12]),
            ("empty", b""),
        ]
        for k in (14, 1000, len(unknown) // 2, len(unknown) - 6, len(unknown) - 3, len(unknown) - 1):
            cases.append(("unknown cut at %d" % k, ls.cut(unknown, k)))
        for label, stream in cases:
            self.assert_bad(stream, label)

    def test_sizes_below_the_stream_fail(self):
        # A size that ends inside the last match leaves the decoder mid-symbol with every input
        # byte used: it must still fail.
        for seed in range(20, 26):
            data = ls.sample(30000, seed)
            known = ls.encode(data)
            for less in (1, 2, 3):
                self.assert_bad(ls.with_size(known, len(data) - less), "seed %d, %d less" % (seed, less))

    def test_unknown_size_with_the_marker_at_the_cut(self):
        data = ls.sample(5000, 9)
        unknown = ls.encode(data, unknown_size=True)
        # The end marker takes the last few bytes: without them the stream has no end.
        for k in range(len(unknown) - 8, len(unknown)):
            self.assert_bad(ls.cut(unknown, k), "cut at %d of %d" % (k, len(unknown)))
        self.assert_good(unknown, data, "whole")

    def test_refused_header_writes_nothing(self):
        known = ls.encode(ls.sample(10000))
        for label, stream in (("properties", ls.with_properties(known, 230)),
                              ("dictionary", ls.with_dictionary(known, 0x7FFFFFFF)),
                              ("short", known[:7])):
            self.assert_bad(stream, label)
            self.assertEqual(self.read("out.bin"), b"", label)

    def test_largest_dictionary_is_accepted(self):
        data = ls.sample(70000, 4)
        self.assert_good(ls.encode(data, dictionary=0xFFFFFF), data, "0xFFFFFF")

    def test_flipped_bytes_never_pass_as_the_source(self):
        data = ls.sample(60000, 5)
        for form, stream in (("known", ls.encode(data)), ("unknown", ls.encode(data, unknown_size=True))):
            for offset in (0, 5, len(stream) // 3, len(stream) - 20):
                damaged = ls.flipped(stream, offset)
                result = self.decode(damaged)
                reference = ls.reference_decode(damaged)
                label = "%s flipped at %d" % (form, offset)
                if result["result"] == "ok":
                    self.assertNotEqual(self.read("out.bin"), data, label)
                    self.assertEqual(self.read("out.bin"), reference, label)
                self.assertNotEqual(result["hash"], hashlib.md5(NAME.encode() + data).hexdigest(), label)

    def test_progress_of_a_local_decode(self):
        data = ls.sample(300000, 6)
        stream = ls.encode(data)
        result = self.assert_good(stream, data, "progress")
        blocks = -(-(len(stream) - 13) // 32768)
        self.assertEqual(result["progress"], {"ends": 0, "downloaded": 0, "downloadedCalls": 0,
                                              "processed": len(stream), "processedCalls": 1 + blocks})

    def test_cancel_after_block_k_reads_no_more(self):
        data = ls.sample(400000, 7)
        stream = ls.encode(data)
        for k in (1, 2, 4):
            result = self.decode(stream, cancel_after=k)
            self.assertEqual(result["result"], "error", k)
            self.assertEqual(result["progress"]["processedCalls"], k, k)

    def test_total_below_the_file_stops_the_input(self):
        data = ls.sample(100000, 8)
        stream = ls.encode(data)
        result = self.decode(stream, total=len(stream) - 10)
        self.assertEqual(result["result"], "error")
        self.assertEqual(result["progress"]["processed"], len(stream) - 10)


if __name__ == "__main__":
    unittest.main()
