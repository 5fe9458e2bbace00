"""The asset-server client against the asset-server fixture: the wire form of every request,
the bases and server id, the digest, size and Mac-wrapper answers with every oversized or
short form, downloads with server faults, ranged requests, the "-debug" lines, the digest
check with a swapping server, and three downloads at once."""

import hashlib
import os
import struct
import time
import unittest

from asset_driver import AssetToolTest, asset_server, lzma_streams as ls, read_log

Fault = asset_server.Fault
NAME = "textures/a b+c.dds"
ESCAPED = "textures/a%20b%2bc.dds"


class ServerTest(AssetToolTest):
    def setUp(self):
        super().setUp()
        self.server = asset_server.AssetServer(os.path.join(self.cwd, "root"))
        self.server.start()
        self.data = ls.sample(150000, 11)
        self.stream = ls.encode(self.data)
        self.server.put("assets", NAME, self.stream)
        self.other = ls.sample(20000, 12)
        self.server.put("assets", "other.bin", ls.encode(self.other))
        self.system = ls.sample(40000, 13)
        self.server.put("system", "zor.exe", ls.encode(self.system, unknown_size=True))

    def tearDown(self):
        self.server.stop()
        super().tearDown()

    def run_at_server(self, *args, **kwargs):
        return self.tool(*(list(args) + ["--port", self.server.port]), **kwargs)

    def digest(self, name, data):
        return hashlib.md5(name.encode() + data).hexdigest()

    def requests(self, path_part=""):
        return [r for r in self.server.requests if path_part in r["path"]]


class Bases(ServerTest):
    def test_bases_builds_and_server_id(self):
        result = self.run_at_server("init")
        self.assertEqual(result, {"initialised": True, "assetHost": "127.0.0.1",
                                  "assetBase": "assetserver/build-1", "systemBase": "assetserver/build-1",
                                  "assetBuild": "build-1", "systemBuild": "build-1", "serverId": "fixture-1"})

    def test_server_id_forms(self):
        # The value and its terminator as UTF-16 must stay below 256 bytes.
        for value, expected in ((None, ""), ("7", "7"), ("x" * 126, "x" * 126), ("x" * 127, ""), ("x" * 300, "")):
            self.server.server_id = value
            self.assertEqual(self.run_at_server("init")["serverId"], expected, value and len(value))

    def test_base_answer_forms(self):
        cases = [
            # asset base answer, system base answer, expected (host, asset base, system base, initialised)
            (b"127.0.0.1/assetserver/build-77", b"127.0.0.1/assetserver/sys-5",
             ("127.0.0.1", "assetserver/build-77", "assetserver/sys-5", True)),
            (b"127.0.0.1/assetserver/build-77", b"copyme", ("127.0.0.1", "assetserver/build-77", "assetserver/build-77", True)),
            (b"127.0.0.1/assetserver/build-77", b"elsewhere/assetserver/sys-5", ("127.0.0.1", "assetserver/build-77", "", True)),
            (b"127.0.0.1", b"x", ("127.0.0.1", "", "", True)),
            (b"127.0.0.1/assetserver/build-77", b"", ("127.0.0.1", "assetserver/build-77", "", False)),
            (b"127.0.0.1/" + b"b" * 5000, b"127.0.0.1/s", ("127.0.0.1", "", "s", True)),
        ]
        for asset, system, expected in cases:
            self.server.asset_base_answer = asset
            self.server.system_base_answer = system
            result = self.run_at_server("init")
            self.assertEqual((result["assetHost"], result["assetBase"], result["systemBase"], result["initialised"]),
                             expected, (asset[:40], system))

    def test_empty_system_base_asks_again(self):
        self.server.system_base_answer = b""
        self.server.clear_log()
        self.run_at_server("hash", NAME)
        # Every call of Initialise asks both scripts again while none succeeded.
        self.assertGreaterEqual(len(self.requests("getsystembase.php")), 2)
        self.assertGreaterEqual(len(self.requests("getassetbase.php")), 2)


