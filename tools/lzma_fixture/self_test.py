"""Self-test of the stream fixture: every good stream decodes to its source with xz and with
Python; every damaged one is refused by at least one of them or decodes to something else."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lzma_streams as ls  # noqa: E402


class GoodStreams(unittest.TestCase):
    def test_every_form_decodes_to_its_source(self):
        for size in (0, 1, 32 * 1024 - 1, 32 * 1024, 128 * 1024 + 1, 300000):
            data = ls.sample(size, size)
            forms = {
                "known": ls.encode(data),
                "known+marker": ls.encode(data, marker=True),
                "unknown": ls.encode(data, unknown_size=True),
                "python": ls.python_stream(data),
                "dict 0xC00000": ls.encode(data, dictionary=0xC00000),
            }
            for form, stream in forms.items():
                with self.subTest(size=size, form=form):
                    self.assertEqual(ls.xz_decode(stream), data)
                    self.assertEqual(ls.reference_decode(stream), data)

    def test_largest_accepted_dictionary(self):
        # xz and Python take only dictionaries of 2^n or 2^n + 2^(n-1) bytes in this container,
        # so a stream claiming 0xFFFFFF is checked against the size it was written with.
        data = ls.sample(70000)
        stream = ls.encode(data, dictionary=0xFFFFFF)
        self.assertEqual(ls.reference_decode(ls.with_dictionary(stream, 0x1000000)), data)

    def test_header_fields(self):
        data = ls.sample(1000)
        self.assertEqual(ls.unpacked_size(ls.encode(data)), 1000)
        self.assertIsNone(ls.unpacked_size(ls.encode(data, unknown_size=True)))
        self.assertEqual(ls.encode(data, dictionary=0xFFFFFF)[1:5], b"\xff\xff\xff\x00")


class DamagedStreams(unittest.TestCase):
    def test_damage_is_seen(self):
        data = ls.sample(50000)
        known = ls.encode(data)
        unknown = ls.encode(data, unknown_size=True)
        for label, stream in [("cut", ls.cut(unknown, len(unknown) - 3)),
                              ("size lie", ls.with_size(known, len(data) + 1)),
                              ("half", ls.cut(known, len(known) // 2)),
                              ("bad properties", ls.with_properties(known, 225))]:
            with self.subTest(label=label):
                self.assertNotEqual(ls.reference_decode(stream), data)


if __name__ == "__main__":
    unittest.main()
