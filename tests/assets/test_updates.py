"""Updating through the asset tool against the asset-server fixture: single-file downloads,
loose and member, under server faults and failed moves; resumable downloads with their partial
and info files; delta lists and delta archives; obsolete members; compaction; version records.
Expected digests come from hashlib over name + bytes, archives are read by the archive oracle,
the hash store by a Python reader, and the fixture's request log shows what was asked."""

import glob
import hashlib
import json
import os
import random
import struct
import subprocess
import unittest

from asset_driver import TOOL, AssetToolTest, archive_oracle, asset_server, lzma_streams as ls, read_log
import tool_driver

Fault = asset_server.Fault
BUILD = os.environ.get("ZOR_BUILD", "")
ARCHIVE_TOOL = os.path.join(BUILD, "tools", "archive_tool", "archive_tool.exe")
LOOSE = "tool.dll"
MEMBER = "tex/a.dds"


def digest(name, data):
    return hashlib.md5(name.encode("latin-1") + data).hexdigest()


def read_store(data):
    """{name: digest hex} of a "store.hash" member."""
    records = {}
    pos = 0
    while pos + 2 <= len(data):
        (length,) = struct.unpack_from("<H", data, pos)
        pos += 2
        if length == 0xFFFF:
            break
        name = data[pos:pos + length].split(b"\0")[0].decode("latin-1")
        records[name] = data[pos + length:pos + length + 16].hex()
        pos += length + 16
    return records


def read_journal(data):
    """The names a store's journal holds (u16 length, name, per record; a cut record ends it)."""
    names = set()
    pos = 0
    while data is not None and pos + 2 <= len(data):
        (length,) = struct.unpack_from("<H", data, pos)
        if pos + 2 + length > len(data):
            break
        names.add(data[pos + 2:pos + 2 + length].decode("latin-1"))
        pos += 2 + length
    return names


def version_record(text):
    return struct.pack("<i", len(text)) + text


def delta_list(names, count=None):
    out = struct.pack("<i", len(names) if count is None else count)
    for name in names:
        out += struct.pack("<i", len(name)) + name
    return out


class UpdateTest(AssetToolTest):
    build = "build-1"

    def setUp(self):
        super().setUp()
        self.server = asset_server.AssetServer(os.path.join(self.cwd, "root"), build=self.build, ipv6=False)
        self.server.start()
        os.makedirs(os.path.join(self.cwd, "cache"), exist_ok=True)

    def tearDown(self):
        self.server.stop()
        super().tearDown()

    def run_tool(self, *args, **kwargs):
        return self.tool(*(list(args) + ["--port", self.server.port, "--log", "zor_log.log"]), **kwargs)

    def put(self, kind, name, data):
        self.server.put(kind, name, ls.encode(data))

    def archive(self, name="common", allow_unused=False):
        """The archive's members after the oracle found no problem and every record of its hash
        store was found to describe its member's bytes. allow_unused: bytes no block or extent
        claims are no problem (a crash may leave them)."""
        with open(os.path.join(self.cwd, "cache", name + ".arc"), "rb") as f:
            parsed, problems = archive_oracle.check(f.read(), allow_unused=allow_unused)
        self.assertEqual(problems, [])
        members = dict(parsed.members())
        self.assert_records_describe(members, name)
        return members

    def assert_records_describe(self, members, archive, label=""):
        """Every record of the store that its journal does not name describes its member."""
        journal = read_journal(self.read("cache/%s.journal" % archive))
        for member, recorded in read_store(members.get("store.hash", b"")).items():
            if member in journal:
                continue
            self.assertIn(member, sorted(members), "%s %s: record of an absent member" % (label, archive))
            self.assertEqual(recorded, digest(member, members[member]), "%s %s: record of %s" % (label, archive, member))

    def stored(self, name="common"):
        return read_store(self.archive(name).get("store.hash", b""))

    def temporaries(self):
        return glob.glob(os.path.join(self.cwd, "cache", "*.tmp"))

    def downloads(self, part):
        return [r for r in self.server.requests if part in r["path"] and r["path"].endswith(".lzma")]

    def archive_tool(self, archive, *args):
        p = subprocess.run([tool_driver.WINE_RUN, ARCHIVE_TOOL, archive] + list(args), cwd=self.cwd,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120, env=tool_driver.wine_env())
        self.assertEqual(p.returncode, 0, p.stderr.decode("utf-8", "replace"))
        return p.stdout

    def make_archive(self, path, members):
        """An archive file at path (relative to the folder) holding these members."""
        script = []
        for index, (name, data) in enumerate(sorted(members.items())):
            host = "member%d.bin" % index
            self.write(host, data)
            script.append("store %s %s" % (name, host))
        self.write("script.txt", ("\n".join(script) + "\n").encode())
        self.archive_tool(path.replace("/", "\\"), "script", "script.txt")


