"""Checks of the Python wire-format module against byte strings worked out by hand."""

import os
import random
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ.get("ZOR_SOURCE", os.path.join(
    os.path.dirname(__file__), "..", "..")), "tools", "netproto"))

import netproto as np  # noqa: E402

H = bytes.fromhex


class Header(unittest.TestCase):
    def test_pack_and_unpack(self):
        cases = [
            ((4, -5), H("0480fbff")),
            ((400, 5), H("90810500")),
            ((168, -1), H("a880ffff")),
            ((4096, 12), H("00900c00")),
        ]
        for (length, msg_type), raw in cases:
            self.assertEqual(np.pack_header(length, msg_type), raw)
            self.assertEqual(np.unpack_header(raw), (length, msg_type, False, True))
        self.assertEqual(np.pack_header(9, 5, compressed=True, end_of_batch=False), H("09400500"))
        self.assertEqual(np.unpack_header(H("09c0f9ff")), (9, -7, True, True))
        with self.assertRaises(np.ProtocolError):
            np.unpack_header(H("0480fb"))


class RunLength(unittest.TestCase):
    CASES = [  # body, encoding, sent compressed
        (H("414141424343"), H("414101424343"), False),
        (H("0005"), H("000005"), False),
        (bytes(6), H("0005"), True),
        (H("414142"), H("41410042"), False),
        (H("4141"), H("4141"), False),
        (b"A" * 257, H("4141ff"), True),
        (b"A" * 258, H("4141ff41"), True),
        (b"A" * 300, H("4141ff412a"), True),
        (b"A" * 256 + b"B", H("4141fe42"), True),
        (b"A" * 257 + b"B", H("4141ff42"), True),
        (b"A" * 260 + b"B", H("4141ff410242"), True),
        (b"A" * 514, H("4141ff41ff41"), True),
        (H("0001010202"), H("00000101000202"), False),
        (H("07070709090909"), H("070701090902"), True),
    ]

    def test_table(self):
        for body, encoded, shrinks in self.CASES:
            with self.subTest(body=body[:8].hex(), length=len(body)):
                self.assertEqual(np.rle_encode_body(body), encoded)
                self.assertEqual(np.rle_decode_body(encoded), body)
                message = np.make_message(5, body)
                sent = np.rle_compress(message)
                if shrinks:
                    self.assertEqual(sent, np.pack_header(4 + len(encoded), 5, True) + encoded)
                    self.assertEqual(np.rle_expand(sent), message)
                else:
                    self.assertEqual(sent, message)

    def test_header_only_message(self):
        self.assertEqual(np.rle_compress(H("0480fbff")), H("0480fbff"))
        self.assertEqual(np.rle_expand(H("04c00500")), H("04800500"))
        for bad in (H("00c00500"), H("03c0050041"), H("09c00500414141")):
            with self.assertRaises(np.ProtocolError, msg=bad.hex()):
                np.rle_expand(bad)

    def test_expansion_limit(self):
        full = b"A" + b"A\xff" * 15
        self.assertEqual(len(np.rle_decode_body(full + H("41fa"))), 4092)
        for bad in (full + H("41fb"), full + H("41fa42"), full + H("41fa4100")):
            with self.assertRaises(np.ProtocolError):
                np.rle_expand(np.pack_header(4 + len(bad), 5, True) + bad)

    def test_seeded_round_trip(self):
        rng = random.Random(4101)
        for _ in range(500):
            body = bytearray()
            length = rng.randrange(0, 4093)
            while len(body) < length:
                body.extend(bytes([rng.choice((0, 0x41, 0xFF))]) * rng.randrange(1, 300))
            body = bytes(body[:length])
            message = np.make_message(5, body)
            sent = np.rle_compress(message)
            self.assertLessEqual(len(sent), len(message))
            self.assertEqual(np.rle_expand(sent), message)


class Frames(unittest.TestCase):
    def test_pieces_and_bad_lengths(self):
        messages = [H("0480fbff"), np.make_message(5, b"x" * 396), np.make_message(-2, b"abc")]
        stream = b"".join(messages)
        for piece in (1, 3, 7, 1000):
            splitter = np.FrameSplitter()
            got = []
            for at in range(0, len(stream), piece):
                got.extend(splitter.feed(stream[at:at + piece]))
            self.assertEqual(got, messages)
        self.assertEqual(np.split_frames(stream + H("1080")), (messages, H("1080")))
        for word in (0x0000, 0x0002, 0x1001, 0x1388):
            with self.assertRaises(np.ProtocolError):
                np.FrameSplitter().feed(word.to_bytes(2, "little") + bytes(6000))


class Descriptors(unittest.TestCase):
    def test_logging_sequence(self):
        seq = np.build_descriptor_messages(np.LOGGING_PROTOCOL)
        self.assertEqual(len(seq), 28)
        self.assertEqual(seq[0], H("20800500ddf2faee20905d9867f799adf80f16e8"
                                   "05000000090000001c000000"))
        self.assertEqual(seq[17], H("29800300001000006462633763383635303633650000000000"
                                    "0c00000001000000ffffffff08000000"))
        parsed = [np.parse_descriptor_message(m) for m in seq]
        names = [p["name"] for p in parsed if p["type"] == np.STRUCT_DESCRIPTOR_TYPE]
        self.assertEqual(names, ["ClientActionLog", "loggingdummy", "ClientAction_CrashDumpData",
                                 "ClientAction_CrashDumpRequest",
                                 "ClientAction_CrashDumpResponse", "u128",
                                 "ClientActionMessage", "ClientActionMessageDetail",
                                 "PackedTime"])
        log_fields = [p["element_index"] for p in parsed[2:8]]
        self.assertEqual(log_fields, [0, 5, 6, 7, 8, 8])

    def test_parser_refuses_bad_messages(self):
        good = np.build_descriptor_messages(np.TYPE_DESCRIPTOR_PROTOCOL)
        self.assertEqual(len(good), 27)
        for message in good:
            np.parse_descriptor_message(message)
        bad = [
            good[1][:96],                                  # truncated struct message
            np.pack_header(41, 3) + good[2][4:40],          # length field beyond the bytes
            np.pack_header(40, 3) + good[2][4:40],          # short length field
            np.make_message(6, bytes(28)),                  # not a descriptor type
            np.pack_header(32, 5, compressed=True) + good[0][4:],
            H("2080"),                                      # no whole header
        ]
        for message in bad:
            with self.assertRaises(np.ProtocolError, msg=message[:8].hex()):
                np.parse_descriptor_message(message)

    def test_long_name_is_cut(self):
        proto = np.Protocol(1, "p", (9, 9, 9, 9), 1,
                            {1: np.Struct((1, 1, 1, 1), "n" * 70, 8, [])})
        parsed = np.parse_descriptor_message(np.build_descriptor_messages(proto)[1])
        self.assertEqual(parsed["name"], "n" * 64)


if __name__ == "__main__":
    unittest.main()
