"""Runs the decision and hash-list cases of assets_decision_tests.exe beside the asset-server
fixture, one server set-up per case. The fixture notes each request in a file as it arrives, so
the program can tell whether a decision asked the server. Digests here come from hashlib over
name + contents, written apart from the C++."""

import hashlib
import lzma
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "launcher"))
import zor_rig  # noqa: E402

sys.path.insert(0, os.path.join(zor_rig.source_dir(), "tools", "asset_server"))
import asset_server  # noqa: E402

ASSETS = {
    "good.dds": b"good member bytes",
    "other.dds": b"server side bytes",
    "stray.dds": b"stray bytes",
    "sub/deep.dds": b"deep bytes",
    "extra.cache": b"extra cache bytes",
    "short15.dds": b"x",
    "long17.dds": b"x",
    "missing404.dds": b"x",
    "broken500.dds": b"x",
}
SYSTEM = {
    "tool.exe": b"tool bytes",
    "lib/helper.dll": b"helper bytes",
    "second.exe": b"second bytes",
}
FAULTS = (
    asset_server.Fault("*f=assets/short15.dds*", body=b"s" * 15),
    asset_server.Fault("*f=assets/long17.dds*", body=b"l" * 17),
    asset_server.Fault("*f=assets/missing404.dds*", status=404),
    asset_server.Fault("*f=assets/broken500.dds*", status=500),
)


def digest(name, contents):
    return hashlib.md5(name.encode() + contents).digest()


SYSTEM_LIST = digest("tool.exe", SYSTEM["tool.exe"])
ASSET_LIST = digest("good.dds", ASSETS["good.dds"]) + bytes(16) + digest("sub/deep.dds", ASSETS["sub/deep.dds"])
ASSET_LIST_33 = digest("good.dds", ASSETS["good.dds"]) + digest("sub/deep.dds", ASSETS["sub/deep.dds"]) + b"\x07"
OVERSIZED = b"\x01" * 16 * (1048576 + 1)

# case: (gtest filter, server's system list or None, server's asset list, local system list,
# local asset list)
CASES = {
    "decisions": ("DecisionTest.*", SYSTEM_LIST, ASSET_LIST, SYSTEM_LIST, ASSET_LIST),
    "both_current": ("HashListTest.BothCurrent", SYSTEM_LIST, ASSET_LIST_33, SYSTEM_LIST, ASSET_LIST_33),
    "system_differs": ("HashListTest.SystemListDiffersFromTheServers", SYSTEM_LIST + SYSTEM_LIST[:1],
                       ASSET_LIST, SYSTEM_LIST, ASSET_LIST),
    "asset_differs": ("HashListTest.AssetListDiffersFromTheServers", SYSTEM_LIST, ASSET_LIST_33,
                      SYSTEM_LIST, ASSET_LIST),
    "no_system_list": ("HashListTest.ServerHasNoSystemList", None, ASSET_LIST, SYSTEM_LIST, ASSET_LIST),
    "oversized": ("HashListTest.OversizedAssetList", SYSTEM_LIST, OVERSIZED, SYSTEM_LIST, OVERSIZED),
    "unreadable": ("HashListTest.UnreadableSystemList", SYSTEM_LIST, ASSET_LIST, SYSTEM_LIST, ASSET_LIST),
}


def pack(data):
    return lzma.compress(data, format=lzma.FORMAT_ALONE)


class RequestNotes:
    """Notes each request's target in a file before the fixture answers it."""

    def __init__(self, server, path):
        self.path = path
        self.take_fault = server.take_fault
        open(path, "w").close()
        server.take_fault = self.note

    def note(self, target):
        with open(self.path, "a") as notes:
            notes.write(target + "\n")
        return self.take_fault(target)


class Decisions(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.prefix = zor_rig.WinePrefix()
        cls.program = zor_rig.built("tests", "assets", "assets_decision_tests.exe")

    @classmethod
    def tearDownClass(cls):
        cls.prefix.close()

    def run_case(self, name):
        test_filter, server_system, server_assets, local_system, local_assets = CASES[name]
        root = tempfile.mkdtemp(prefix="zor-assets-fixture-")
        try:
            files = os.path.join(root, "files")
            os.mkdir(files)
            with open(os.path.join(files, "system-hashes.cache"), "wb") as f:
                f.write(local_system)
            with open(os.path.join(files, "assets-hashes.cache"), "wb") as f:
                f.write(local_assets)
            server = asset_server.AssetServer(os.path.join(root, "server"), ipv6=False)
            for asset, contents in ASSETS.items():
                server.put("assets", asset, pack(contents))
            for asset, contents in SYSTEM.items():
                server.put("system", asset, pack(contents))
            if server_system is not None:
                server.put("system", "system-hashes.cache", pack(server_system))
            server.put("assets", "assets-hashes.cache", pack(server_assets))
            for fault in FAULTS:
                server.add_fault(fault)
            notes = RequestNotes(server, os.path.join(root, "requests.txt"))
            with server:
                env = {"ZOR_ASSET_PORT": str(server.port),
                       "ZOR_ASSET_REQUESTS": zor_rig.windows_path(notes.path),
                       "ZOR_ASSET_FILES": zor_rig.windows_path(files)}
                # Output through a file: Wine's helper processes may inherit and hold a pipe.
                with tempfile.TemporaryFile() as output:
                    code = subprocess.run([zor_rig.wine_run(), zor_rig.windows_path(self.program),
                                           "--gtest_filter=" + test_filter],
                                          env=dict(self.prefix.env, **env), stdout=output,
                                          stderr=subprocess.STDOUT, timeout=600).returncode
                    output.seek(0)
                    out = output.read()
            self.assertEqual(code, 0, out.decode("utf-8", "replace")[-6000:])
            self.assertIn(b"[  PASSED  ]", out)
            self.assertNotIn(b"[  PASSED  ] 0 tests", out)
        finally:
            shutil.rmtree(root, ignore_errors=True)

    def test_decisions(self):
        self.run_case("decisions")

    def test_hash_lists(self):
        for name in CASES:
            if name != "decisions":
                with self.subTest(case=name):
                    self.run_case(name)


if __name__ == "__main__":
    unittest.main()