class SingleFiles(UpdateTest):
    OLD = b"old version " * 300
    NEW = ls.sample(70000, 5)

    def install_old(self):
        self.put("system", LOOSE, self.OLD)
        self.put("assets", MEMBER, self.OLD)
        self.assertTrue(self.run_tool("download-system", "@" + LOOSE)["result"])
        self.assertTrue(self.run_tool("download-archive", "common", MEMBER, "--open", "common")["result"])
        self.put("system", LOOSE, self.NEW)
        self.put("assets", MEMBER, self.NEW)
        self.put("assets", "other.dds", b"other bytes " * 100)
        self.server.clear_faults()

    def check(self, loose_ok, member_ok):
        with open(os.path.join(self.cwd, LOOSE), "rb") as f:
            self.assertEqual(f.read(), self.NEW if loose_ok else self.OLD)
        members = self.archive()
        self.assertEqual(members[MEMBER], self.NEW if member_ok else self.OLD)
        self.assertEqual(self.stored()[MEMBER], digest(MEMBER, members[MEMBER]))
        self.assertEqual(self.temporaries(), [])

    def test_fault_table(self):
        cases = [
            # label, fault options, --fail-op, loose succeeds, member succeeds
            ("clean", None, None, True, True),
            ("404", {"status": 404}, None, False, False),
            ("500", {"status": 500}, None, False, False),
            ("reset after 3000 bytes", {"cut": 3000}, None, False, False),
            ("stall after 3000 bytes", {"stall": (3000, None)}, None, False, False),
            ("short body", {"length": "smaller"}, None, False, False),
            ("length 2^31", {"length": 2 ** 31}, None, False, False),
            ("length 2^32 + 1", {"length": 2 ** 32 + 1}, None, False, False),
            ("length 2^31 - 1, body ends", {"length": 2 ** 31 - 1}, None, False, False),
            ("bad stream", {"body": b"\x5d\0\0\x10\0" + b"\xff" * 8 + b"garbage" * 50}, None, False, False),
            ("swapped bytes", {"swap": "assetserver/build-1/assets/other.dds.lzma"}, None, False, False),
            ("3 failed moves", None, "move:3", True, True),
            ("20 failed moves", None, "move:20", False, True),
        ]
        for label, fault, fail_op, loose_ok, member_ok in cases:
            with self.subTest(case=label):
                self.tearDown()
                self.setUp()
                self.install_old()
                if fault:
                    self.server.add_fault(Fault("*.lzma", **fault))
                extra = ["--fail-op", fail_op] if fail_op else []
                loose = self.run_tool("download-system", "@" + LOOSE, *extra)
                member = self.run_tool("download-archive", "common", MEMBER, "--open", "common", *extra)
                self.assertEqual(loose["result"], loose_ok)
                self.assertEqual(member["result"], member_ok)
                self.assertFalse(member["archive_failed"])
                self.check(loose_ok, member_ok)

    def test_a_cancel_reaches_the_manager_that_downloads(self):
        # With --aside another, silent manager is the installed one: the downloads must stop
        # on the callback of the manager that runs them all the same.
        for extra in ([], ["--aside"]):
            with self.subTest(options=extra):
                self.tearDown()
                self.setUp()
                self.install_old()
                cancel = ["--cancel-after-bytes", "1000"] + extra
                loose = self.run_tool("download-system", "@" + LOOSE, *cancel)
                member = self.run_tool("download-archive", "common", MEMBER, "--open", "common", *cancel)
                self.assertEqual((loose["result"], member["result"]), (False, False))
                self.assertGreater(member["progress"]["refusals"], 0)
                self.check(False, False)

    def test_a_cancel_ends_the_wait_for_an_answer_that_never_comes(self):
        # The server takes the requests and never answers them; a cancelled run gives up at
        # once instead of waiting as long as the server does.
        self.install_old()
        self.server.add_fault(Fault("*.lzma", stall=("before_headers", None)))
        cancel = ["--cancel-after-bytes", "0"]
        loose = self.run_tool("download-system", "@" + LOOSE, *cancel, timeout=60)
        member = self.run_tool("download-archive", "common", MEMBER, "--open", "common", *cancel, timeout=60)
        self.assertEqual((loose["result"], member["result"]), (False, False))
        self.assertEqual(len(self.downloads(".lzma")), 2)
        self.check(False, False)

    def test_checks_switched_off_fetch_nothing_and_succeed(self):
        self.install_old()
        self.write("manifest.xml", ("<?xml version=\"1.0\"?>\n<manifest><group name='system files'><file>@%s</file>"
                                    "</group><group archive='common'><file>%s</file></group></manifest>\n"
                                    % (LOOSE, MEMBER)).encode())
        self.server.clear_log()
        cases = [
            # command, detail (None: not a plan)
            (["download-system", "@" + LOOSE], None),
            (["download-archive", "common", MEMBER, "--open", "common"], None),
            (["collect-assets", "manifest.xml", "--open", "common"], "0 -1"),
            (["update", "manifest.xml", "--open", "common"], "0"),
        ]
        for args, detail in cases:
            with self.subTest(command=args[0]):
                result = self.run_tool(*(args + ["--no-checks"]))
                self.assertTrue(result["result"])
                if detail is not None:
                    self.assertEqual(result["detail"], detail)
        self.assertEqual(self.downloads(""), [])
        self.assertEqual([r for r in self.server.requests if "hash.php" in r["path"]], [])
        self.check(False, False)

    def test_current_files_are_not_fetched_again(self):
        self.install_old()
        self.put("system", LOOSE, self.OLD)
        self.put("assets", MEMBER, self.OLD)
        self.server.clear_log()
        self.assertTrue(self.run_tool("download-system", "@" + LOOSE)["result"])
        self.assertTrue(self.run_tool("download-archive", "common", MEMBER, "--open", "common")["result"])
        self.assertEqual(self.downloads(""), [])

    def test_unsafe_loose_names_write_nothing_outside(self):
        outside = os.path.join(os.path.dirname(self.cwd), "x.dll")
        self.assertFalse(os.path.exists(outside))
        for name in ("@../x.dll", "@c:/x", "@a.exe:s", "@sub/../../x.dll"):
            with self.subTest(name=name):
                self.put("system", name[1:].replace(":", "_"), b"evil")
                self.assertFalse(self.run_tool("download-system", name)["result"])
        self.assertFalse(os.path.exists(outside))
        self.assertEqual(self.downloads(""), [])
        self.assertTrue(any("Refused unsafe name" in line for line in read_log(self.cwd)))

    def test_empty_versions_are_written(self):
        # (label, member in place before, its new version served)
        cases = [
            ("present member becomes empty", b"old list " * 400, b""),
            ("missing member, empty version", None, b""),
            ("empty member gets bytes", b"", b"new bytes " * 10),
        ]
        for label, old, new in cases:
            with self.subTest(case=label):
                self.tearDown()
                self.setUp()
                if old is not None:
                    self.put("assets", "assets-hashes.cache", old)
                    self.assertTrue(self.run_tool("download-archive", "common", "assets-hashes.cache",
                                                  "--open", "common")["result"])
                    self.assertEqual(self.archive()["assets-hashes.cache"], old)
                self.put("assets", "assets-hashes.cache", new)
                self.assertTrue(self.run_tool("download-archive", "common", "assets-hashes.cache", "--open", "common")["result"])
                self.assertEqual(self.archive().get("assets-hashes.cache"), new)
                self.server.clear_log()
                self.assertTrue(self.run_tool("download-archive", "common", "assets-hashes.cache", "--open", "common")["result"])
                self.assertEqual(self.downloads(""), [])

    def test_names_windows_opens_as_another_file_are_refused(self):
        # Each name would land on zor.exe or zorui_win.dll (or a device); the hash script knows
        # no digest for any of them.
        installed = {"zor.exe": b"the launcher " * 50, "zorui_win.dll": b"the library " * 50}
        for name, data in installed.items():
            self.write(name, data)
        self.server.add_fault(Fault("*hash.php*", body=bytes(16)))
        names = ["@zor.exe.", "@zor.exe ", "@zorui_win.dll.", "@zorui_win.dll. .", "@zor~1.exe",
                 "@zorui_~1.dll", "@nul.dll", "@con .exe", "@zor.exe::$DATA", "@zor?.exe", "@sub./x.dll"]
        for name in names:
            with self.subTest(name=name):
                self.put("system", name[1:], b"not the program " * 40)
                self.assertFalse(self.run_tool("normalise", name)["safe"])
                self.assertFalse(self.run_tool("download-system", name)["result"])
                if ":" not in name:
                    # As a member name "a::b" is the member "b" of prefix "a", which is harmless.
                    member = self.run_tool("download-archive", "common", name[1:], "--open", "common")
                    self.assertFalse(member["result"])
        for name, data in installed.items():
            self.assertEqual(self.read(name), data, name)
        self.assertEqual(self.downloads(""), [])
        refused = {line for line in read_log(self.cwd) if line.startswith("Refused unsafe name")}
        self.assertEqual(refused, {"Refused unsafe name '%s'" % n for n in names} |
                         {"Refused unsafe name '%s'" % n[1:] for n in names if ":" not in n})
        self.assertEqual(self.temporaries(), [])


