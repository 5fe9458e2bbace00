"""zor.exe's command line in whole runs: each option once, a value option as the last word,
unknown words logged and skipped, refused values, "-dontupdate" going back to the folder the
launcher was started from, a launcher in a folder with blanks switching to that folder, and a
launcher started by bare name staying in the current folder."""

import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import zor_rig  # noqa: E402

# (options after "-debug", asset server line, proxy line, unrecognised words, warnings, fatal
# error or None). The rig's options that point a run at its asset-server fixture (127.0.0.1 and
# the fixture's port, given first) take the place of the settings file's host, and the settings
# file names the fixture as script host. A row's own host still gets its files from the host the
# script host names; a row's own port finds no asset server: fatal error 1 after the options.
# "-update" is left out: its run hands over to a restarted launcher (test_self_update.py).
FIXTURE = "127.0.0.1:{port}"
CASES = (
    ([], FIXTURE, False, [], [], None),
    (["-assetserver", "127.0.2.1"], "127.0.2.1:{port}", False, [], [], None),
    (["-server", "127.0.0.1"], FIXTURE, False, [], [], None),
    (["-assetserverport", "8080"], "127.0.0.1:8080", False, [], [], 1),
    (["-useproxy"], FIXTURE, True, [], [], None),
    (["-updated", "-lite", "-minspec", "-buildnumber", "123", "-systembuildnumber", "45"],
     FIXTURE, False, [], [], None),
    (["-assetserverport"], FIXTURE, False, [], [], None),
    (["-assetserver"], FIXTURE, False, [], [], None),
    (["bogus", "-Debug", "-useProxy"], FIXTURE, False, ["bogus", "-Debug", "-useProxy"], [], None),
    (["-assetserver", "evil.test -webserver x"], FIXTURE, False, [],
     ["ApplyCommandLine - 'evil.test -webserver x' is not a host name, ignored"], None),
    (["-assetserver", "-useproxy"], FIXTURE, False, [],
     ["ApplyCommandLine - '-useproxy' is not a host name, ignored"], None),
    (["-buildnumber", "12/../x"], FIXTURE, False, [],
     ["ApplyCommandLine - build number '12/../x' is not a number, ignored"], None),
)


class CommandLine(zor_rig.PrefixCase):
    NO_VALUES = {}

    def test_options(self):
        for options, server, proxy, unrecognised, warnings, fatal in CASES:
            with self.subTest(options=options), zor_rig.Install(ini=zor_rig.FULL_INI) as install:
                # The build numbers' builds serve what the fixture's own build does: the
                # self-update and the hash lists ask them for their files and digests.
                served = os.path.join(install.assets.server.root, "assetserver")
                for build in ("build-45", "build-123"):
                    shutil.copytree(os.path.join(served, "build-1"), os.path.join(served, build))
                code = zor_rig.run_to_end(self.prefix, install, ["-debug"] + options)
                log = install.log()
                texts = zor_rig.messages(log)
                self.assertIn("Using asset server '%s'" % server.format(port=install.assets.server.port), texts)
                self.assertIn("Using IE configured proxy" if proxy else "Using direct connection (no proxy)",
                              texts)
                self.assertEqual([text for text in texts if text.startswith("Unrecognised parameter")],
                                 ["Unrecognised parameter '%s' ignored" % word for word in unrecognised])
                self.assertEqual([text for level, text in log if level == 200], warnings)
                self.assertEqual(texts.count("Running with -debug"), 1)
                if fatal is not None:
                    self.assertEqual(code, 1)
                    self.assertEqual(zor_rig.error_lines(log)[-1].split("\n")[0], "Error (%d) server 0:" % fatal)
                    continue
                self.assertEqual(code, 0)
                self.assertIn("Bootstrap exits normally", texts)
                game_options = zor_rig.read_startup_options(install.file("dededa_startup.xml"))
                self.assertEqual(game_options["assetserver"], "127.0.1.3")
                self.assertEqual(game_options["useproxy"], "true" if proxy else "false")

    def test_dontupdate_goes_back_to_the_start_folder(self):
        for dont_update in (False, True):
            with self.subTest(dont_update=dont_update), zor_rig.Install() as install:
                start = tempfile.mkdtemp(prefix="zor-start-")
                # After "-dontupdate" the start folder is the working folder of every later step,
                # the game client's start included.
                install.copy_working_files(start)
                try:
                    args = ["-dontupdate"] if dont_update else []
                    self.assertEqual(zor_rig.run_to_end(self.prefix, install, args, cwd=start), 0)
                    written_in = start if dont_update else install.path
                    other = install.path if dont_update else start
                    self.assertTrue(os.path.exists(os.path.join(written_in, "dededa_startup.xml")))
                    self.assertFalse(os.path.exists(os.path.join(other, "dededa_startup.xml")))
                    self.assertTrue(os.path.exists(install.file("zor_log.log")))
                    self.assertFalse(os.path.exists(os.path.join(start, "zor_log.log")))
                    # The stand-in records its runs beside itself.
                    self.assertTrue(os.path.exists(os.path.join(written_in, "zorgame_calls.jsonl")))
                    self.assertFalse(os.path.exists(os.path.join(other, "zorgame_calls.jsonl")))
                finally:
                    shutil.rmtree(start, ignore_errors=True)

    def test_program_in_a_folder_with_blanks_switches_to_it(self):
        with zor_rig.Install(folder_prefix="zor install ") as install:
            start = tempfile.mkdtemp(prefix="zor-start-")
            try:
                # Wine quotes word 0 of the command line, since it holds blanks.
                self.assertEqual(zor_rig.run_to_end(self.prefix, install, ["-debug"], cwd=start), 0)
                self.assertTrue(os.path.exists(install.file("dededa_startup.xml")))
                self.assertEqual(os.listdir(start), [])
                texts = zor_rig.messages(install.log())
                self.assertEqual([text for text in texts if text.startswith("Unrecognised parameter")], [])
                self.assertIn("Bootstrap exits normally", texts)
            finally:
                shutil.rmtree(start, ignore_errors=True)

    def test_bare_program_name_keeps_the_current_folder(self):
        with zor_rig.Install() as install:
            start = tempfile.mkdtemp(prefix="zor-start-")
            install.copy_working_files(start)
            try:
                # cmd finds zor.exe through the search path and passes the command line as typed.
                process = self.prefix.start(["cmd", "/c", "zor.exe", "-debug"] + install.asset_args(), cwd=start,
                                            extra_env={"WINEPATH": zor_rig.windows_path(install.path)})
                self.assertEqual(zor_rig.wait_exit(process), 0)
                self.assertTrue(os.path.exists(os.path.join(start, "zor_log.log")))
                self.assertTrue(os.path.exists(os.path.join(start, "dededa_startup.xml")))
                self.assertFalse(os.path.exists(install.file("zor_log.log")))
                self.assertFalse(os.path.exists(install.file("dededa_startup.xml")))
            finally:
                shutil.rmtree(start, ignore_errors=True)


if __name__ == "__main__":
    unittest.main(verbosity=2)
