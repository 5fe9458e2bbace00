"""The served build, read back with Python's own HTTP client and LZMA decoder: every stream
decodes to the build's file with its size in the header, the lists and the manifest name what
is served, and each per-name fault answers as it says."""

import hashlib
import http.client
import lzma
import os
import socket
import struct
import sys
import unittest
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import build_fixture  # noqa: E402


def fetch(build, target, body=None, timeout=10):
    """(status, body) of one request; a connection closed early gives the bytes that came."""
    connection = http.client.HTTPConnection(build.address, build.server.port, timeout=timeout)
    try:
        connection.request("POST" if body is not None else "GET", "/" + target, body=body)
        answer = connection.getresponse()
        try:
            data = answer.read()
        except http.client.IncompleteRead as cut:
            data = cut.partial
        return answer.status, data
    finally:
        connection.close()


def stream_target(build, name):
    kind, path = build_fixture.asset_server.manifest_path(name)
    return "assetserver/%s/%s/%s.lzma" % (build.build, kind, path)


def hash_of(build, name):
    kind, path = build_fixture.asset_server.manifest_path(name)
    return fetch(build, "assetserver/script/hash.php?f=%s/%s&v=1&build=%s" % (kind, path, build.build))[1]


def decode(stream):
    """Python's decode, checked against the unpacked size the header gives."""
    (size,) = struct.unpack_from("<Q", stream, 5)
    data = lzma.LZMADecompressor(format=lzma.FORMAT_ALONE).decompress(stream)
    assert size == len(data), (size, len(data))
    return data