class HugeMembers(UpdateTest):
    """Members are held whole while they are written: one of some hundreds of MB is stored in
    bounded memory, and one past the archive's limit fails like any failed download."""
    MIB = 1 << 20
    LIMIT = 256 * MIB

    def test_member_of_200_mib(self):
        data = random.Random(5).randbytes(4096) * (50 * 1024)
        self.put("assets", "big.dds", data)
        result = self.run_tool("download-archive", "common", "big.dds", "--open", "common", timeout=600)
        self.assertTrue(result["result"])
        # The decoded bytes, the member's and their deflated form, and the process's own.
        self.assertLess(result["peak_memory"], 3 * len(data) + 128 * self.MIB)
        members = self.archive()
        self.assertEqual(hashlib.md5(members["big.dds"]).digest(), hashlib.md5(data).digest())
        self.assertEqual(self.temporaries(), [])

    def test_member_past_the_limit_fails(self):
        old = b"old member " * 300
        self.put("assets", "big.dds", old)
        self.assertTrue(self.run_tool("download-archive", "common", "big.dds", "--open", "common")["result"])
        groups = "<group archive='common' name='data'><file>big.dds</file></group>"
        self.write("manifest.xml", ("<?xml version=\"1.0\"?>\n<manifest>%s</manifest>\n" % groups).encode())
        huge = bytes(self.LIMIT + self.MIB)
        cases = [("size given", ls.encode(huge)), ("size not given", ls.encode(huge, marker=True, unknown_size=True))]
        for label, stream in cases:
            with self.subTest(case=label):
                if os.path.exists(os.path.join(self.cwd, "zor_log.log")):
                    os.remove(os.path.join(self.cwd, "zor_log.log"))
                self.server.put("assets", "big.dds", stream)
                result = self.run_tool("update", "manifest.xml", "--open", "common", timeout=600)
                self.assertFalse(result["result"])
                self.assertFalse(result["archive_failed"])
                self.assertEqual(self.archive()["big.dds"], old)
                self.assertEqual(self.stored()["big.dds"], digest("big.dds", old))
                self.assertEqual(self.temporaries(), [])
                self.assertIn("Failed to download 'big.dds'", read_log(self.cwd))

class ReplacedWhileRunning(UpdateTest):
    """The server's file is replaced by a newer version, with its digest, while a download is
    paused after k bytes; the rest of the body it began then arrives."""
    OLD = SingleFiles.OLD
    NEW = SingleFiles.NEW
    NEWER = ls.sample(50000, 9)
    PAUSE_AT = 20000
    install_old = SingleFiles.install_old

    def run_paused(self, kind, name, *args):
        self.server.add_fault(Fault("*%s.lzma" % name, count=1, pause=self.PAUSE_AT))
        command = [tool_driver.WINE_RUN, TOOL] + [str(a) for a in args] + ["--port", str(self.server.port)]
        process = subprocess.Popen(command, cwd=self.cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   env=tool_driver.wine_env())
        try:
            self.assertTrue(self.server.paused.wait(120))
            self.put(kind, name, self.NEWER)
        finally:
            self.server.release()
        out, _ = process.communicate(timeout=120)
        return json.loads(out.decode("utf-8", "replace").strip().splitlines()[-1])

    def installed(self, road):
        if road == "loose":
            return self.read(LOOSE)
        if road == "member":
            return self.archive()[MEMBER]
        return self.read("cache/blob.bin")

    def test_table(self):
        cases = [
            # road, kind, name, command, answer, in place after the run
            ("loose", "system", LOOSE, ["download-system", "@" + LOOSE], False, self.OLD),
            ("member", "assets", MEMBER, ["download-archive", "common", MEMBER, "--open", "common"], False, self.OLD),
            # The resumable road checks the digest the server gave when it began: the version
            # it began arrives whole and stays until a later run finds it stale.
            ("resumable", "assets", "blob.bin", ["resume", "blob.bin"], True, self.NEW),
        ]
        for road, kind, name, command, ok, after in cases:
            with self.subTest(road=road):
                self.tearDown()
                self.setUp()
                self.install_old()
                self.put("assets", "blob.bin", self.NEW)
                result = self.run_paused(kind, name, *command)
                self.assertEqual(result["result"], ok)
                self.assertEqual(self.installed(road), after)
                self.assertEqual(self.temporaries(), [])
                if road == "member":
                    self.assertEqual(self.stored()[MEMBER], digest(MEMBER, self.OLD))
                self.assertTrue(self.run_tool(*command)["result"])
                self.assertEqual(self.installed(road), self.NEWER)
                if road == "member":
                    self.assertEqual(self.stored()[MEMBER], digest(MEMBER, self.NEWER))


