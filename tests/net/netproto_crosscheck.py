"""Runs the C++ codec driver under Wine and compares its bytes with the Python module.

Run-length compression and expansion of seeded random bodies and of hand-picked bodies,
refusal of bodies that expand past 4096 bytes, and the descriptor sequences of both
protocols must agree byte for byte.
"""

import os
import random
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.environ.get("ZOR_SOURCE", os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD = os.environ.get("ZOR_BUILD", "")
WINE_RUN = os.environ.get("ZOR_WINE_RUN", os.path.join(SOURCE, "scripts", "wine-run.sh"))
sys.path.insert(0, os.path.join(SOURCE, "tools", "netproto"))

import netproto as np  # noqa: E402

DRIVER = os.path.join(BUILD, "tools", "netproto", "netproto_codec.exe")


def run_driver(*args, inputs=None):
    """Runs the driver in a scratch folder; inputs maps file names to bytes.

    Returns the bytes of the file named "out".
    """
    with tempfile.TemporaryDirectory() as scratch:
        for name, data in (inputs or {}).items():
            with open(os.path.join(scratch, name), "wb") as f:
                f.write(data)
        done = subprocess.run([WINE_RUN, DRIVER] + list(args), cwd=scratch,
                              capture_output=True, timeout=300)
        if done.returncode != 0:
            raise AssertionError("driver %s failed (%d): %s"
                                 % (args, done.returncode, done.stderr.decode(errors="replace")))
        with open(os.path.join(scratch, "out"), "rb") as f:
            return f.read()


def random_bodies(seed, count):
    rng = random.Random(seed)
    bodies = []
    for i in range(count):
        length = rng.randrange(0, 4093 if i % 8 == 0 else 700)
        longest = 400 if i % 3 == 0 else 4
        body = bytearray()
        while len(body) < length:
            body.extend(bytes([rng.choice((0x00, 0x41, 0xFF))]) * rng.randrange(1, longest + 1))
        bodies.append(bytes(body[:length]))
    return bodies


EDGE_BODIES = [b"", bytes.fromhex("0005"), bytes(6), b"AA", b"AAB", b"A" * 257, b"A" * 258,
               b"A" * 300, b"A" * 257 + b"B", bytes(4092), bytes(range(256)) * 15]


def split(data):
    messages, rest = np.split_frames(data)
    assert rest == b"", "trailing bytes after the driver's messages"
    return messages


def parse_expanded(data):
    """Records of the driver's expand output: None for a refusal, else the message."""
    out = []
    at = 0
    while at < len(data):
        status = data[at]
        at += 1
        if status == 0:
            out.append(None)
            continue
        length = np.unpack_header(data[at:at + 4])[0]
        out.append(data[at:at + length])
        at += length
    return out


def python_expand(message):
    try:
        return np.rle_expand(message)
    except np.ProtocolError:
        return None


class CrossCheck(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not os.path.exists(DRIVER):
            raise AssertionError("driver not built: " + DRIVER)

    def test_compress_and_expand_agree(self):
        bodies = EDGE_BODIES + random_bodies(20261218, 400)
        originals = [np.make_message(5, b) for b in bodies]
        compressed = split(run_driver("compress", "in", "out", inputs={"in": b"".join(originals)}))
        self.assertEqual(len(compressed), len(originals))
        shrunk = 0
        for original, got in zip(originals, compressed):
            self.assertEqual(got, np.rle_compress(original), original[:12].hex())
            shrunk += np.unpack_header(got)[2]
        self.assertGreater(shrunk, len(originals) // 4, "too few bodies exercised the coder")

        expanded = parse_expanded(run_driver("expand", "in", "out",
                                             inputs={"in": b"".join(compressed)}))
        self.assertEqual(expanded, originals)

    def test_expand_refusals_agree(self):
        full = b"A" + b"A\xff" * 15
        bodies = [full + bytes.fromhex("41fa"), full + bytes.fromhex("41fb"),
                  full + bytes.fromhex("41fa42"), full + bytes.fromhex("41fa4100"),
                  bytes.fromhex("4141"), bytes.fromhex("00"), bytes.fromhex("00ff00ff")]
        rng = random.Random(4107)
        for _ in range(200):
            bodies.append(bytes(rng.choice((0, 0x41, 0xFF, rng.randrange(256)))
                                for _ in range(rng.randrange(1, 60))))
        messages = [np.pack_header(4 + len(b), 5, compressed=True) + b for b in bodies]
        got = parse_expanded(run_driver("expand", "in", "out", inputs={"in": b"".join(messages)}))
        want = [python_expand(m) for m in messages]
        self.assertEqual(got, want)
        self.assertIn(None, want)
        self.assertIsNotNone(want[0])

    def test_descriptor_sequences_agree(self):
        for name, protocol in np.PROTOCOLS.items():
            with self.subTest(protocol=name):
                got = split(run_driver("descriptors", name, "out"))
                want = np.build_descriptor_messages(protocol)
                self.assertEqual(len(got), len(want))
                for index, (g, w) in enumerate(zip(got, want)):
                    self.assertEqual(g.hex(), w.hex(), "message %d" % index)
                    np.parse_descriptor_message(g)


if __name__ == "__main__":
    unittest.main()