class Wire(ServerTest):
    def test_each_request_as_sent(self):
        list_text = b"textures/a b+c.dds\n@zor.exe\n"
        self.write("list.txt", list_text)
        self.run_at_server("hash", NAME)
        self.run_at_server("hash", "@zor.exe", "--system")
        self.run_at_server("size", "list.txt")
        self.run_at_server("cider")
        self.run_at_server("download", NAME, "out.bin")
        self.run_at_server("range", NAME, 100)
        script_host = "127.0.0.1:%d" % self.server.port
        rows = [
            ("assetserver/script/getassetbase.php", "", "GET", True),
            ("assetserver/script/getsystembase.php", "", "GET", True),
            ("assetserver/script/hash.php", "f=assets/%s&v=1&build=build-1" % ESCAPED, "GET", True),
            ("assetserver/script/hash.php", "f=system/zor.exe&v=1&build=build-1", "GET", True),
            ("assetserver/script/getsize.php", "v=1&build=build-1&system=build-1", "POST", True),
            ("assetserver/script/getcider.php", "", "GET", False),
            ("assetserver/build-1/assets/%s.lzma" % ESCAPED, "", "GET", False),
        ]
        for path, query, method, script in rows:
            matching = [r for r in self.server.requests if r["path"] == path and r["query"] == query]
            self.assertTrue(matching, path + "?" + query)
            for r in matching:
                headers = {k.lower(): v for k, v in r["headers"].items()}
                self.assertEqual(r["method"], method, path)
                self.assertEqual(headers.get("host"), script_host, path)
                self.assertEqual(headers.get("user-agent"), "ZURIR", path)
                self.assertEqual(headers.get("accept"), "*/*", path)
                refresh = headers.get("cache-control") == "no-cache" or headers.get("pragma") == "no-cache"
                self.assertEqual(refresh, script, path)
                self.assertTrue(r["target"].startswith("/"), r["target"])
        size_posts = self.requests("getsize.php")
        self.assertEqual(size_posts[0]["body"], list_text.decode())
        downloads = self.requests(".lzma")
        self.assertEqual([("range" in {k.lower() for k in r["headers"]}) for r in downloads], [False, True])
        ranged = [r for r in downloads if "Range" in r["headers"] or "range" in r["headers"]][0]
        self.assertEqual({k.lower(): v for k, v in ranged["headers"].items()}["range"], "bytes=100-")

    def test_script_host_localhost_reaches_the_fixture(self):
        result = self.tool("init", "--port", self.server.port, "--script-host", "localhost")
        self.assertTrue(result["initialised"])
        self.assertEqual({k.lower(): v for k, v in self.requests("getassetbase")[0]["headers"].items()}["host"],
                         "localhost:%d" % self.server.port)

    def test_debug_lines_show_the_path_as_requested(self):
        self.run_at_server("download", NAME, "out.bin", "--log", "zor_log.log", "--debug")
        lines = read_log(self.cwd)
        path = "assetserver/build-1/assets/%s.lzma" % ESCAPED
        self.assertIn('OpenRequest("%s")' % path, lines)
        self.assertIn("OpenRequest - succeeded, content length %d" % len(self.stream), lines)
        self.assertIn(":Request was '%s'" % path, lines)
        self.assertIn("asseturl set to 127.0.0.1-assetserver/build-1", lines)
        self.assertIn("systemturl set to 127.0.0.1-assetserver/build-1", lines)

    def test_without_debug_no_trace_lines(self):
        self.run_at_server("download", NAME, "out.bin", "--log", "zor_log.log")
        self.assertFalse([l for l in read_log(self.cwd) if l.startswith("OpenRequest")])

    def test_last_status_is_the_last_refused_one(self):
        for status, expected in ((None, 200), (404, 404), (500, 500)):
            with self.subTest(status=status):
                self.server.clear_faults()
                if status is not None:
                    self.server.add_fault(Fault("*.lzma", status=status))
                result = self.run_at_server("download", NAME, "out.bin")
                self.assertEqual((result["result"], result["lastStatus"]), ("ok" if status is None else "error", expected))

    def test_status_lines_of_refused_answers(self):
        self.server.add_fault(Fault("*.lzma", status=404))
        self.run_at_server("download", NAME, "out.bin", "--log", "zor_log.log")
        lines = read_log(self.cwd)
        self.assertIn("OpenRequest - HttpQueryInfo STATUS_CODE not OK (statusCode = 404)", lines)