class Digests(UpdateTest):
    """The hash script's answer for one of the hash lists, the manifest, a data file or a
    program, with the known set loaded from the lists first, as the launcher does: a data file
    without a digest is taken, a differing digest is refused, a program needs its digest."""
    FILES = {"@system-hashes.cache": None, "assets-hashes.cache": None, "manifest.xml": b"<manifest/>\n" * 20,
             "tex/data.dds": b"data bytes " * 300, "@prog.exe": b"MZ program " * 300}

    def setUp(self):
        super().setUp()
        self.files = dict(self.FILES)
        self.files["@system-hashes.cache"] = bytes.fromhex(digest("other.dll", b"other"))
        self.files["assets-hashes.cache"] = bytes.fromhex(digest("other.dds", b"other"))
        for name, data in self.files.items():
            self.put("system" if name.startswith("@") else "assets", name.lstrip("@"), data)

    def hash_fault(self, name, body):
        kind = "system" if name.startswith("@") else "assets"
        pattern = "assetserver/script/hash.php[?]f=%s/%s&*" % (kind, name.lstrip("@"))
        self.server.add_fault(Fault(pattern, body=body))

    def installed(self, name):
        if name.startswith("@"):
            return self.read(name[1:]) == self.files[name]
        members = self.archive()
        if members.get(name) != self.files[name]:
            return False
        self.assertEqual(self.stored().get(name), digest(name, self.files[name]), name)
        return True

    def test_answer_table(self):
        answers = [
            # label, body from the real digest, is it a digest that differs
            ("0 bytes", lambda real: b"", False),
            ("15 bytes", lambda real: real[:15], False),
            ("16 zero bytes", lambda real: bytes(16), False),
            ("17 bytes", lambda real: real + b"\n", False),
            ("another digest", lambda real: b"\x01" * 16, True),
        ]
        lists = ("@system-hashes.cache", "assets-hashes.cache")
        for target in self.files:
            for label, body, differs in answers:
                with self.subTest(target=target, answer=label):
                    for path in glob.glob(os.path.join(self.cwd, "cache", "*")):
                        os.remove(path)
                    for name in ("system-hashes.cache", "prog.exe"):
                        if os.path.exists(os.path.join(self.cwd, name)):
                            os.remove(os.path.join(self.cwd, name))
                    self.server.clear_faults()
                    self.hash_fault(target, body(bytes.fromhex(digest(target.lstrip("@"), self.files[target]))))
                    members = self.run_tool("download-archive", "common", "manifest.xml", "tex/data.dds",
                                            "--open", "common", "--load-lists")
                    program = self.run_tool("download-system", "@prog.exe", "--open", "common", "--load-lists")
                    refused = {target} if differs or target == "@prog.exe" else set()
                    self.assertEqual(members["lists"], not refused & set(lists))
                    self.assertEqual(program["lists"], not refused & set(lists))
                    self.assertEqual(members["result"], not refused & {"manifest.xml", "tex/data.dds"})
                    self.assertEqual(program["result"], "@prog.exe" not in refused)
                    for name in self.files:
                        self.assertEqual(self.installed(name), name not in refused, name)
                    self.assertEqual(self.temporaries(), [])

class Plans(UpdateTest):
    """The plan builders over a manifest of two loose files and two members: which are added,
    and when the server is asked for their total size."""

    def setUp(self):
        super().setUp()
        self.files = {"@a.dll": b"a bytes " * 900, "@b.dll": b"b bytes " * 700,
                      "m/c.dds": b"c bytes " * 800, "m/d.dds": b"d bytes " * 600}
        for name, data in self.files.items():
            self.put("system" if name.startswith("@") else "assets", name.lstrip("@"), data)
        self.assertTrue(self.run_tool("download-system", "@a.dll", "@b.dll")["result"])
        self.assertTrue(self.run_tool("download-archive", "common", "m/c.dds", "m/d.dds", "--open", "common")["result"])
        manifest = ("<?xml version=\"1.0\"?>\n<manifest><group name='system files'><file>@a.dll</file>"
                    "<file>@b.dll</file></group><group archive='common'><file>m/c.dds</file><file>m/d.dds</file>"
                    "</group></manifest>\n")
        self.write("manifest.xml", manifest.encode())

    def stream_size(self, name):
        kind = "system" if name.startswith("@") else "assets"
        return os.path.getsize(self.server.stream_path(self.build, kind, name.lstrip("@")))

    def test_table(self):
        cases = [
            # label, command, size asked for, stale names -> plan entries
            ("system, no size pointer", "collect-system", False, ["@b.dll"], [":@b.dll"]),
            ("system, with a size", "collect-system", True, ["@b.dll"], [":@b.dll"]),
            ("system, nothing stale, with a size", "collect-system", True, [], []),
            ("assets, no size pointer", "collect-assets", False, ["@a.dll", "m/d.dds"], [":@a.dll", "common:m/d.dds"]),
            ("assets, with a size", "collect-assets", True, ["@a.dll", "m/d.dds"], [":@a.dll", "common:m/d.dds"]),
        ]
        for label, command, with_size, stale, entries in cases:
            with self.subTest(case=label):
                for name, data in self.files.items():
                    newer = data + b"!" if name in stale else data
                    self.put("system" if name.startswith("@") else "assets", name.lstrip("@"), newer)
                self.server.clear_log()
                args = [command, "manifest.xml", "--open", "common"] + (["--with-size"] if with_size else [])
                result = self.run_tool(*args)
                self.assertTrue(result["result"])
                count, size = result["detail"].split(" ")[:2]
                self.assertEqual(int(count), len(stale))
                self.assertEqual(result["detail"].split(" ")[2:], entries)
                asked = [r for r in self.server.requests if r["path"].endswith("getsize.php")]
                if with_size and stale:
                    self.assertEqual(len(asked), 1)
                    self.assertEqual(asked[0]["body"], "".join(n + "\n" for n in stale))
                    self.assertEqual(int(size), sum(self.stream_size(n) for n in stale))
                else:
                    self.assertEqual(asked, [])
                    self.assertEqual(int(size), -1)


    def test_optional_and_platform_groups(self):
        groups = [
            ("name='system files'", ["@a.dll"]),
            ("name='Win32 Executable files'", ["@w.exe"]),
            ("name='Mac Executable files'", ["@m.exe"]),
            ("name='Win32 Plugin files'", ["@p.dll"]),
            ("name='tools'", ["@t.dll"]),
            ("name='extras' optional='true'", ["@o.dll"]),
            ("archive='common' optional='true'", ["m/c.dds", "m/x.dds"]),
            ("archive='common'", ["m/d.dds"]),
            ("archive='absent'", ["z/z.dds"]),
            ("archive='common' os='mac'", ["m/mac.dds"]),
        ]
        text = "".join("<group %s>%s</group>" % (attributes, "".join("<file>%s</file>" % n for n in names))
                       for attributes, names in groups)
        self.write("groups.xml", ("<?xml version=\"1.0\"?>\n<manifest>%s</manifest>\n" % text).encode())
        for _, names in groups:
            for name in names:
                self.put("system" if name.startswith("@") else "assets", name.lstrip("@"), name.encode() * 50)
        cases = [
            # The platform's own executables with the system files.
            ("collect-system", [":@a.dll", ":@w.exe"]),
            # Every loose group that is not optional; of an optional archive group only what the
            # archive holds; nothing of an archive that is not open or of another platform.
            ("collect-assets", [":@a.dll", ":@m.exe", ":@p.dll", ":@t.dll", ":@w.exe", "common:m/c.dds",
                                "common:m/d.dds"]),
        ]
        for command, entries in cases:
            with self.subTest(command=command):
                result = self.run_tool(command, "groups.xml", "--open", "common")
                self.assertTrue(result["result"])
                self.assertEqual(result["detail"].split(" ")[2:], entries)
                self.assertEqual(int(result["detail"].split(" ")[0]), len(entries))


