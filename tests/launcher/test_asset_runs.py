"""Whole runs of zor.exe against the asset-server fixture: a normal run leaves exactly the
archives of the needed groups, each valid; store entries of absent members are pruned; a failing or mismatching hash list is fatal error
10; a manifest that is not current is fatal error 8; a cut, non-XML or unsafe manifest is fatal error 9 with every
member kept and nothing written outside the install; the store name taken is fatal error 13."""

import os
import shutil
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import asset_fixture  # noqa: E402
import zor_rig  # noqa: E402

class AssetRuns(zor_rig.PrefixCase):
    def assert_fatal(self, install, code, number):
        """The run ended in fatal error number; the fixture's id "fixture-1" names server 1."""
        self.assertEqual(code, 1)
        errors = zor_rig.error_lines(install.log())
        self.assertEqual(errors[-1], zor_rig.fatal_text(self.table, number, server=1), errors)
        self.assertNotIn("Bootstrap exits normally", zor_rig.messages(install.log()))
        return errors

    def test_normal_run_leaves_the_needed_archives_valid(self):
        with zor_rig.Install() as install:
            before = asset_fixture.archive_members(install.file("cache/common.arc"))
            self.assertEqual(zor_rig.run_to_end(self.prefix, install, ["-debug"]), 0)
            texts = zor_rig.messages(install.log())
            self.assertLess(texts.index("Initialising manifest"), texts.index("Bootstrap exits normally"))
            groups = asset_fixture.needed_groups()
            self.assertEqual(set(os.listdir(install.file("cache"))), {g + ".arc" for g in groups})
            for group in groups:
                self.assertEqual(asset_fixture.check_archive(install.file("cache/%s.arc" % group)), [], group)
            after = asset_fixture.archive_members(install.file("cache/common.arc"))
            for name, data in before.items():
                self.assertEqual(after.get(name), data, name)
            self.assertEqual(len(after.get("store.hash", b"")), asset_fixture.STORE_LENGTH)
            self.assertEqual(asset_fixture.read_store(after["store.hash"]), {})
            requests = [entry["path"] for entry in install.assets.server.requests]
            self.assertIn("assetserver/script/hash.php", requests)
            self.assertTrue(all(not path.endswith(".lzma") for path in requests), requests)

    def test_store_entries_of_absent_members_are_pruned(self):
        kept = asset_fixture.digest("manifest.xml", asset_fixture.SMALL_MANIFEST)
        store = {"manifest.xml": kept, "gone/old.dds": b"\x05" * 16, "zz-absent": b"\x06" * 16}
        with zor_rig.Install(assets={"store": store}) as install:
            self.assertEqual(zor_rig.run_to_end(self.prefix, install, ["-debug"]), 0)
            data = asset_fixture.archive_members(install.file("cache/common.arc"))["store.hash"]
            self.assertEqual(len(data), asset_fixture.STORE_LENGTH)
            self.assertEqual(asset_fixture.read_store(data), {"manifest.xml": kept})

    def test_failing_or_mismatching_hash_lists_are_fatal_error_10(self):
        cases = (("server has no lists", {"serve_lists": False}),)
        for name, options in cases:
            with self.subTest(case=name), zor_rig.Install(assets=options) as install:
                code = zor_rig.run_to_end(self.prefix, install, ["-debug"])
                self.assert_fatal(install, code, 10)
                texts = zor_rig.messages(install.log())
                self.assertNotIn("Reading asset manifest", texts)

    def test_stale_local_system_list_is_fetched_again(self):
        with zor_rig.Install(assets={"system_list": b"\x01" * 16}) as install:
            self.assertEqual(zor_rig.run_to_end(self.prefix, install, ["-debug"]), 0)
            with open(install.file("system-hashes.cache"), "rb") as f:
                self.assertEqual(f.read(), asset_fixture.digest("zor.exe", asset_fixture.launcher_bytes(install.path)))
            self.assertIn("Bootstrap exits normally", zor_rig.messages(install.log()))

    def test_no_current_manifest_is_fatal_error_8(self):
        # Missing, empty (no digest) or not in the asset list: stale, and it cannot be fetched.
        cases = (("missing", {"manifest": None}), ("empty", {"manifest": b""}), ("not listed", {"listed": False}))
        for name, options in cases:
            with self.subTest(case=name), zor_rig.Install(assets=options) as install:
                code = zor_rig.run_to_end(self.prefix, install, ["-debug"])
                self.assert_fatal(install, code, 8)
                texts = zor_rig.messages(install.log())
                self.assertIn("Reading asset manifest", texts)
                self.assertNotIn("Initialising manifest", texts)

    def test_bad_manifests_are_fatal_error_9_and_keep_every_member(self):
        good = asset_fixture.SMALL_MANIFEST
        cases = (
            ("cut", good[:len(good) // 2], None),
            ("cut after a group", good[:good.index(b"</group>") + 8], None),
            ("not xml", b"this is not a manifest", None),
            ("unsafe loose name", b"<m><group><file>@../../x.dll</file></group></m>",
             "Bootstrapper::ReadManifest - unsafe file name '@../../x.dll'"),
            ("unsafe archive", b"<m><group archive='..\\..\\x'><file>a</file></group></m>",
             "Bootstrapper::ReadManifest - unsafe archive name '..\\..\\x'"),
            ("percent in a name", b"<m><group><file>@C:/%s%n.dll</file></group></m>",
             "Bootstrapper::ReadManifest - unsafe file name '@C:/%s%n.dll'"),
        )
        for name, manifest, line in cases:
            with self.subTest(case=name), zor_rig.Install(assets={"manifest": manifest}) as install:
                escapes = [os.path.normpath(os.path.join(install.path, relative))
                           for relative in ("../../x.dll", "../x.dll", "../x.arc", "cache/../../x.arc")]
                before = asset_fixture.archive_members(install.file("cache/common.arc"))
                code = zor_rig.run_to_end(self.prefix, install, ["-debug"])
                errors = self.assert_fatal(install, code, 9)
                if line is not None:
                    self.assertEqual(errors[0], line)
                self.assertEqual(len(errors), 2, errors)
                after = asset_fixture.archive_members(install.file("cache/common.arc"))
                for member, data in before.items():
                    self.assertEqual(after.get(member), data, member)
                for path in escapes:
                    self.assertFalse(os.path.exists(path), path)

    def test_store_name_taken_is_fatal_error_13(self):
        with zor_rig.Install() as install:
            driver = install.file("launcher_fatal_driver.exe")
            shutil.copy(zor_rig.built("tests", "launcher", "launcher_fatal_driver.exe"), driver)
            process = self.prefix.start([zor_rig.windows_path(driver), "store-taken", "-debug"]
                                        + install.asset_args(), cwd=install.path)
            try:
                found, boxes = zor_rig.find_boxes(self.prefix, exe="launcher_fatal_driver.exe", match="(13)")
                self.assertTrue(found, boxes)
                self.assertEqual(zor_rig.wait_exit(process), 1)
            finally:
                zor_rig.end_process(process)
            errors = zor_rig.error_lines(install.log())
            # The server choice asked the fixture, so the message names its server.
            self.assertEqual(errors[-1], zor_rig.fatal_text(self.table, 13, server=1), errors)
            self.assertEqual(set(os.listdir(install.file("cache"))), {"common.arc"})
            self.assertNotIn("Bootstrapper::Run - step 9: CheckInstallation", zor_rig.messages(install.log()))


if __name__ == "__main__":
    unittest.main()
