"""Whole runs of zor.exe with its splash on a private display: the UI thread's trace lines, the
library checks and what a missing or failing library ends in, "-lite", an install folder with
an accent, and the splash up while a fatal error's box waits (found, kept as a PNG, closed)."""

import json
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import zor_rig  # noqa: E402

TERMINATION = "Bootstrap canceled during initialisation - terminating process"
KEPT_LIBRARY = "a thread did not end"


def probe(prefix, *args):
    result = prefix.run([zor_rig.built("tools", "uiprobe", "uiprobe.exe"), "--exe", "zor.exe"] + list(args),
                        check=False, timeout=120)
    return result.returncode, [json.loads(line) for line in result.stdout.decode("utf-8").splitlines()
                               if line.strip()]


class UiRuns(zor_rig.PrefixCase):
    NO_VALUES = {}

    def test_whole_run_with_the_splash(self):
        with zor_rig.Install() as install:
            self.assertEqual(0, zor_rig.run_to_end(self.prefix, install, ["-debug"]))
            texts = zor_rig.messages(install.log())
            order = ["Bootstrapper::Run - step 6: InitAssetManager", "Starting UI thread", "Waiting for UI thread",
                     "UI Thread initialised", "Bootstrapper::Run - step 7: SelfUpdate", "Bootstrap exits normally",
                     "Terminating UI thread"]
            self.assertEqual(order, [text for text in texts if text in order])
            self.assertFalse([text for text in texts if KEPT_LIBRARY in text])
            self.assertNotIn(TERMINATION, texts)
            self.assertEqual([], zor_rig.error_lines(install.log()))

    def run_fatal(self, install, args=()):
        code, box = zor_rig.run_with_box(self.prefix, install, ["-debug"] + list(args))
        return code, box, zor_rig.error_lines(install.log())

    def test_missing_or_failing_libraries(self):
        record = lambda variant: zor_rig.standin_exe("zorui_record%s.dll" % variant)  # noqa: E731
        # (what the folder holds in place of the two libraries, options, exit code, fatal code)
        cases = [
            ("no library, -dontupdate", {}, ["-dontupdate"], 1, 22),
            ("no library", {}, [], 1, 19),
            ("no lite library", {"zorui_win.dll": zor_rig.built("zorui", "zorui_win.dll")}, [], 1, 19),
            ("no Create", {"zorui_win.dll": record("_nocreate"), "zorui_lite.dll": record("")}, [], 1, 22),
            ("Create false", {"zorui_win.dll": record("_createfails"), "zorui_lite.dll": record("")}, [], 1, 22),
        ]
        for name, files, args, exit_code, fatal in cases:
            with self.subTest(name), zor_rig.Install(ui_libraries=False) as install:
                for target, source in files.items():
                    shutil.copy(source, install.file(target))
                code, box, errors = self.run_fatal(install, args)
                self.assertEqual(exit_code, code)
                texts = zor_rig.messages(install.log())
                # The server choice asked the fixture, whose id "fixture-1" names server 1.
                self.assertEqual(zor_rig.fatal_text(self.table, fatal, server=1), errors[-1])
                if fatal == 19:
                    self.assertNotIn("Starting UI thread", texts)
                    requests = [entry["path"] for entry in install.assets.server.requests]
                    self.assertTrue([path for path in requests if path.endswith(".dll.lzma") and "zorui_" in path],
                                    requests)
                else:
                    self.assertRegex(errors[0], r"^couldnt open dialog error \d+$")
                    self.assertNotIn("UI Thread initialised", texts)

    def test_library_without_a_progress_export(self):
        with zor_rig.Install(ui_libraries=False) as install:
            shutil.copy(zor_rig.standin_exe("zorui_record_noprogress.dll"), install.file("zorui_win.dll"))
            shutil.copy(zor_rig.standin_exe("zorui_record.dll"), install.file("zorui_lite.dll"))
            self.assertEqual(0, zor_rig.run_to_end(self.prefix, install, ["-debug"]))
            self.assertIn("Bootstrap exits normally", zor_rig.messages(install.log()))
            with open(install.file("zorui_win_calls.jsonl"), encoding="utf-8") as calls:
                names = [json.loads(line)["call"] for line in calls]
            self.assertEqual(["ZORUI_MainDlg_Destroy", "ZORUI_Destroy"], names[-2:])
            self.assertFalse(os.path.exists(install.file("zorui_lite_calls.jsonl")))

    def test_lite_loads_the_lite_library(self):
        with zor_rig.Install() as install:
            shutil.copy(zor_rig.standin_exe("zorui_record.dll"), install.file("zorui_lite.dll"))
            self.assertEqual(0, zor_rig.run_to_end(self.prefix, install, ["-debug", "-lite"]))
            with open(install.file("zorui_lite_calls.jsonl"), encoding="utf-8") as calls:
                records = [json.loads(line) for line in calls]
            self.assertEqual(["ZORUI_Init", "ZORUI_MainDlg_Create"], [record["call"] for record in records[:2]])
            status = [record["args"][1] for record in records
                      if record["call"] == "ZORUI_MainDlg_SetElementValueString" and record["args"][0] == 1]
            self.assertEqual(zor_rig.translate(self.table, "TXT_MSG_INITIALIZING"), status[0])

    def test_install_folder_with_an_accent(self):
        with zor_rig.Install(folder_prefix="zor-é-") as install:
            self.assertEqual(0, zor_rig.run_to_end(self.prefix, install, ["-debug"]))
            texts = zor_rig.messages(install.log())
            self.assertIn("UI Thread initialised", texts)
            self.assertIn("Bootstrap exits normally", texts)

    def test_splash_up_while_a_fatal_box_waits(self):
        # The missing TLS libraries stop the run at step 8 with a box; the splash stays up.
        with zor_rig.Install(tls_libraries=False) as install:
            process = self.prefix.start([install.exe(), "-debug"] + install.asset_args(), cwd=install.path)
            try:
                initialising = zor_rig.translate(self.table, "TXT_MSG_INITIALIZING")
                code, lines = probe(self.prefix, "--status", initialising, "--timeout", "30000")
                self.assertEqual(0, code)
                splash = lines[0]
                left, top, right, bottom = splash["rect"]
                self.assertEqual((300, 280), (right - left, bottom - top))
                found, boxes = zor_rig.find_boxes(self.prefix, press="none")
                self.assertTrue(found)
                # The server choice asked the fixture, so the box names its server.
                self.assertEqual([zor_rig.fatal_text(self.table, 19, server=1)], [box["text"] for box in boxes])
                shot = os.path.join(tempfile.gettempdir(), "zor-splash-with-box.png")
                self.display.screenshot(shot)
                self.assertTrue(os.path.getsize(shot) > 0)
                # Closing the splash before the archives are open ends the run from the UI thread.
                code, lines = probe(self.prefix, "--close")
                self.assertEqual(0, zor_rig.wait_exit(process))
                self.assertEqual(TERMINATION, zor_rig.messages(install.log())[-1])
            finally:
                zor_rig.end_process(process)


if __name__ == "__main__":
    unittest.main(verbosity=2)