class WholeUpdates(UpdateTest):
    """The update's downloads over a plan with archive entries and loose files: the archive
    batch first, the loose files only after it succeeded, the version stamp only after both,
    and a cancel neither stamps nor reports failed downloads."""
    OLD_BASE = b"assetserver/build-0"

    def setUp(self):
        super().setUp()
        self.names = ["@a.dll", "@b.dll", "m/c.dds", "m/d.dds", "n/e.dds"]
        self.old = {name: ("old %s " % name).encode() * 400 for name in self.names}
        self.new = {name: ls.sample(30000 + 1000 * i, 40 + i) for i, name in enumerate(self.names)}
        self.serve(self.old)
        members = [n for n in self.names if not n.startswith("@")]
        self.assertTrue(self.run_tool("download-system", "@a.dll", "@b.dll")["result"])
        self.assertTrue(self.run_tool("download-archive", "common", *members, "--open", "common")["result"])
        self.run_tool("stamp", "common", self.OLD_BASE.decode(), "--open", "common")
        self.serve(self.new)
        files = "".join("<file>%s</file>" % n for n in members)
        self.write("manifest.xml", ("<?xml version=\"1.0\"?>\n<manifest><group name='system files'>"
                                    "<file>@a.dll</file><file>@b.dll</file></group><group archive='common'>%s"
                                    "</group></manifest>\n" % files).encode())

    def serve(self, contents):
        for name, data in contents.items():
            self.put("system" if name.startswith("@") else "assets", name.lstrip("@"), data)

    def test_table(self):
        cases = [
            # label, failing download, extra options, result, members all new, loose files new, stamped
            ("clean", None, [], True, True, {"@a.dll", "@b.dll"}, True),
            ("an archive member fails", "m/d.dds", [], False, False, set(), False),
            # The loose files are dealt over workers of their own: the other one still lands.
            ("a loose file fails", "@b.dll", [], False, True, {"@a.dll"}, False),
            ("cancelled", None, ["--cancel-after-bytes", "1"], False, False, set(), False),
        ]
        for label, failing, extra, ok, members_new, loose_new, stamped in cases:
            with self.subTest(case=label):
                self.tearDown()
                self.setUp()
                if failing:
                    self.server.add_fault(Fault("*/%s.lzma" % failing.lstrip("@"), status=404))
                self.server.clear_log()
                result = self.run_tool("update", "manifest.xml", "--open", "common", *extra)
                self.assertEqual(result["result"], ok)
                asked = [r["path"] for r in self.downloads("")]
                member_asks = [i for i, p in enumerate(asked) if "/assets/" in p]
                loose_asks = [i for i, p in enumerate(asked) if "/system/" in p]
                self.assertTrue(member_asks, asked)
                if loose_asks:
                    self.assertLess(max(member_asks), min(loose_asks), asked)
                if not members_new:
                    self.assertEqual(loose_asks, [], asked)
                members = self.archive()
                for name in self.names:
                    if name.startswith("@"):
                        self.assertEqual(self.read(name[1:]), (self.new if name in loose_new else self.old)[name], name)
                        continue
                    self.assertIn(members[name], (self.new[name],) if members_new else (self.old[name], self.new[name]))
                    self.assertEqual(self.stored()[name], digest(name, members[name]), name)
                self.assertEqual(members["version.ver"],
                                 version_record(b"assetserver/build-1" if stamped else self.OLD_BASE))
                failures = [x for x in read_log(self.cwd) if x.startswith("Failed to download")]
                self.assertEqual(failures, ["Failed to download '%s'" % failing] if failing else [])
                self.assertEqual(self.temporaries(), [])


class LooseWorkers(UpdateTest):
    """A whole update of seven loose files, dealt over three workers (first, fourth, seventh
    name to the first worker ...); each worker commits its files in a group."""
    NAMES = ["@f%d.dll" % i for i in range(1, 8)]

    def setUp(self):
        super().setUp()
        rng = random.Random(17)
        self.old = {name: rng.randbytes(9000 + 500 * i) for i, name in enumerate(self.NAMES)}
        self.new = {name: rng.randbytes(9000 + 700 * i) for i, name in enumerate(self.NAMES)}
        for name, data in self.old.items():
            self.put("system", name[1:], data)
        self.assertTrue(self.run_tool("download-system", *self.NAMES)["result"])
        for name, data in self.new.items():
            self.put("system", name[1:], data)
        groups = "<group name='system files'>%s</group>" % "".join("<file>%s</file>" % n for n in self.NAMES)
        self.write("manifest.xml", ("<?xml version=\"1.0\"?>\n<manifest>%s</manifest>\n" % groups).encode())

    def flushed_before_moved(self, log):
        """Every move's source was flushed after its last write and before the move."""
        state = {}
        for line in log.decode("utf-8").splitlines():
            operation, path = line.split(" ")[:2]
            if operation == "write":
                state[path] = "written"
            elif operation == "flush":
                state[path] = "flushed"
            elif operation == "move":
                self.assertEqual(state.get(path), "flushed", line)

    def test_first_failure_stops_the_worker_and_every_move_follows_a_flush(self):
        cases = [
            # label, failing name, names installed new afterwards, names never asked for
            ("clean", None, self.NAMES, []),
            ("fourth fails", "@f4.dll", ["@f1.dll", "@f2.dll", "@f3.dll", "@f5.dll", "@f6.dll"], ["@f7.dll"]),
            ("first fails", "@f1.dll", ["@f2.dll", "@f3.dll", "@f5.dll", "@f6.dll"], ["@f4.dll", "@f7.dll"]),
        ]
        for label, failing, installed, unasked in cases:
            with self.subTest(case=label):
                for name, data in self.old.items():
                    self.write(name[1:], data)
                if os.path.exists(os.path.join(self.cwd, "zor_log.log")):
                    os.remove(os.path.join(self.cwd, "zor_log.log"))
                self.server.clear_faults()
                if failing:
                    self.server.add_fault(Fault("*%s.lzma" % failing[1:], status=404))
                self.server.clear_log()
                result = self.run_tool("update", "manifest.xml", "--op-log", "ops.log")
                self.assertEqual(result["result"], failing is None)
                for name in self.NAMES:
                    self.assertEqual(self.read(name[1:]), (self.new if name in installed else self.old)[name], name)
                asked = [r["path"] for r in self.downloads("")]
                for name in unasked:
                    self.assertFalse(any(p.endswith("/system/%s.lzma" % name[1:]) for p in asked), name)
                failures = [x for x in read_log(self.cwd) if x.startswith("Failed to download")]
                self.assertEqual(failures, ["Failed to download '%s'" % failing] if failing else [])
                self.flushed_before_moved(self.read("ops.log"))
                self.assertEqual(self.temporaries(), [])