class Answers(ServerTest):
    def hash_with(self, body=None, **fault):
        self.server.clear_faults()
        if body is not None:
            fault["body"] = body
        self.server.add_fault(Fault("assetserver/script/hash.php*", **fault))
        return self.run_at_server("hash", NAME)

    def test_digest_answers(self):
        good = bytes(range(1, 17))
        cases = [
            (dict(body=good), (True, True, good.hex())),
            (dict(body=bytes(16)), (False, True, "0" * 32)),
            (dict(body=good[:15]), (False, False, "0" * 32)),
            (dict(body=good + b"x"), (False, False, "0" * 32)),
            (dict(body=b"y" * 5000), (False, False, "0" * 32)),
            (dict(body=good, length="absent"), (True, True, good.hex())),
            (dict(body=good[:15], length="absent"), (False, False, "0" * 32)),
            (dict(body=good, length=2 ** 31), (False, False, "0" * 32)),
            (dict(body=good, length=2 ** 32 + 1), (False, False, "0" * 32)),
            (dict(body=good, length=2 ** 32 + 16), (False, False, "0" * 32)),
            (dict(body=good[:10], length=16), (False, False, "0" * 32)),
            (dict(status=404), (False, False, "0" * 32)),
            (dict(status=500), (False, False, "0" * 32)),
        ]
        for fault, expected in cases:
            result = self.hash_with(**fault)
            self.assertEqual((result["upToDate"], result["answered"], result["hash"]), expected, fault)

    def test_server_digest_matches_the_stream(self):
        self.assertEqual(self.run_at_server("hash", NAME)["hash"], self.digest(NAME, self.data))
        self.assertEqual(self.run_at_server("hash", "@zor.exe", "--system")["hash"], self.digest("zor.exe", self.system))
        unknown = self.run_at_server("hash", "missing.dds")
        self.assertEqual((unknown["upToDate"], unknown["answered"]), (False, True))

    def test_size_answers(self):
        self.write("list.txt", b"textures/a b+c.dds\n@zor.exe\nmissing\n")
        sizes = os.path.getsize(self.server.stream_path("build-1", "assets", NAME)) + \
            os.path.getsize(self.server.stream_path("build-1", "system", "zor.exe"))
        self.assertEqual(self.run_at_server("size", "list.txt")["size"], sizes)
        cases = [
            (dict(body=struct.pack("<i", 123456)), 123456),
            (dict(body=b"\xff\xff\xff\xff"), -1),
            (dict(body=b"abc"), 1),
            (dict(body=b"abcde"), 1),
            (dict(body=b"z" * 5000), 1),
            (dict(body=b"\x01\x00\x00\x00", length=2 ** 31), 1),
            (dict(body=b"\x01\x00\x00\x00", length=2 ** 32 + 4), 1),
            (dict(body=b"\x07\x00\x00\x00", length="absent"), 7),
            (dict(body=b"\x07\x00", length=4), 7),
            (dict(body=b"", length=4), 0),
            (dict(status=500), 0),
        ]
        for fault, expected in cases:
            self.server.clear_faults()
            self.server.add_fault(Fault("assetserver/script/getsize.php*", **fault))
            self.assertEqual(self.run_at_server("size", "list.txt")["size"], expected, fault)

    def test_empty_list_is_still_a_post(self):
        self.write("empty.txt", b"")
        self.assertEqual(self.run_at_server("size", "empty.txt")["size"], 0)
        post = self.requests("getsize.php")[-1]
        self.assertEqual((post["method"], post["body"]), ("POST", ""))

    def test_cider_answers(self):
        cases = [(b"zorcider.exe", "zorcider.exe"), (b"abc\0def", "abc"), (b"", ""), (b"q" * 5000, "")]
        for body, expected in cases:
            self.server.cider_answer = body
            self.assertEqual(self.run_at_server("cider")["cider"], expected, body[:20])


