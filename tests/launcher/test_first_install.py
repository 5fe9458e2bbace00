"""The whole first install against a served build and the TLS logging fixture: from a folder
holding zor.exe and zor.ini, the run fetches the libraries, the lists, the manifest and the
game, makes the archives, the four modules, the shortcuts and the game options, sends its
events in order and starts the game once; a rerun in that folder fetches nothing; archives
left with much free space are compacted before the game starts; downloads that fail or bring
the wrong bytes end in fatal error 11, a game file that is no program in fatal error 12, a
failing list or manifest in fatal errors 10, 8 and 9, a manifest naming a loose file that
Windows would open as another in fatal error 9, an update copy that cannot start in 5, an
archive the archive layer refuses in 13 and a library without a dialog in 22."""

import contextlib
import os
import re
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import asset_fixture  # noqa: E402
import served_install  # noqa: E402
import zor_rig  # noqa: E402

EVENTS = ["Bootstrapper start", "Bootstrapper has d3d", "Got server stores", "Got manifest", "Updating files",
          "Bootstrapper updated files", "Bootstrapper launching zorgame"]
SHORTCUTS = {"Play ZOR Lite.lnk": ("-lite", "ZOR Lite"), "Play ZOR (low detail).lnk": ("-minspec", "ZOR (low detail)")}


def golden_command_line(run):
    """The game's command line for the hosts of the run's zor.ini and the fixture's port."""
    game, web = run.ini["GameServerStrings"], run.ini["WebConnectionStrings"]
    return ('"zorgame.exe" -zor -usearchive -assetserver "%s" -assetserverport %d -assetscriptserver "%s" -debug '
            '-authserver "%s" -profileserver "%s" -accountsserver %s -webserver %s -loggingserver "%s"'
            % (run.build.address, run.build.server.port, web["SecondaryAssetsSite"], game["AuthServer"],
               web["ProfilesSite"], web["AccountsComSite"], web["ComSite"], game["LoggingServer"]))


def lnkinfo_fields(path):
    out = subprocess.run(["lnkinfo", path], capture_output=True, text=True, check=True, timeout=60).stdout
    fields = {}
    for line in out.splitlines():
        key, colon, value = line.strip().partition(":")
        if colon:
            fields.setdefault(key.strip(), value.strip())
    return fields


