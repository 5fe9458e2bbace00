"""Self-test of the asset-server fixture with Python's own HTTP client: the scripts' answers,
PHP-style query decoding, ranges, faults, proxy-form targets, keep-alive and both loopback
addresses."""

import hashlib
import http.client
import lzma
import os
import socket
import struct
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from asset_server import AssetServer, Fault, php_query  # noqa: E402

DATA = b"fixture bytes " * 3000


class FixtureTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="asset_server_")
        self.server = AssetServer(self.root).start()
        self.stream = lzma.compress(DATA, format=lzma.FORMAT_ALONE)
        self.server.put("assets", "a b+c.dds", self.stream)
        self.server.put("system", "zor.exe", self.stream)

    def tearDown(self):
        self.server.stop()

    def get(self, target, method="GET", body=None, headers=None, host="127.0.0.1"):
        connection = http.client.HTTPConnection(host, self.server.port, timeout=10)
        connection.request(method, target, body=body, headers=headers or {})
        response = connection.getresponse()
        data = response.read()
        connection.close()
        return response.status, dict(response.getheaders()), data

    def test_php_query_decoding(self):
        self.assertEqual(php_query("f=assets/a%20b%2bc+d&v=1&v=2&x"), {"f": "assets/a b+c d", "v": "2", "x": ""})

    def test_scripts(self):
        status, headers, body = self.get("/assetserver/script/getassetbase.php")
        self.assertEqual((status, body, headers["_ID_"]), (200, b"127.0.0.1/assetserver/build-1", "fixture-1"))
        _, _, body = self.get("/assetserver/script/hash.php?f=assets/a%20b%2bc.dds&v=1&build=build-1")
        self.assertEqual(body, hashlib.md5(b"a b+c.dds" + DATA).digest())
        _, _, body = self.get("/assetserver/script/hash.php?f=assets/none&v=1&build=build-1")
        self.assertEqual(body, bytes(16))
        _, _, body = self.get("/assetserver/script/getsize.php?v=1&build=build-1&system=build-1", "POST",
                              b"A B+C.dds\n@zor.exe\nmissing\n")
        self.assertEqual(struct.unpack("<i", body)[0], 2 * len(self.stream))

    def test_digest_follows_a_replaced_file(self):
        target = "/assetserver/script/hash.php?f=assets/a%20b%2bc.dds&v=1&build=build-1"
        self.assertEqual(self.get(target)[2], hashlib.md5(b"a b+c.dds" + DATA).digest())
        newer = DATA[::-1]
        path = self.server.put("assets", "a b+c.dds", lzma.compress(newer, format=lzma.FORMAT_ALONE))
        self.assertEqual(self.get(target)[2], hashlib.md5(b"a b+c.dds" + newer).digest())
        # Written behind the fixture's back.
        with open(path, "wb") as f:
            f.write(lzma.compress(newer.upper(), format=lzma.FORMAT_ALONE))
        self.assertEqual(self.get(target)[2], hashlib.md5(b"a b+c.dds" + newer.upper()).digest())

    def test_targets_with_and_without_slash_and_in_proxy_form(self):
        for target in ("/assetserver/build-1/assets/a%20b%2bc.dds.lzma",
                       "assetserver/build-1/assets/a%20b%2bc.dds.lzma",
                       "http://127.0.0.1:1/assetserver/build-1/assets/a%20b%2bc.dds.lzma"):
            status, _, body = self.get(target)
            self.assertEqual((status, body), (200, self.stream), target)

    def test_ranges(self):
        target = "/assetserver/build-1/assets/a%20b%2bc.dds.lzma"
        status, headers, body = self.get(target, headers={"Range": "bytes=10-"})
        self.assertEqual((status, headers["Content-Range"], body),
                         (206, "bytes 10-%d/%d" % (len(self.stream) - 1, len(self.stream)), self.stream[10:]))
        for mode, expected in (("ignore", (200, self.stream)), ("416", (416, b"")),
                               ("offset:3", (206, self.stream[3:]))):
            self.server.clear_faults()
            self.server.add_fault(Fault("*.lzma", range=mode))
            status, _, body = self.get(target, headers={"Range": "bytes=10-"})
            self.assertEqual((status, body), expected, mode)

    def test_faults(self):
        target = "/assetserver/build-1/assets/a%20b%2bc.dds.lzma"
        self.server.add_fault(Fault("*.lzma", count=2, status=500))
        self.assertEqual(self.get(target)[0], 500)
        self.assertEqual(self.get(target)[0], 500)
        self.assertEqual(self.get(target)[0], 200)
        self.server.add_fault(Fault("*.lzma", count=1, cut=100, length="absent"))
        status, headers, body = self.get(target)
        self.assertEqual((status, "Content-Length" in headers, body), (200, False, self.stream[:100]))
        self.server.add_fault(Fault("*.lzma", count=1, swap="assetserver/build-1/system/zor.exe.lzma"))
        self.assertEqual(self.get(target)[2], self.stream)
        self.server.add_fault(Fault("*hash.php*", count=1, body=b"x" * 15))
        self.assertEqual(self.get("/assetserver/script/hash.php?f=assets/a")[2], b"x" * 15)

    def test_keep_alive_and_ipv6(self):
        connection = http.client.HTTPConnection("127.0.0.1", self.server.port, timeout=10)
        for _ in range(3):
            connection.request("GET", "/assetserver/script/getcider.php")
            self.assertEqual(connection.getresponse().read(), b"zorcider.exe")
        connection.close()
        if socket.has_ipv6:
            self.assertEqual(self.get("/assetserver/script/getcider.php", host="::1")[2], b"zorcider.exe")
        log = self.server.requests
        self.assertEqual(len({entry["family"] for entry in log}), 2 if socket.has_ipv6 else 1)
        self.assertEqual(log[0]["status"], 200)
        self.assertEqual(log[0]["bytes"], len(b"zorcider.exe"))


if __name__ == "__main__":
    unittest.main()