class ServedBuildTest(unittest.TestCase):
    def test_streams_lists_and_manifest(self):
        with build_fixture.ServedBuild() as build:
            root = os.environ["ZOR_BUILD"]
            with open(os.path.join(root, "bootstrap", "zor.exe"), "rb") as f:
                zor = f.read()
            names = sorted(build.loose) + sorted(n for files in build.data.values() for n in files)
            for name in names + ["manifest.xml"]:
                status, stream = fetch(build, stream_target(build, name))
                self.assertEqual(200, status, name)
                self.assertEqual(build.contents(name), decode(stream), name)
                plain = build_fixture.asset_server.manifest_path(name)[1]
                expected = hashlib.md5(plain.encode() + build.contents(name)).digest()
                self.assertEqual(expected, hash_of(build, name), name)
            self.assertEqual(zor, build.loose["@zor.exe"])
            self.assertNotEqual(build.loose["@zorui_win.dll"], build.loose["@zorui_lite.dll"])
            system = decode(fetch(build, "assetserver/%s/system/system-hashes.cache.lzma" % build.build)[1])
            assets = decode(fetch(build, "assetserver/%s/assets/assets-hashes.cache.lzma" % build.build)[1])
            self.assertEqual({hash_of(build, n) for n in build.loose}, {system[i:i + 16] for i in range(0, len(system), 16)})
            listed = {assets[i:i + 16] for i in range(0, len(assets), 16)}
            self.assertEqual({hash_of(build, n) for n in names if n not in build.loose} | {hash_of(build, "manifest.xml")},
                             listed)
            groups = {}
            for group in ElementTree.fromstring(build.manifest).iter("group"):
                groups[group.get("name")] = (group.get("archive"), group.get("optional"),
                                            sorted(f.text for f in group.iter("file")))
            self.assertEqual(sorted(n for n in build.loose if n != "@zorgame.exe"), groups["system files"][2])
            self.assertEqual(["@zorgame.exe"], groups["Win32 Executable files"][2])
            self.assertEqual("true", groups["videopoker files"][1])
            status, size = fetch(build, "assetserver/script/getsize.php?v=1&build=%s&system=%s" % (build.build, build.build),
                                 body=b"@zorgame.exe\n")
            self.assertEqual(struct.pack("<i", build.game_download_size()), size)

    def test_newer_launcher_is_the_build_with_bytes_appended(self):
        with build_fixture.ServedBuild(newer_launcher=True) as build:
            self.assertTrue(build.loose["@zor.exe"].startswith(build.build_zor))
            self.assertGreater(len(build.loose["@zor.exe"]), len(build.build_zor))
            self.assertEqual(build.loose["@zor.exe"], decode(fetch(build, stream_target(build, "@zor.exe"))[1]))

    def test_faults_per_name(self):
        game = "@zorgame.exe"
        other = b"not the game"
        # (what the test does to the build, what a download then gets, what the hash script answers)
        cases = (
            ("404", lambda b: b.fail(game, 404), (404, None), "real"),
            ("500 once", lambda b: b.fail(game, 500, count=1), (500, None), "real"),
            ("cut", lambda b: b.cut(game, 1000), (200, 1000), "real"),
            ("wrong bytes, real digest", lambda b: b.wrong_bytes(game, other, matching_digest=False), (200, other), "real"),
            ("wrong bytes, their digest", lambda b: b.wrong_bytes(game, other, matching_digest=True), (200, other), other),
            ("throttle", lambda b: b.throttle(game, 400000), (200, "real"), "real"),
        )
        with build_fixture.ServedBuild() as build:
            for label, fault, (status, body), digest in cases:
                with self.subTest(label):
                    build.clear_faults()
                    build.server.clear_log()
                    fault(build)
                    self.check_fault(build, game, status, body, digest)

    def check_fault(self, build, game, status, body, digest):
        got_status, data = fetch(build, stream_target(build, game))
        self.assertEqual(status, got_status)
        if body == "real":
            self.assertEqual(build.loose[game], decode(data))
        elif isinstance(body, int):
            self.assertEqual(body, len(data))
        elif body is not None:
            self.assertEqual(body, decode(data))
        answer = hash_of(build, game)
        self.assertEqual(build.digest(game, build.loose[game] if digest == "real" else digest), answer)
        self.assertEqual([("system", "zorgame.exe", got_status)], build.lzma_requests())
        # Other names are left alone.
        self.assertEqual(200, fetch(build, stream_target(build, "@zor.exe"))[0])

    def test_stall_holds_the_answer(self):
        with build_fixture.ServedBuild() as build:
            build.stall("@zorgame.exe")
            with self.assertRaises(socket.timeout):
                fetch(build, stream_target(build, "@zorgame.exe"), timeout=1)

    def test_digest_changes_from_the_kth_request(self):
        with build_fixture.ServedBuild() as build:
            build.digest_changes("@zor.exe", 3, contents=b"later")
            answers = [hash_of(build, "@zor.exe") for _ in range(4)]
            real, later = build.digest("@zor.exe"), build.digest("@zor.exe", b"later")
            self.assertEqual([real, real, later, later], answers)
            self.assertEqual(build.digest("@zorgame.exe"), hash_of(build, "@zorgame.exe"))

    def test_size_override_and_base_without_assetserver(self):
        with build_fixture.ServedBuild(address="127.0.0.1") as build:
            build.size_override(-1)
            self.assertEqual(b"\xff" * 4, fetch(build, "assetserver/script/getsize.php?v=1", body=b"@zorgame.exe\n")[1])
            self.assertEqual(b"127.0.0.1/assetserver/build-1", fetch(build, "assetserver/script/getassetbase.php")[1])
            build.base_without_assetserver()
            base = fetch(build, "assetserver/script/getassetbase.php")[1]
            self.assertNotIn(b"assetserver", base)
            self.assertEqual(b"127.0.0.1/assetserver/build-1", fetch(build, "assetserver/script/getsystembase.php")[1])
            build.clear_faults()
            self.assertEqual(b"127.0.0.1/assetserver/build-1", fetch(build, "assetserver/script/getassetbase.php")[1])


if __name__ == "__main__":
    unittest.main(verbosity=2)