class Downloads(ServerTest):
    def download(self, name=NAME, *extra):
        return self.run_at_server("download", name, "out.bin", *extra)

    def test_good_downloads_and_their_progress(self):
        result = self.download()
        self.assertEqual(result["result"], "ok")
        self.assertEqual(self.read("out.bin"), self.data)
        self.assertEqual(result["hash"], self.digest(NAME, self.data))
        progress = result["progress"]
        self.assertEqual((progress["ends"], progress["downloaded"], progress["processed"]),
                         (1, len(self.stream), len(self.stream)))
        self.assertEqual(progress["downloadedCalls"], progress["processedCalls"])
        system = self.download("@zor.exe", "--system")
        self.assertEqual(system["hash"], self.digest("zor.exe", self.system))

    def test_server_faults_fail_the_download(self):
        cases = [
            dict(status=404), dict(status=500), dict(cut=5000), dict(cut=12), dict(length="larger"),
            dict(length="smaller"), dict(length="absent"), dict(length=2 ** 31), dict(length=2 ** 32 + 1),
            dict(length=12), dict(body=b"x" * 12),
        ]
        for fault in cases:
            self.server.clear_faults()
            self.server.add_fault(Fault("*.lzma", **fault))
            result = self.download()
            self.assertEqual((result["result"], result["hash"]), ("error", "0" * 32), fault)
            self.assertEqual(result["progress"]["ends"], 0, fault)

    def test_damaged_streams_from_the_server(self):
        data = ls.sample(140000, 14)
        unknown = ls.encode(data, unknown_size=True)
        cases = [
            ("good unknown size", unknown, True),
            ("good from Python", ls.python_stream(data), True),
            ("known size with marker", ls.encode(data, marker=True), False),
            ("unknown cut before the marker", ls.cut(unknown, len(unknown) - 2), False),
            ("unknown with bytes appended", ls.appended(unknown), False),
            ("size off by one", ls.with_size(ls.encode(data), len(data) - 1), False),
            ("bad properties", ls.with_properties(ls.encode(data), 225), False),
        ]
        for label, stream, good in cases:
            self.server.put("assets", "damaged.bin", stream)
            result = self.download("damaged.bin")
            self.assertEqual(result["result"], "ok" if good else "error", label)
            self.assertEqual(result["hash"], self.digest("damaged.bin", data) if good else "0" * 32, label)
            self.assertEqual(result["progress"]["ends"], 1 if good else 0, label)
            if good:
                self.assertEqual(self.read("out.bin"), data, label)

    def test_slow_and_stalling_servers_still_complete(self):
        for fault in (dict(stall=("after_headers", 2)), dict(stall=(40000, 2)), dict(stall=("before_headers", 1)),
                      dict(throttle=400000)):
            self.server.clear_faults()
            self.server.add_fault(Fault("*.lzma", **fault))
            result = self.download()
            self.assertEqual(result["result"], "ok", fault)
            self.assertEqual(self.read("out.bin"), self.data, fault)

    def test_stall_past_the_time_out_fails(self):
        self.server.add_fault(Fault("*.lzma", stall=(20000, None)))
        started = time.time()
        result = self.download()
        self.assertEqual(result["result"], "error")
        self.assertLess(time.time() - started, 110)

    def test_failed_download_leaves_an_archive_member_as_it_was(self):
        self.write("keep.bin", b"old contents")
        self.tool("store", "a.arc")
        archive = os.path.join(self.cwd, "a.arc")
        from archive_oracle import Archive
        # Decode an earlier good download into the member, then fail requests and headers.
        first = self.run_at_server("download", NAME, "unused", "--archive", "a.arc", "--member", "m/x.dds")
        self.assertEqual(first["result"], "ok")
        for fault in (dict(status=404), dict(body=b"\xe1" + b"\0" * 20)):
            self.server.clear_faults()
            self.server.add_fault(Fault("*.lzma", **fault))
            result = self.run_at_server("download", NAME, "unused", "--archive", "a.arc", "--member", "m/x.dds")
            self.assertEqual(result["result"], "error", fault)
            with open(archive, "rb") as f:
                members = dict(Archive(f.read(), strict=False).members())
            self.assertEqual(members.get("m/x.dds"), self.data, fault)

    def test_swapped_bytes_are_not_the_expected_digest(self):
        self.server.add_fault(Fault("*a%20b*.lzma", swap="assetserver/build-1/assets/other.bin.lzma"))
        result = self.download()
        self.assertEqual(result["result"], "ok")
        wrong = result["hash"]
        self.assertEqual(wrong, self.digest(NAME, self.other))
        right = self.digest(NAME, self.data)
        cases = [
            (NAME, wrong, [], False),
            (NAME, right, [], True),
            (NAME, wrong, [wrong], True),
            ("missing.dds", wrong, [], True),
            # A data file the server gives no digest for is taken whatever the known set holds.
            ("missing.dds", wrong, [right], True),
            ("missing.dds", wrong, [right, wrong], True),
            # A program or library the launcher runs or loads needs a digest from the server.
            ("missing.exe", wrong, [], False),
            ("missing.exe", wrong, [right], False),
            ("missing.exe.", wrong, [], False),
            ("missing.DLL", wrong, [], False),
            ("lib/missing.dll", wrong, [], False),
            ("missing.exe", wrong, [wrong], True),
            ("missing.exe.txt", wrong, [], True),
        ]
        for name, digest, known, expected in cases:
            args = ["expected", name, digest]
            if known:
                args += ["--known", ",".join(known)]
            self.assertEqual(self.run_at_server(*args)["expected"], expected, (name, digest[:6], len(known)))

    def test_three_downloads_at_once(self):
        names = [NAME, "other.bin", NAME]
        os.makedirs(os.path.join(self.cwd, "par"))
        result = self.run_at_server("parallel", "par", *names)
        expected = {NAME: self.data, "other.bin": self.other}
        for i, (name, download) in enumerate(zip(names, result["downloads"])):
            self.assertEqual(download["result"], "ok", name)
            self.assertEqual(download["hash"], self.digest(name, expected[name]), name)
            self.assertEqual(self.read("par/%d.out" % i), expected[name], name)
        self.assertEqual(result["progress"]["ends"], 3)


