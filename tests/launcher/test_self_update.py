"""The self-update in whole runs: the hand-over from an old launcher through its update copy to
the new launcher, the loop guard when the server still reports the new launcher stale, and the
fatal errors of the choice and the self-update. The asset fixture listens on port 80 of a
loopback address of its own, which zor.ini names, since the restarted launchers drop the port.
The newer launcher is the build's zor.exe with bytes appended."""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import zor_rig  # noqa: E402
import asset_fixture  # noqa: E402

sys.path.insert(0, os.path.join(zor_rig.source_dir(), "tools", "asset_server"))
from asset_server import Fault  # noqa: E402

LAUNCHER_HASH = "assetserver/script/hash.php?f=system/zor.exe&*"
LAUNCHER_STREAM = "assetserver/build-1/system/zor.exe.lzma"
CHAIN_TIMEOUT = 180


class FromRequest(Fault):
    """A fault for the matching requests from the k-th on (counted from 1)."""

    def __init__(self, pattern, k, **options):
        Fault.__init__(self, pattern, **options)
        self.k = k
        self.seen = 0

    def matches(self, target):
        if not Fault.matches(self, target):
            return False
        self.seen += 1
        return self.seen >= self.k


def read(path):
    with open(path, "rb") as f:
        return f.read()


class SelfUpdate(zor_rig.PrefixCase):
    def install(self, newer=None, **options):
        """An install against a fixture of its own address; newer: the launcher bytes served
        (default: the install's zor.exe with bytes appended)."""
        install = zor_rig.Install(assets=dict(own_address=True, **options))
        self.old = read(install.file("zor.exe"))
        self.new = self.old + b"newer launcher build" * 64 if newer is None else newer
        self.serve_launcher(install, self.new)
        return install

    def serve_launcher(self, install, contents):
        """Serves the launcher and lists its digest as the current one."""
        install.assets.server.put("system", "zor.exe", asset_fixture.pack(contents))
        install.assets.server.put("system", "system-hashes.cache",
                                  asset_fixture.pack(asset_fixture.digest("zor.exe", contents)))

    def wait_for_chain(self):
        """Waits until every program of the prefix has ended (the launchers a run started); ends
        them all when they have not, so that no later test meets them."""
        try:
            subprocess.run(["wineserver", "-w"], env=self.prefix.env, timeout=CHAIN_TIMEOUT,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        except subprocess.TimeoutExpired:
            subprocess.run(["wineserver", "-k"], env=self.prefix.env, timeout=60,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            raise

    def box_text(self, code):
        return zor_rig.fatal_text(self.table, code, server=1)

    def press_box(self, exe, code):
        found, boxes = zor_rig.find_boxes(self.prefix, exe=exe, match="(%d)" % code, timeout_ms=90000)
        self.assertTrue(found, boxes)
        return boxes[0]

    def starts(self, texts):
        return [i for i, text in enumerate(texts) if text.startswith("Entered bootstrapper at ")]

    def stream_requests(self, install):
        return [r for r in install.assets.server.requests if r["path"] == LAUNCHER_STREAM]

    def test_hand_over_to_the_new_launcher(self):
        with self.install() as install:
            self.assertEqual(zor_rig.run_to_end(self.prefix, install, ["-debug"]), 0)
            self.wait_for_chain()
            self.assertEqual(read(install.file("zor.exe")), self.new)
            texts = zor_rig.messages(install.log())
            self.assertEqual(len(self.starts(texts)), 3, texts)
            started = [t for t in texts if t.startswith("SafeCreateProcess called with")]
            self.assertEqual(started[:2], [
                "SafeCreateProcess called with 'zor-update.exe' params: ' -debug -update'",
                "SafeCreateProcess called with 'zor.exe' params: ' -debug -updated'"])
            modes = [t for t in texts if t.startswith("Bootstrap") and ("mode" in t or "exiting" in t or
                                                                        "in-date" in t or "out of date" in t)]
            self.assertEqual(modes, [
                "Bootstrap normal mode",
                "Bootstrap executable out of date, copying myself to update exe",
                "Bootstrap executable exiting - spawned update exe",
                "Bootstrap self-updating mode",
                "Bootstrap executable exiting - spawned original exe",
                "Bootstrap normal mode",
                "Bootstrapper in-date"])
            self.assertEqual(texts.count("Bootstrap exits normally"), 1)
            self.assertEqual(zor_rig.error_lines(install.log()), [])
            self.assertEqual(len(zor_rig.standin_calls(install, "zorgame.exe")), 1)
            self.assertEqual(len(self.stream_requests(install)), 1)
            # The update copy may still be ending when the new launcher looks for it: the next
            # run removes it at the latest.
            self.assertEqual(zor_rig.run_to_end(self.prefix, install, ["-debug"]), 0)
            self.wait_for_chain()
            self.assertFalse(os.path.exists(install.file("zor-update.exe")))
            self.assertEqual(len(self.starts(zor_rig.messages(install.log()))), 4)
            self.assertEqual(len(self.stream_requests(install)), 1)

    def test_still_stale_after_the_update_is_fatal_error_3(self):
        with self.install() as install:
            # Hash questions: the old launcher's check, the copy's check and its digest check;
            # from the fourth on the server names another digest.
            install.assets.server.add_fault(FromRequest(LAUNCHER_HASH, 4, body=b"\x01" * 16))
            self.assertEqual(zor_rig.run_to_end(self.prefix, install, ["-debug"]), 0)
            box = self.press_box("zor.exe", 3)
            self.assertEqual(box["text"], self.box_text(3))
            self.wait_for_chain()
            texts = zor_rig.messages(install.log())
            self.assertEqual(len(self.starts(texts)), 3, texts)
            self.assertEqual(zor_rig.error_lines(install.log()), [zor_rig.fatal_text(self.table, 3, server=1)])
            self.assertEqual(read(install.file("zor.exe")), self.new)
            self.assertEqual(zor_rig.standin_calls(install, "zorgame.exe"), [])

    def test_update_copy_failures(self):
        # (name, served launcher or None for the default newer one, fault, code, process showing
        # the box, launcher left in place: "old" or "served")
        cases = (
            ("no digest for the new launcher", None, Fault(LAUNCHER_HASH, body=bytes(16)), 2, "zor-update.exe", "old"),
            ("bytes other than the digest's", None,
             Fault(LAUNCHER_STREAM, swap="assetserver/build-1/system/other.exe.lzma"), 2, "zor-update.exe", "old"),
            ("new launcher does not start", b"this is no program" * 100, None, 4, "zor-update.exe", "old"),
        )
        for name, served, fault, code, exe, left in cases:
            with self.subTest(name), self.install(newer=served) as install:
                install.assets.server.put("system", "other.exe", asset_fixture.pack(b"other program"))
                if fault is not None:
                    install.assets.server.add_fault(fault)
                self.assertEqual(zor_rig.run_to_end(self.prefix, install, ["-debug"]), 0)
                box = self.press_box(exe, code)
                self.assertEqual(box["text"], self.box_text(code))
                self.wait_for_chain()
                self.assertEqual(read(install.file("zor.exe")), self.old if left == "old" else self.new)
                texts = zor_rig.messages(install.log())
                self.assertEqual(len(self.starts(texts)), 2, texts)
                self.assertEqual(zor_rig.error_lines(install.log()), [zor_rig.fatal_text(self.table, code, server=1)])
                self.assertEqual(zor_rig.standin_calls(install, "zorgame.exe"), [])

    def test_copy_blocked_by_a_folder_is_fatal_error_7(self):
        with self.install() as install:
            os.mkdir(install.file("zor-update.exe"))
            code, box = zor_rig.run_with_box(self.prefix, install, ["-debug"], match="(7)")
            self.assertEqual(code, 1)
            self.assertEqual(box["text"], zor_rig.fatal_text(self.table, 7, server=1))
            self.wait_for_chain()
            texts = zor_rig.messages(install.log())
            self.assertEqual(len(self.starts(texts)), 1)
            self.assertIn("Bootstrap executable out of date, copying myself to update exe", texts)
            self.assertEqual(zor_rig.error_lines(install.log()), [zor_rig.fatal_text(self.table, 7, server=1)])
            self.assertEqual(read(install.file("zor.exe")), self.old)
            self.assertTrue(os.path.isdir(install.file("zor-update.exe")))

    def test_library_without_a_digest_is_fatal_error_19(self):
        with self.install() as install:
            self.serve_launcher(install, self.old)
            os.remove(install.file("zorui_lite.dll"))
            install.assets.server.put("system", "zorui_lite.dll", asset_fixture.pack(b"MZ library stand-in"))
            install.assets.server.add_fault(Fault("assetserver/script/hash.php?f=system/zorui_lite.dll&*",
                                                  body=bytes(16)))
            code, box = zor_rig.run_with_box(self.prefix, install, ["-debug"], match="(19)")
            self.assertEqual(code, 1)
            self.assertEqual(box["text"], self.box_text(19))
            self.assertEqual(zor_rig.error_lines(install.log())[-1], zor_rig.fatal_text(self.table, 19, server=1))
            self.assertFalse(os.path.exists(install.file("zorui_lite.dll")))
            self.assertEqual([r["status"] for r in install.assets.server.requests
                              if r["path"].endswith("/system/zorui_lite.dll.lzma")], [200])

    def test_no_asset_server_is_fatal_error_1(self):
        # Every host of the settings is a loopback address where nothing listens. The box shows
        # 1 when the probe's first site answers, 15 when neither does; the log keeps 1.
        for answered, shown in ((True, 1), (False, 15)):
            with self.subTest(probe_answered=answered), \
                    zor_rig.Install(ini=zor_rig.FULL_INI, assets=False) as install:
                self.prefix.answer_probe(answered)
                try:
                    code, box = zor_rig.run_with_box(self.prefix, install, ["-debug"], match="(%d)" % shown)
                finally:
                    self.prefix.answer_probe(True)
                self.assertEqual(code, 1)
                self.assertEqual(box["text"], zor_rig.fatal_text(self.table, shown))
                log = install.log()
                self.assertEqual(zor_rig.error_lines(log), [zor_rig.fatal_text(self.table, 1)])
                texts = zor_rig.messages(log)
                self.assertEqual([t for t in texts if t.startswith("TryAssetServer - ")], [
                    "TryAssetServer - '127.0.1.3' with scripts on '127.0.1.4' does not work",
                    "TryAssetServer - '127.0.1.4' with scripts on '127.0.1.4' does not work"])
                self.assertNotIn("Bootstrapper::Run - step 7: SelfUpdate", texts)

if __name__ == "__main__":
    unittest.main(verbosity=2)