class ServedBlobTest(UpdateTest):
    """Cases around one file: DATA served under assets as NAME, its stream `stream` and its
    digest `server_digest`."""
    NAME = "blob.bin"
    DATA = b""

    def setUp(self):
        super().setUp()
        self.stream = ls.encode(self.DATA)
        self.server.put("assets", self.NAME, self.stream)
        self.server_digest = bytes.fromhex(digest(self.NAME, self.DATA))


class Resumable(ServedBlobTest):
    DATA = random.Random(8).randbytes(300000)

    def setUp(self):
        super().setUp()
        self.server.put("assets", "other.bin", ls.encode(b"other stream " * 1000))

    def partial(self):
        return self.read("cache/%s.resume" % self.NAME)

    def info(self):
        return self.read("cache/%s.resume.info" % self.NAME)

    def target(self):
        return self.read("cache/" + self.NAME)

    def ranges(self):
        return [r["headers"].get("Range") for r in self.downloads(self.NAME)]

    def test_table(self):
        L = len(self.stream)
        flipped = bytearray(self.stream[:4000])
        flipped[3000] ^= 0x55
        cases = [
            # label, partial bytes, info bytes, fault, ok, ranges asked, skipped, downloaded
            ("no partial", None, None, None, True, [None], 0, L),
            ("prefix 1000", self.stream[:1000], self.server_digest, None, True, [None, "bytes=1000-"], 1000, L - 1000),
            ("complete", self.stream, self.server_digest, None, True, [None], L, 0),
            ("other digest", self.stream[:1000], b"\1" * 16, None, True, [None], 0, L),
            ("no info", self.stream[:1000], None, None, True, [None], 0, L),
            ("ignored range", self.stream[:1000], self.server_digest, {"range": "ignore"}, True,
             [None, "bytes=1000-"], 0, L),
            ("wrong content range", self.stream[:1000], self.server_digest, {"range": "offset:500"}, False,
             [None, "bytes=1000-"], 0, 0),
            ("longer than the file", self.stream + b"x" * 10, self.server_digest, None, True, [None, None], 0, L),
            ("corrupt prefix", bytes(flipped), self.server_digest, None, True, [None, "bytes=4000-", None], None, None),
            ("undecodable complete", b"\0" * L, self.server_digest, None, True, [None, None], None, None),
            ("other file's stream", None, None, {"swap": "assetserver/build-1/assets/other.bin.lzma"}, False,
             [None], None, None),
        ]
        for label, partial, info, fault, ok, ranges, skipped, downloaded in cases:
            with self.subTest(case=label):
                for path in glob.glob(os.path.join(self.cwd, "cache", "*")):
                    os.remove(path)
                if partial is not None:
                    self.write("cache/%s.resume" % self.NAME, partial)
                if info is not None:
                    self.write("cache/%s.resume.info" % self.NAME, info)
                self.server.clear_faults()
                if fault:
                    self.server.add_fault(Fault("*%s.lzma" % self.NAME, **fault))
                self.server.clear_log()
                result = self.run_tool("resume", self.NAME)
                self.assertEqual(result["result"], ok)
                self.assertEqual(self.ranges(), ranges)
                self.assertEqual(result["progress"]["refusals"], 0)
                if skipped is not None:
                    self.assertEqual(result["progress"]["skipped"], skipped)
                    self.assertEqual(result["progress"]["downloaded"], downloaded)
                if ok:
                    self.assertEqual(self.target(), self.DATA)
                    self.assertIsNone(self.partial())
                    self.assertIsNone(self.info())
                else:
                    self.assertEqual(self.partial(), partial)
                    self.assertIsNone(self.target())
                self.assertEqual(self.temporaries(), [])

    def test_cuts_leave_an_exact_prefix_and_the_next_run_continues(self):
        cases = [
            ("reset", {"cut": 70000}, []),
            ("stall", {"stall": (70000, None)}, []),
            ("cancel", None, ["--cancel-after-bytes", "100000"]),
            ("cancel with another manager installed", None, ["--cancel-after-bytes", "100000", "--aside"]),
            ("short write", None, ["--fail-op", "write:3"]),
            # The decoded output cannot be written: the bytes received are sound all the same.
            ("full disk while decoding", None, ["--fail-op", "tmpwrite:1"]),
        ]
        for label, fault, extra in cases:
            with self.subTest(case=label):
                for path in glob.glob(os.path.join(self.cwd, "cache", "*")):
                    os.remove(path)
                self.server.clear_faults()
                if fault:
                    self.server.add_fault(Fault("*%s.lzma" % self.NAME, count=1, **fault))
                result = self.run_tool("resume", self.NAME, *extra)
                self.assertFalse(result["result"])
                partial = self.partial()
                self.assertIsNotNone(partial)
                self.assertGreater(len(partial), 0)
                self.assertEqual(partial, self.stream[:len(partial)])
                self.assertEqual(self.info(), self.server_digest)
                self.assertIsNone(self.target())
                self.server.clear_log()
                again = self.run_tool("resume", self.NAME)
                self.assertTrue(again["result"])
                # A partial as long as the stream needs no second request.
                resumed = ["bytes=%d-" % len(partial)] if len(partial) < len(self.stream) else []
                self.assertEqual(self.ranges(), [None] + resumed)
                self.assertEqual(again["progress"]["skipped"], len(partial))
                self.assertEqual(again["progress"]["downloaded"], len(self.stream) - len(partial))
                self.assertEqual(self.target(), self.DATA)
                self.assertEqual(self.temporaries(), [])

    def test_early_end_does_not_block(self):
        self.server.add_fault(Fault("*%s.lzma" % self.NAME, length="larger"))
        result = self.run_tool("resume", self.NAME, timeout=60)
        self.assertFalse(result["result"])
        self.assertIn("Aborted resume download - [%s]" % self.NAME, read_log(self.cwd))