class Ranges(ServerTest):
    def test_range_table(self):
        whole = len(self.stream)
        cases = [
            # server range mode, asked start, expected (open, size, body start, md5 of what was read)
            ("honour", 0, (True, whole, 0, hashlib.md5(self.stream).hexdigest())),
            ("honour", 100, (True, whole - 100, 100, hashlib.md5(self.stream[100:]).hexdigest())),
            ("ignore", 100, (True, whole, 0, hashlib.md5(self.stream).hexdigest())),
            ("offset:50", 100, (False, 0, 0, hashlib.md5(b"").hexdigest())),
            ("offset:0", 100, (False, 0, 0, hashlib.md5(b"").hexdigest())),
            ("416", 100, (False, 0, 0, hashlib.md5(b"").hexdigest())),
            ("honour", whole + 5, (False, 0, 0, hashlib.md5(b"").hexdigest())),
        ]
        for mode, start, expected in cases:
            self.server.clear_faults()
            self.server.add_fault(Fault("*.lzma", range=mode))
            result = self.run_at_server("range", NAME, start)
            self.assertEqual((result["open"], result["size"], result["bodyStart"], result["md5"]), expected,
                             (mode, start))

    def test_oversized_lengths_of_a_ranged_answer(self):
        for length in (2 ** 31, 2 ** 32 + 1, "absent"):
            self.server.clear_faults()
            self.server.add_fault(Fault("*.lzma", length=length))
            self.assertFalse(self.run_at_server("range", NAME, 100)["open"], length)


if __name__ == "__main__":
    unittest.main()
