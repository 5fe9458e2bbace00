"""The installation step of a whole run: without InstallDirectory the launcher asks, with Yes
and No, whether to open the home page, logs the message and which answer it got, and ends with
exit code 1 either way (the browser is disabled in the prefix). With it, the three Start-menu
shortcuts go to the Programs folder's "ZOR" folder, which a first install lacks, and the
DirectX check passes under Wine's diagnostics provider. Launchers in folders named with
Cyrillic, CJK and Latin-1 letters and blanks, started by full path from another folder, work
in their own folder, and the links name that install directory letter for letter."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import shell_link  # noqa: E402
import zor_rig  # noqa: E402

HOME_PAGE = "http://www.zor.example.com/"


class NotInstalled(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.table = zor_rig.load_translations()
        cls.display = zor_rig.Display()
        cls.prefix = zor_rig.WinePrefix(cls.display)
        cls.prefix.env["WINEDLLOVERRIDES"] = zor_rig.DLL_OVERRIDES + ";winebrowser.exe=d"

    @classmethod
    def tearDownClass(cls):
        cls.prefix.close()
        cls.display.close()

    def test_prompt_answers(self):
        message = zor_rig.translate(self.table, "TXT_MSG_INSTALL_FAILED")
        caption = zor_rig.translate(self.table, "TXT_MSG_INSTALLATION_ERROR")
        for press, line in (("yes", "Directing to given url [%s]"), ("no", "Not directing to given url [%s]")):
            with self.subTest(press=press), zor_rig.Install() as folder:
                code, box = zor_rig.run_with_box(self.prefix, folder, press=press)
                self.assertEqual(code, 1)
                self.assertEqual(box["caption"], caption)
                self.assertEqual(box["text"], message.replace("\r\n", "\n").strip("\n"))
                self.assertEqual(box["buttons"], ["&Yes", "&No"])
                log = folder.log()
                self.assertIn((1000, message), log)
                self.assertIn((100, line % HOME_PAGE), log)
                self.assertEqual(zor_rig.standin_calls(folder, "zorgame.exe"), [])


class Installed(unittest.TestCase):
    def test_shortcuts_and_directx(self):
        # The launcher shows its splash from step 6 on: a display is needed.
        with zor_rig.Display() as display, zor_rig.WinePrefix(display) as prefix, zor_rig.Install() as folder:
            prefix.set_registry(zor_rig.INSTALLED)
            programs = os.path.join(prefix.path, "drive_c", "ProgramData", "Microsoft", "Windows", "Start Menu",
                                    "Programs", "ZOR")
            self.assertFalse(os.path.exists(programs))
            code = zor_rig.wait_exit(prefix.start([folder.exe(), "-debug"] + folder.asset_args(), cwd=folder.path))
            texts = zor_rig.messages(folder.log())
            self.assertIn("DirectX 9.c or greater is installed", texts)
            self.assertEqual(code, 0, texts)
            made = sorted(os.listdir(programs))
            # Wine's Internet-shortcut object gives no IShellLinkW: the ".url" is not made there.
            self.assertEqual([name for name in made if name.endswith(".lnk")],
                             ["Play ZOR (low detail).lnk", "Play ZOR Lite.lnk"])
            # The run goes on to the game client, started once from the launcher's folder.
            calls = zor_rig.standin_calls(folder, "zorgame.exe")
            self.assertEqual(len(calls), 1)
            self.assertTrue(calls[0]["commandLine"].startswith('"zorgame.exe" '), calls[0])
            self.assertEqual(calls[0]["workingFolder"].rstrip("\\"), zor_rig.windows_path(folder.path))
            self.assertIn("Spawning poker", texts)
            self.assertIn("Bootstrap exits normally", texts)



class WideFolders(zor_rig.PrefixCase):
    def test_runs_in_folders_beyond_latin_1(self):
        programs = os.path.join(self.prefix.path, "drive_c", "ProgramData", "Microsoft", "Windows", "Start Menu",
                                "Programs", "ZOR")
        for name in ("zor Жук ", "zor 東 京 ", "zor été à "):
            with self.subTest(name), zor_rig.Install(folder_prefix=name) as folder, \
                    tempfile.TemporaryDirectory(prefix="zor-start-") as start:
                directory = zor_rig.windows_path(folder.path)
                # A folder that does not exist: Wine's shell would match a "?" of a narrowed
                # name against an existing one and store the real name.
                installed = "C:\\Games\\" + name.strip()
                self.prefix.set_registry({"InstallDirectory": installed})
                try:
                    code = zor_rig.run_to_end(self.prefix, folder, ["-debug"], cwd=start)
                finally:
                    self.prefix.set_registry(zor_rig.INSTALLED)
                texts = zor_rig.messages(folder.log())
                self.assertEqual(0, code, texts[-20:])
                self.assertIn("Bootstrap exits normally", texts)
                self.assertEqual([], os.listdir(start))
                calls = zor_rig.standin_calls(folder, "zorgame.exe")
                self.assertEqual([directory], [call["workingFolder"].rstrip("\\") for call in calls])
                for link in ("Play ZOR Lite.lnk", "Play ZOR (low detail).lnk"):
                    self.assertEqual(installed + "\\zor.exe", shell_link.link_target(os.path.join(programs, link)))


if __name__ == "__main__":
    unittest.main(verbosity=2)