class Deltas(UpdateTest):
    build = "build-1300"

    def setUp(self):
        super().setUp()
        self.members = {"tex/new.dds": ls.sample(40000, 3), "tex/b.dds": b"b bytes " * 200}
        skipped = {"store.hash": b"s" * 40, "manifest.xml": b"<manifest/>", "internal.xml": b"<x/>",
                   "version.ver": version_record(b"fake")}
        self.make_archive("delta.arc", dict(self.members, **skipped))
        self.server.put("assets", "common-1250.arc", ls.encode(self.read("delta.arc")))
        self.put("assets", "deltacache/common-deltas.info",
                 delta_list([b"common-1200.arc", b"common-1300.arc", b"common-1250.arc", b"../evil-1240.arc"]))
        self.run_tool("stamp", "common", "assetserver/build-1230", "--open", "common")

    def test_pick(self):
        result = self.run_tool("find-delta", "common", "--open", "common")
        self.assertEqual((result["result"], result["detail"]), (True, "common-1250.arc"))
        self.run_tool("stamp", "common", "assetserver/build-1400", "--open", "common")
        self.assertFalse(self.run_tool("find-delta", "common", "--open", "common")["result"])

    def test_pick_table(self):
        cases = [
            # archive's build, delta list, picked (None: no delta)
            (1250, [b"common-1300.arc", b"common-1250.arc"], "common-1250.arc"),
            (1230, [b"first-1250.arc", b"second-1250.arc", b"common-1300.arc"], "first-1250.arc"),
            (1230, [b"common-1300.arc", b"first-1250.arc", b"second-1250.arc"], "first-1250.arc"),
            (1230, [b"common-2147483647.arc", b"common-1300.arc"], "common-1300.arc"),
            (1230, [b"common-2147483647.arc"], None),
            (2147483647, [b"common-2147483647.arc"], None),
            (1230, [b"common-1229.arc"], None),
        ]
        for build, names, picked in cases:
            with self.subTest(build=build, names=names):
                self.put("assets", "deltacache/common-deltas.info", delta_list(names))
                self.run_tool("stamp", "common", "assetserver/build-%d" % build, "--open", "common")
                result = self.run_tool("find-delta", "common", "--open", "common")
                self.assertEqual((result["result"], result["detail"] if picked else None), (picked is not None, picked))

    def test_fetched_list_is_not_fetched_again(self):
        self.run_tool("find-delta", "common", "--open", "common")
        self.assertEqual(len(self.downloads("common-deltas.info")), 1)
        self.server.clear_log()
        self.run_tool("find-delta", "common", "--open", "common")
        self.assertEqual(self.downloads("common-deltas.info"), [])

    def test_short_list_keeps_the_records_before(self):
        self.put("assets", "deltacache/common-deltas.info", delta_list([b"common-1300.arc", b"common-1290.arc"], 5))
        result = self.run_tool("find-delta", "common", "--open", "common")
        self.assertEqual(result["detail"], "common-1290.arc")

    def test_apply(self):
        result = self.run_tool("apply-delta", "common-1250.arc", "common", "--open", "common")
        self.assertTrue(result["result"])
        members = self.archive()
        for name, data in self.members.items():
            self.assertEqual(members[name], data)
            self.assertEqual(self.stored()[name], digest(name, data))
        self.assertEqual(members["version.ver"], version_record(b"assetserver/build-1300"))
        self.assertFalse("manifest.xml" in members, "manifest.xml")
        self.assertFalse("internal.xml" in members, "internal.xml")
        self.assertNotIn("fake", members["store.hash"].decode("latin-1"))
        self.assertIsNone(self.read("cache/common-1250.arc"))

    def damaged_delta(self):
        """The delta archive with the stored bytes of one member spoilt."""
        data = bytearray(self.read("delta.arc"))
        parsed = archive_oracle.Archive(bytes(data))
        record = dict(parsed.walk())["tex/new.dds"]
        for offset in range(record.offset + 10, record.offset + record.length - 10, 7):
            data[offset] ^= 0xA5
        return bytes(data)

    def test_empty_delta_member_keeps_the_old_member_and_its_record(self):
        self.put("assets", "tex/b.dds", b"old b " * 100)
        self.assertTrue(self.run_tool("download-archive", "common", "tex/b.dds", "--open", "common")["result"])
        self.make_archive("delta.arc", {"tex/b.dds": b"", "tex/new.dds": self.members["tex/new.dds"]})
        self.server.put("assets", "common-1250.arc", ls.encode(self.read("delta.arc")))
        self.assertTrue(self.run_tool("apply-delta", "common-1250.arc", "common", "--open", "common")["result"])
        members = self.archive()
        self.assertEqual(members["tex/b.dds"], b"old b " * 100)
        self.assertEqual(members["tex/new.dds"], self.members["tex/new.dds"])

    def test_failures_do_not_stamp(self):
        cases = [
            # label, delta served, already in the folder, extra options, delta left afterwards
            ("does not open", ls.encode(b"not an archive" * 100), False, [], False),
            ("failed member", ls.encode(self.damaged_delta()), False, [], True),
            ("cancelled", None, True, ["--cancel-after-bytes", "0"], True),
        ]
        for label, served, present, extra, left in cases:
            with self.subTest(case=label):
                if served is not None:
                    self.server.put("assets", "common-1250.arc", served)
                if present:
                    self.assertTrue(self.run_tool("resume", "common-1250.arc")["result"])
                result = self.run_tool("apply-delta", "common-1250.arc", "common", "--open", "common", *extra)
                self.assertFalse(result["result"])
                self.assertEqual(self.archive()["version.ver"], version_record(b"assetserver/build-1230"))
                self.assertEqual(self.read("cache/common-1250.arc") is not None, left)
                for path in glob.glob(os.path.join(self.cwd, "cache", "common-1250.arc*")):
                    os.remove(path)

    def test_two_archives_one_delta_missing(self):
        self.run_tool("stamp", "poker", "assetserver/build-1230", "--open", "poker")
        self.make_archive("pdelta.arc", {"p/x.dds": b"poker member " * 30})
        self.server.put("assets", "poker-1260.arc", ls.encode(self.read("pdelta.arc")))
        self.put("assets", "deltacache/poker-deltas.info", delta_list([b"poker-1260.arc"]))
        self.server.add_fault(Fault("*common-1250.arc.lzma", status=404))
        result = self.run_tool("archive-updaters", "--open", "common,poker")
        self.assertFalse(result["result"])
        self.assertEqual(result["progress"]["refusals"], 0)
        self.assertEqual(self.archive("poker")["p/x.dds"], b"poker member " * 30)
        self.assertEqual(self.archive("poker")["version.ver"], version_record(b"assetserver/build-1300"))
        self.assertEqual(self.archive()["version.ver"], version_record(b"assetserver/build-1230"))

    def test_unsafe_delta_name(self):
        self.assertFalse(self.run_tool("apply-delta", "../evil-1240.arc", "common", "--open", "common")["result"])
        self.assertEqual(self.downloads("evil"), [])