class FirstInstall(zor_rig.PrefixCase):
    def test_first_install_then_rerun(self):
        with served_install.FirstInstall() as run:
            self.assertEqual(sorted(os.listdir(run.install.path)), ["zor.exe", "zor.ini"])
            code = run.run(self.prefix, timeout=240)
            texts = run.texts()
            self.assertEqual(0, code, texts[-20:])
            self.assertEqual([], run.install.boxes)
            self.assertEqual([], zor_rig.error_lines(run.install.log()))
            for name, contents in run.build.loose.items():
                with open(run.file(run.build.digest_name(name)), "rb") as f:
                    self.assertTrue(f.read() == contents, name)
            with open(run.file("system-hashes.cache"), "rb") as f:
                self.assertEqual(run.build.system_list(), f.read())
            self.check_archives(run)
            self.assertEqual(served_install.FIRST_INSTALL_MODULES,
                             asset_fixture.read_modules_preference(run.file("preferences.xml")))
            self.check_shortcuts()
            options = zor_rig.read_startup_options(run.file("dededa_startup.xml"))
            web = run.ini["WebConnectionStrings"]
            self.assertEqual({"assetserver": web["AssetsSite"], "tournamentlistserver": web["ComSite"],
                              "useproxy": "false"}, options)
            records = run.records()
            self.assertEqual(EVENTS, served_install.event_texts(records))
            self.assertEqual("1 files needed update", records[EVENTS.index("Bootstrapper updated files")][1])
            self.assertEqual([golden_command_line(run) + " -firstinstall"], [c["commandLine"] for c in run.game_calls()])
            fetched = [path for kind, path, status in run.build.lzma_requests()]
            self.assertEqual(sorted([run.build.digest_name(n) for n in run.build.loose if n != "@zor.exe"]
                                    + ["assets-hashes.cache", "manifest.xml", "system-hashes.cache"]), sorted(fetched))
            self.assertEqual(1, len(run.build.script_requests("getsize.php")))
            self.assertEqual("@zorgame.exe\n", run.build.script_requests("getsize.php")[0]["body"])
            self.assertEqual([], [n for n in os.listdir(run.file("cache")) if n.endswith(".tmp")])

            # The rerun in the same folder finds everything current.
            run.build.server.clear_log()
            code = run.run(self.prefix, timeout=240)
            self.assertEqual(0, code, run.texts()[-20:])
            self.assertEqual([], run.build.lzma_requests())
            self.assertEqual([], run.build.script_requests("getsize.php"))
            records = run.records(2)[len(EVENTS):]
            self.assertIn(("B5: Bootstrapper updated files", "0 files needed update"), records)
            self.assertNotIn("Updating files", served_install.event_texts(records))
            self.assertEqual(golden_command_line(run), run.game_calls()[-1]["commandLine"])
            self.assertEqual(2, len(run.game_calls()))

    def check_archives(self, run):
        modules = served_install.FIRST_INSTALL_MODULES.split(";")
        groups = asset_fixture.needed_groups(1, modules)
        self.assertEqual({g + ".arc" for g in groups}, set(os.listdir(run.file("cache"))))
        for group in groups:
            self.assertEqual([], asset_fixture.check_archive(run.file("cache/%s.arc" % group)), group)
        common = asset_fixture.archive_members(run.file("cache/common.arc"))
        self.assertEqual(run.build.manifest, common["manifest.xml"])
        self.assertEqual(run.build.asset_list(), common["assets-hashes.cache"])
        self.assertEqual({"manifest.xml": run.build.digest("manifest.xml"),
                          "assets-hashes.cache": run.build.digest("assets-hashes.cache", run.build.asset_list())},
                         asset_fixture.read_store(common["store.hash"]))

    def check_shortcuts(self):
        folder = os.path.join(self.prefix.path, "drive_c", "ProgramData", "Microsoft", "Windows", "Start Menu",
                              "Programs", "ZOR")
        # Wine's Internet-shortcut object gives no IShellLinkW: the ".url" is not made there.
        self.assertEqual(sorted(SHORTCUTS), sorted(n for n in os.listdir(folder) if n.endswith(".lnk")))
        for name, (arguments, description) in SHORTCUTS.items():
            fields = lnkinfo_fields(os.path.join(folder, name))
            self.assertEqual((zor_rig.INSTALLED["InstallDirectory"] + "\\zor.exe", arguments, description),
                             (fields.get("Local path"), fields.get("Command line arguments"), fields.get("Description")))

    def test_archives_with_much_free_space_are_compacted(self):
        # A rerun's obsolete-file step removes an unlisted member stored ahead of a kept one; the
        # kept one then moves down and the file shrinks, before the game starts.
        with served_install.FirstInstall() as run:
            self.assertEqual(0, run.run(self.prefix, timeout=240))
            poker = run.file("cache/poker.arc")
            kept = os.urandom(3000)
            with open(poker, "wb") as f:
                f.write(asset_fixture.build_archive({"a-unlisted.dds": os.urandom(200000), "internal.xml": kept}))
            before = os.path.getsize(poker)
            self.assertEqual(0, run.run(self.prefix, timeout=240))
            texts = run.texts()
            lines = [t for t in texts if t.startswith("Compact archive-Before:")]
            self.assertEqual(1, len(lines), lines)
            numbers = [int(n) for n in re.findall(r"\d+", lines[0])]
            self.assertEqual(numbers[0] - numbers[1], numbers[2])
            self.assertGreater(numbers[2], 200000)
            self.assertIn("Spawning poker", texts[texts.index(lines[0]):])
            self.assertLess(os.path.getsize(poker), before - 190000)
            self.assertEqual([], asset_fixture.check_archive(poker))
            members = asset_fixture.archive_members(poker)
            self.assertNotIn("a-unlisted.dds", members)
            self.assertEqual(kept, members["internal.xml"])

    def test_failed_downloads_are_fatal_error_11(self):
        # (case, fault on the game's download) -- all before the game is started.
        cases = (
            ("server error", lambda b: b.fail("@zorgame.exe", 500)),
            ("not found", lambda b: b.fail("@zorgame.exe", 404)),
            ("cut body", lambda b: b.cut("@zorgame.exe", 2000)),
            ("wrong bytes", lambda b: b.wrong_bytes("@zorgame.exe", b"not the game", matching_digest=False)),
            ("wrong bytes, no digest", lambda b: (b.wrong_bytes("@zorgame.exe", b"not the game", matching_digest=False),
                                                  b.no_digest("@zorgame.exe"))),
        )
        for label, fault in cases:
            with self.subTest(label), served_install.FirstInstall() as run:
                fault(run.build)
                code = run.run(self.prefix, timeout=240)
                self.assert_fatal(run, code, 11, shown=11)
                self.assertFalse(os.path.exists(run.file("zorgame.exe")))
                self.assertEqual([], run.game_calls())
                self.assertNotIn("Bootstrapper updated files", served_install.event_texts(run.records()))

    def test_lists_and_manifest_that_fail_are_fatal(self):
        # (case, fault, raised code, code the box shows)
        cases = (
            ("system list fails", lambda b: b.fail("@system-hashes.cache", 500), 10, 10),
            ("manifest not found", lambda b: b.fail("manifest.xml", 404), 8, 8),
            ("manifest not xml", lambda b: b.wrong_bytes("manifest.xml", b"not a manifest", matching_digest=True), 9, 9),
        )
        for label, fault, raised, shown in cases:
            with self.subTest(label), served_install.FirstInstall() as run:
                fault(run.build)
                code = run.run(self.prefix, timeout=240)
                self.assert_fatal(run, code, raised, shown)
                self.assertFalse(os.path.exists(run.file("zorgame.exe")))
                self.assertEqual([], run.build.script_requests("getsize.php"))

    def test_names_windows_opens_as_another_file_are_fatal_error_9(self):
        # The manifest lists a loose file that Windows would write over the lite library; the
        # system list vouches for its bytes under that name.
        with served_install.FirstInstall(served={"extra_loose": {"@zorui_lite.dll.": b"MZ not the library"}}) as run:
            code = run.run(self.prefix, timeout=240)
            self.assert_fatal(run, code, 9, shown=9)
            with open(run.file("zorui_lite.dll"), "rb") as f:
                self.assertTrue(f.read() == run.build.loose["@zorui_lite.dll"])
            self.assertEqual([], [p for kind, p, status in run.build.lzma_requests() if p.startswith("zorui_lite.dll.")])
            self.assertEqual([], run.game_calls())

    def test_game_that_is_no_program_is_fatal_error_12(self):
        with served_install.FirstInstall() as run:
            run.build.wrong_bytes("@zorgame.exe", b"MZ but no program", matching_digest=True)
            code = run.run(self.prefix, timeout=240)
            self.assert_fatal(run, code, 12, shown=12)
            with open(run.file("zorgame.exe"), "rb") as f:
                self.assertEqual(b"MZ but no program", f.read())
            self.assertIn("Bootstrapper launching zorgame", served_install.event_texts(run.records()))

    def test_start_up_faults_are_fatal(self):
        # (case, served-build options, what the case holds or writes before the run, code)
        def broken_archive(run):
            os.makedirs(run.file("cache"))
            with open(run.file("cache/common.arc"), "wb") as f:
                f.write(b"not an archive" * 64)
        with open(zor_rig.built("tools", "standins", "zorui_record_createfails.dll"), "rb") as f:
            no_dialog = f.read()
        cases = (
            ("the update copy cannot start", {"newer_launcher": True},
             lambda run: zor_rig.Holder(self.prefix, file=zor_rig.windows_path(run.file("zor-update.exe"))), 5),
            ("an archive the archive layer refuses", {}, broken_archive, 13),
            ("a user-interface library without a dialog", {"extra_loose": {"@zorui_win.dll": no_dialog}}, None, 22),
        )
        for label, served, prepare, code in cases:
            with self.subTest(label), served_install.FirstInstall(served=served) as run, \
                    contextlib.ExitStack() as held:
                made = prepare(run) if prepare else None
                if made is not None:
                    held.enter_context(made)
                exit_code = run.run(self.prefix, timeout=240)
                self.assert_fatal(run, exit_code, code, code)
                self.assertEqual([], run.game_calls())

    def assert_fatal(self, run, code, raised, shown):
        """Exit code 1, the log keeps the raised code, the box shows what the probe decided (the
        prefix answers the probe, so a checked code shows itself)."""
        self.assertEqual(1, code)
        errors = zor_rig.error_lines(run.install.log())
        self.assertEqual(zor_rig.fatal_text(self.table, raised, server=1), errors[-1])
        self.assertEqual([zor_rig.fatal_text(self.table, shown, server=1)], [b["text"] for b in run.install.boxes])
        self.assertNotIn("Bootstrap exits normally", run.texts())


if __name__ == "__main__":
    unittest.main(verbosity=2)
