"""Whole runs of zor.exe under Wine: the steps in their order, the log across runs, the old
log removed, the game options file, the services step's check for the TLS libraries and for a
failure of the archive layer, the game modules of a first installation, and a start-up that
sees the UI thread's "Shutdown" before its guarded steps."""

import os
import shutil
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import zor_rig  # noqa: E402
import asset_fixture  # noqa: E402

# The registry values these tests change, all deleted.
NO_VALUES = zor_rig.PrefixCase.NO_VALUES

STEP_NAMES = {
    6: "InitAssetManager", 7: "SelfUpdate", 8: "StartServices", 9: "CheckInstallation",
    10: "LoadHashCaches", 11: "WriteGameOptions", 12: "ReadManifest", 13: "RemoveObsoleteFiles",
    14: "UpdateFiles", 15: "PrepareLaunch", 16: "LaunchGame",
}


class StartupSequence(zor_rig.PrefixCase):
    def test_steps_in_order_and_log_kept_across_runs(self):
        with zor_rig.Install() as install:
            with open(install.file("zor.log"), "w") as old:
                old.write("old log\n")
            for run in (1, 2):
                self.assertEqual(zor_rig.run_to_end(self.prefix, install, ["-debug"]), 0)
                self.assertFalse(os.path.exists(install.file("zor.log")))
                if run == 1:
                    with open(install.file("zor.log"), "w") as old:
                        old.write("old log\n")
            log = install.log()
            texts = zor_rig.messages(log)
            starts = [i for i, text in enumerate(texts) if text.startswith("Entered bootstrapper at ")]
            self.assertEqual(len(starts), 2, texts)
            self.assertEqual(starts[0], 0)
            for begin, end in ((starts[0], starts[1]), (starts[1], len(texts))):
                run = texts[begin:end]
                steps = [text for text in run if text.startswith("Bootstrapper::Run - step ")]
                self.assertEqual(steps, ["Bootstrapper::Run - step %d: %s" % (n, STEP_NAMES[n])
                                         for n in range(6, 17)])
                self.assertEqual(run[1], "Running with -debug")
                self.assertIn("Bootstrap exits normally", run)
                self.assertGreater(run.index("Bootstrap exits normally"),
                                   run.index("Bootstrapper::Run - step 16: LaunchGame"))
                self.assertEqual(run[-1], "Terminating UI thread")
                self.assertNotIn("User cancelled!", run)
                self.assertEqual(zor_rig.error_lines(log[begin:end]), [])

    def test_without_debug_only_information_and_above(self):
        with zor_rig.Install() as install:
            self.assertEqual(zor_rig.run_to_end(self.prefix, install), 0)
            log = install.log()
            self.assertTrue(all(level >= 100 for level, _ in log), log)
            texts = zor_rig.messages(log)
            self.assertTrue(texts[0].startswith("Entered bootstrapper at "), texts)
            self.assertEqual(texts[1:], ["Bootstrap exits normally"])

    def test_game_options_file_with_defaults(self):
        with zor_rig.Install() as install:
            self.assertEqual(zor_rig.run_to_end(self.prefix, install), 0)
            options = zor_rig.read_startup_options(install.file("dededa_startup.xml"))
            self.assertEqual(options, {"assetserver": "download.zor.example.com",
                                       "tournamentlistserver": "www.zor.example.com",
                                       "useproxy": "false"})

    def test_acquisition_class_one_leaves_game_options_alone(self):
        for source, written in (("D123", False), ("NET7", True), ("d123", True)):
            with self.subTest(source=source), zor_rig.Install() as install:
                self.prefix.set_registry({"AcquisitionSource": source})
                with open(install.file("dededa_startup.xml"), "w") as earlier:
                    earlier.write("earlier")
                self.assertEqual(zor_rig.run_to_end(self.prefix, install), 0)
                with open(install.file("dededa_startup.xml")) as after:
                    self.assertEqual(after.read() != "earlier", written)

    def test_first_install_enables_modules_by_market_and_class(self):
        # (registry values, common archive present, modules enabled, hood): the preference file
        # and the archive files the services step leaves. Without a common archive the asset
        # list is fetched into a new one, but the fixture serves no manifest: error 8.
        four = "blackjack;casinoholdem;roulette;videopoker"
        cases = (
            ({}, False, four, 1),
            ({"AcquisitionSource": "D1"}, False, four, 1),
            ({"AcquisitionSource": "NET7"}, False, None, 1),
            ({"Hood": "FR"}, False, None, 2),
            ({"Hood": "IT"}, False, None, 3),
            ({"Installed": "1"}, False, None, 1),
            ({}, True, None, 1),
        )
        for registry, archive, modules, hood in cases:
            with self.subTest(registry=registry, archive=archive), \
                    zor_rig.Install(assets={"common": archive}) as install:
                self.prefix.set_registry(dict(NO_VALUES, **registry))
                code = zor_rig.run_to_end(self.prefix, install, ["-debug"])
                self.assertEqual(asset_fixture.read_modules_preference(install.file("preferences.xml")), modules)
                enabled = modules.split(";") if modules else ()
                groups = asset_fixture.needed_groups(hood, enabled)
                self.assertEqual(set(os.listdir(install.file("cache"))), {g + ".arc" for g in groups})
                for group in groups:
                    self.assertEqual(asset_fixture.check_archive(install.file("cache/%s.arc" % group)), [], group)
                texts = zor_rig.messages(install.log())
                if archive:
                    self.assertEqual(code, 0)
                    self.assertIn("Bootstrap exits normally", texts)
                else:
                    self.assertEqual(code, 1)
                    # The market's language words the message; its first line carries the code
                    # and the fixture's server number.
                    self.assertIn("(8) server 1:", zor_rig.error_lines(install.log())[-1].split("\n")[0])

    def test_missing_tls_library_is_fatal_error_19(self):
        with zor_rig.Install(tls_libraries=False) as install:
            # With the splash up the fatal error's box shows; it is pressed.
            code, _ = zor_rig.run_with_box(self.prefix, install, ["-debug"])
            self.assertEqual(code, 1)
            errors = zor_rig.error_lines(install.log())
            # The download asked the fixture, so the message names its server.
            self.assertEqual(errors, [zor_rig.fatal_text(self.table, 19, server=1)])
            texts = zor_rig.messages(install.log())
            self.assertTrue(any(t.startswith('OpenRequest("') and "/system/" in t and t.endswith('.dll.lzma")')
                                for t in texts), texts)
            self.assertNotIn("Bootstrapper::Run - step 9: CheckInstallation", texts)
            self.assertNotIn("Bootstrap exits normally", texts)

    def run_driver(self, install, mode, box=False):
        """The launcher run of the fatal-error driver in one of its run modes; its exit code.
        With box, the one message box it shows is pressed first."""
        driver = install.file("launcher_fatal_driver.exe")
        shutil.copy(zor_rig.built("tests", "launcher", "launcher_fatal_driver.exe"), driver)
        process = self.prefix.start([zor_rig.windows_path(driver), mode, "-debug"], cwd=install.path)
        if box:
            found, boxes = zor_rig.find_boxes(self.prefix, exe="launcher_fatal_driver.exe")
            if not found:
                process.kill()
                process.wait()
                raise AssertionError("no message box; boxes seen: %r" % boxes)
        return zor_rig.wait_exit(process)

    def test_archive_layer_failure_is_fatal_error_13(self):
        with zor_rig.Install() as install:
            self.assertEqual(self.run_driver(install, "archive-failure", box=True), 1)
            log = install.log()
            self.assertEqual(zor_rig.error_lines(log), ["Failed to open file", zor_rig.fatal_text(self.table, 13)])
            texts = zor_rig.messages(log)
            self.assertLess(texts.index("Bootstrapper::Run - step 8: StartServices"),
                            texts.index("Failed to open file"))
            self.assertNotIn("Initialised archive asset manager", texts)
            self.assertNotIn("Bootstrapper::Run - step 9: CheckInstallation", texts)

    def test_stop_before_the_guarded_steps(self):
        with zor_rig.Install() as install:
            self.assertEqual(self.run_driver(install, "cancelled-run"), 0)
            texts = zor_rig.messages(install.log())
            steps = [text for text in texts if text.startswith("Bootstrapper::Run - step ")]
            self.assertEqual(steps, ["Bootstrapper::Run - step 6: InitAssetManager",
                                     "Bootstrapper::Run - step 15: PrepareLaunch"])
            self.assertEqual(texts.count("User cancelled!"), 1)
            self.assertLess(texts.index("User cancelled!"), texts.index(steps[1]))
            self.assertIn("Unrecognised parameter 'cancelled-run' ignored", texts)
            # The pre-launch step ran without compaction, and no game was started.
            self.assertFalse([text for text in texts if text.startswith("Compact archive")])
            self.assertNotIn("Spawning poker", texts)
            self.assertEqual(zor_rig.standin_calls(install, "zorgame.exe"), [])
            self.assertNotIn("Bootstrap exits normally", texts)
            # The archives were never opened, so the UI thread ends the process at the shutdown.
            self.assertEqual(texts[-2:], ["Terminating UI thread",
                                          "Bootstrap canceled during initialisation - terminating process"])
            self.assertFalse(os.path.exists(install.file("dededa_startup.xml")))


if __name__ == "__main__":
    unittest.main(verbosity=2)