class Housekeeping(UpdateTest):
    def test_remove_obsolete(self):
        files = {"keep/current.dds": b"current " * 50, "keep/stale.dds": b"stale " * 50,
                 "keep/noanswer.dds": b"no answer " * 50, "gone.dds": b"unlisted " * 50}
        for name, data in files.items():
            self.put("assets", name, data)
        names = sorted(files)
        self.assertTrue(self.run_tool("download-archive", "common", *names, "--open", "common,poker")["result"])
        self.run_tool("download-archive", "poker", "gone.dds", "--open", "common,poker")
        self.put("assets", "keep/stale.dds", b"newer " * 50)
        self.put("assets", "assets-hashes.cache", b"")
        manifest = ("<?xml version=\"1.0\"?>\n<manifest><group archive='common'>"
                    "<file>keep/current.dds</file><file>keep/stale.dds</file><file>keep/noanswer.dds</file>"
                    "</group></manifest>\n")
        self.write("manifest.xml", manifest.encode())
        self.server.add_fault(Fault("*hash.php*noanswer*", status=500))
        result = self.run_tool("remove-obsolete", "manifest.xml", "--open", "common,poker")
        self.assertTrue(result["result"])
        members = self.archive()
        self.assertTrue("keep/current.dds" in members, "keep/current.dds")
        self.assertTrue("keep/noanswer.dds" in members, "keep/noanswer.dds")
        self.assertFalse("keep/stale.dds" in members, "keep/stale.dds")
        self.assertFalse("gone.dds" in members, "gone.dds")
        self.assertTrue("store.hash" in members, "store.hash")
        self.assertNotIn("keep/stale.dds", self.stored())
        self.assertTrue("gone.dds" in self.archive("poker"))

    def test_prefixed_names_of_an_archive_group_stay(self):
        # Stored under their digest names; a second run removes and fetches nothing.
        files = {"0/base.dds": b"base " * 80, "@y.dds": b"at " * 90, "sys:x.dds": b"sys " * 70,
                 "P:Tex\\Z.DDS": b"prefixed " * 60}
        for name, data in files.items():
            self.put("assets", asset_server.manifest_path(name)[1], data)
        groups = "<group archive='common' name='data'>%s</group>" % "".join("<file>%s</file>" % n for n in files)
        self.write("manifest.xml", ("<?xml version=\"1.0\"?>\n<manifest>%s</manifest>\n" % groups).encode())
        for run in ("first", "second"):
            with self.subTest(run=run):
                self.server.clear_log()
                before = self.archive() if run == "second" else {}
                self.assertTrue(self.run_tool("remove-obsolete", "manifest.xml", "--open", "common")["result"])
                if run == "second":
                    self.assertEqual(sorted(self.archive()), sorted(before))
                self.assertTrue(self.run_tool("update", "manifest.xml", "--open", "common")["result"])
                self.assertEqual(len(self.downloads("")), len(files) if run == "first" else 0)
                members = self.archive()
                for name, data in files.items():
                    stored = asset_server.manifest_path(name)[1]
                    self.assertEqual(members.get(stored), data, name)
                    self.assertEqual(self.stored().get(stored), digest(stored, data), name)

    def test_compact(self):
        self.put("assets", "big.dds", os.urandom(200000))
        self.put("assets", "small.dds", b"small")
        self.assertTrue(self.run_tool("download-archive", "common", "big.dds", "small.dds", "--open", "common")["result"])
        path = os.path.join(self.cwd, "cache", "common.arc")
        self.archive_tool("cache\\common.arc", "delete", "big.dds")
        before = os.path.getsize(path)
        result = self.run_tool("compact", "--open", "common")
        self.assertTrue(result["result"])
        self.assertEqual(result["progress"]["optimising"], 1)
        self.assertLess(os.path.getsize(path), before - 150000)
        line = [x for x in read_log(self.cwd) if x.startswith("Compact archive-Before:")]
        self.assertEqual(len(line), 1)
        self.assertEqual(self.archive()["small.dds"], b"small")
        again = self.run_tool("compact", "--open", "common")
        self.assertEqual(again["progress"]["optimising"], 0)

    def test_version_record_lengths(self):
        cases = [
            ("abc", version_record(b"abc"), "abc"),
            ("zero", struct.pack("<i", 0), ""),
            ("negative", struct.pack("<i", -1) + b"abc", ""),
            ("259", version_record(b"v" * 259), "v" * 259),
            ("260", version_record(b"v" * 260), ""),
            ("short", struct.pack("<i", 10) + b"abc", ""),
            ("zero byte inside", version_record(b"ab\0cd"), "ab"),
        ]
        for label, record, expected in cases:
            with self.subTest(case=label):
                self.write("record.bin", record)
                self.archive_tool("cache\\common.arc", "store", "version.ver", "record.bin")
                self.assertEqual(self.run_tool("version", "common", "--open", "common")["detail"], expected)
        self.run_tool("stamp", "common", "abc", "--open", "common")
        self.assertEqual(self.archive()["version.ver"], b"\x03\0\0\0abc")


if __name__ == "__main__":
    unittest.main()
