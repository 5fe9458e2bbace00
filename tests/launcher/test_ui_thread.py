"""The real UI thread over the recording stand-in library (launcher_ui_driver.exe): the start
sequence by AutoPlay value, every line rule, posters from four threads, the stop after queued
lines, a Destroy that outlives the join, the callbacks, and the end of the loop with asyncOk
clear or set."""

import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import zor_rig  # noqa: E402
from ui_driver import DriverRun  # noqa: E402

SET_TEXT = "ZORUI_MainDlg_SetElementValueString"
SET_PROGRESS = "ZORUI_MainDlg_SetProgressValue"
SET_STATE = "ZORUI_MainDlg_SetElementState"
TERMINATION = "Bootstrap canceled during initialisation - terminating process"
# Lines that let the thread return instead of ending the process.
ASYNC_OK = [b"@@ASYNC_OK@@"]


def text(element, value):
    return (SET_TEXT, [element, value])


class UiThreadTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.prefix = zor_rig.WinePrefix()
        cls.table = zor_rig.load_translations()
        cls.prefix.run(["reg", "add", zor_rig.REGISTRY_KEY, "/f", zor_rig.REGISTRY_VIEW])

    @classmethod
    def tearDownClass(cls):
        cls.prefix.close()

    def tr(self, token, language="ENGLISH"):
        return zor_rig.translate(self.table, token, language)

    def set_autoplay(self, data):
        if data is None:
            self.prefix.run(["reg", "delete", zor_rig.REGISTRY_KEY, "/v", "AutoPlay", "/f", zor_rig.REGISTRY_VIEW],
                            check=False)
        else:
            self.prefix.run(["reg", "add", zor_rig.REGISTRY_KEY, "/v", "AutoPlay", "/t", "REG_BINARY", "/d", data,
                             "/f", zor_rig.REGISTRY_VIEW])

    def registry_value(self, name):
        result = self.prefix.run(["reg", "query", zor_rig.REGISTRY_KEY, "/v", name, zor_rig.REGISTRY_VIEW], check=False)
        match = re.search(r"%s\s+(\S+)\s+(\S+)" % name, result.stdout.decode("utf-8", "replace"))
        return (match.group(1), match.group(2)) if match else None

    def test_start_sequence_by_autoplay_value(self):
        for data, enabled in ((None, False), ("01", True), ("00", False)):
            self.set_autoplay(data)
            run = DriverRun(self.prefix, ASYNC_OK)
            self.assertEqual(0, run.code)
            self.assertEqual(True, run.printed["initialised"])
            expected = [("ZORUI_Init", [True]), ("ZORUI_MainDlg_Create", []),
                        ("ZORUI_MainDlg_SetAutoPlayEnabled", [enabled])]
            if enabled:
                expected.append((SET_STATE, [4, 1]))
            expected += [(name, [True]) for name in (
                "ZORUI_MainDlg_SetCancelCallback", "ZORUI_MainDlg_SetPlayCallback",
                "ZORUI_MainDlg_SetPlayLowDetailCallback", "ZORUI_MainDlg_SetAutoPlayCallback")]
            pairs = run.pairs()
            self.assertEqual(expected, pairs[:len(expected)], data)
            title = pairs[len(expected)]
            self.assertEqual("ZORUI_MainDlg_SetWindowTitle", title[0])
            self.assertRegex(title[1][0], r"^built [A-Z][a-z]{2} [ \d]\d \d{4} \d\d:\d\d:\d\d$")
            captions = [text(5, self.tr("TXT_CANCEL_BUTTON_TEXT")), text(6, self.tr("TXT_AUTOPLAY_BUTTON_TEXT")),
                        text(7, self.tr("TXT_LOWDETAIL_BUTTON_TEXT")), text(8, self.tr("TXT_PLAY_BUTTON_TEXT"))]
            self.assertEqual(captions, pairs[len(expected) + 1:len(expected) + 5])
            self.assertEqual(["ZORUI_MainDlg_Destroy", "ZORUI_Destroy"], run.names()[-2:])
            self.assertEqual({"joined": True}, {"joined": run.printed["joined"]})
            self.assertEqual(["Shutdown"], run.printed["events"])
        self.set_autoplay(None)

    def test_line_rules(self):
        patching = self.tr("TXT_MSG_PATCHING")
        cases = [
            (b"", [(SET_PROGRESS, [0]), text(0, ""), text(1, "")]),
            (b"0 0 0", [(SET_PROGRESS, [0]), text(0, "")]),
            (b"100 0 0", [(SET_PROGRESS, [100]), text(0, "100%")]),
            (b"42.6", [(SET_PROGRESS, [42.6]), text(0, "43%")]),
            (b"7abc", [(SET_PROGRESS, [7]), text(0, "7%")]),
            (b"TXT_MSG_PATCHING", [text(1, patching)]),
            (b"TXT_MSG_PATCHING 3 of 7", [text(1, patching + " 3 of 7")]),
            (b"TXT_NOT_IN_THE_TABLE", [text(1, "TXT_NOT_IN_THE_TABLE")]),
            (b"@@SERVER@@h", [text(2, "h")]),
            (b"@@ASYNC_OK@@ ", [text(1, "@@ASYNC_OK@@ ")]),
            (b"-5 0 0", [text(1, "-5 0 0")]),
            (b"plain status", [text(1, "plain status")]),
            (b"@@READY_TO_PLAY@@", [(SET_STATE, [0, 0]), (SET_STATE, [3, 1])]),
            (b"@@BROWSE_TO@@http://127.0.0.1/page", [("ZORUI_MainDlg_BrowserInit", []),
                                                      ("ZORUI_MainDlg_BrowserNavigate", ["http://127.0.0.1/page"]),
                                                      (SET_STATE, [4, 1])]),
            (b"@@QUESTION_REGISTER@@Join now|http://127.0.0.1/join", [
                ("ZORUI_MainDlg_BrowserInit", []), ("ZORUI_MainDlg_BrowserNavigate", ["http://127.0.0.1/join"]),
                ("ZORUI_RegisterDlg_Create", ["Join now"]), ("ZORUI_RegisterDlg_SetYesCallback", [True]),
                ("ZORUI_RegisterDlg_SetNoCallback", [True]),
                text(13, self.tr("TXT_REGISTER_HEADING")), text(14, self.tr("TXT_REGISTER_TEXT")),
                text(15, self.tr("TXT_REGISTER_YES_BUTTON_TEXT")), text(16, self.tr("TXT_REGISTER_NO_BUTTON_TEXT")),
                (SET_STATE, [4, 0])]),
            (b"@@ASYNC_NOT_OK@@", []),
            (b"@@BEGIN@@", []),
            (b"@@ASYNC_OK@@", []),
        ]
        run = DriverRun(self.prefix, ASYNC_OK + [line for line, _ in cases])
        expected = [call for _, calls in cases for call in calls]
        self.assertEqual(expected, run.after_start())
        self.assertTrue(run.printed["joined"])

    def test_french_and_acquisition_class_two(self):
        run = DriverRun(self.prefix, ASYNC_OK + [b"TXT_MSG_PATCHING 1", b"@@SERVER@@h", b"after"],
                        args=["--language", "1", "--acquisition", "2"])
        self.assertEqual([text(1, self.tr("TXT_MSG_PATCHING", "FRENCH") + " 1"), text(1, "after")],
                         run.after_start())
        run = DriverRun(self.prefix, ASYNC_OK + [b"@@SERVER@@h"], args=["--acquisition", "0"])
        self.assertEqual([text(2, "h")], run.after_start())

    def test_four_posters_keep_their_order(self):
        run = DriverRun(self.prefix, ASYNC_OK, args=["--posters", "4", "5000"], timeout=600)
        self.assertTrue(run.printed["joined"])
        seen = {t: [] for t in range(4)}
        for name, args in run.after_start():
            self.assertEqual(SET_TEXT, name)
            poster, number = args[1][1:].split()
            seen[int(poster)].append(int(number))
        self.assertEqual({t: list(range(5000)) for t in range(4)}, seen)

    def test_stop_handles_every_queued_line_before_destroy(self):
        lines = [b"line %d" % n for n in range(100)]
        run = DriverRun(self.prefix, ASYNC_OK + lines)
        self.assertEqual([text(1, line.decode()) for line in lines], run.after_start())
        self.assertEqual(["ZORUI_MainDlg_Destroy", "ZORUI_Destroy"], run.names()[-2:])
        self.assertTrue(run.printed["joined"])

    def test_destroy_that_outlives_the_join(self):
        run = DriverRun(self.prefix, ASYNC_OK, variant="slowdestroy")
        self.assertEqual(0, run.code)
        self.assertFalse(run.printed["joined"])
        self.assertGreaterEqual(run.printed["stopMs"], 4900)
        self.assertLess(run.printed["stopMs"], 6500)
        # The thread went on after the join gave up, and finished without a crash.
        self.assertEqual(["ZORUI_MainDlg_Destroy", "ZORUI_MainDlg_Destroy returns", "ZORUI_Destroy"],
                         run.names()[-3:])

    def test_callbacks(self):
        self.set_autoplay("00")
        run = DriverRun(self.prefix, ASYNC_OK + [b"@@QUESTION_REGISTER@@t|http://127.0.0.1/r"],
                        args=["--request", "autoplay 1", "--request", "play", "--request", "playlow",
                              "--request", "yes 123456789", "--request", "no"])
        self.assertIn(("callback AutoPlay", [True]), run.pairs())
        self.assertEqual(("REG_BINARY", "01"), self.registry_value("AutoPlay"))
        self.assertEqual(("REG_BINARY", "01"), self.registry_value("Registered"))
        self.assertIn(("ZORUI_OpenExternalBrowser", [123456789]), run.pairs())
        self.assertEqual((SET_STATE, [4, 1]), run.after_start()[-1])
        self.assertEqual(["Play", "Play LowDetail", "Shutdown"], run.printed["events"])
        # Without the key the value is not written and the key is not made.
        self.prefix.run(["reg", "delete", zor_rig.REGISTRY_KEY, "/f", zor_rig.REGISTRY_VIEW])
        try:
            run = DriverRun(self.prefix, ASYNC_OK, args=["--request", "autoplay 1"])
            self.assertIn(("callback AutoPlay", [False]), run.pairs())
            result = self.prefix.run(["reg", "query", zor_rig.REGISTRY_KEY, zor_rig.REGISTRY_VIEW], check=False)
            self.assertNotEqual(0, result.returncode)
        finally:
            self.prefix.run(["reg", "add", zor_rig.REGISTRY_KEY, "/f", zor_rig.REGISTRY_VIEW])

    def test_end_of_the_loop_by_async_state(self):
        # (lines, request): the process ends from the UI thread (exit 0, the log line) while
        # asyncOk is clear; the thread returns while it is set.
        cases = [
            ([], "close", True),
            ([b"@@ASYNC_OK@@"], "close", False),
            ([b"@@ASYNC_OK@@", b"@@ASYNC_NOT_OK@@"], "close", True),
            ([b"@@BEGIN@@"], "close", False),
            ([], "cancel", True),
            ([b"@@ASYNC_OK@@"], "cancel", False),
        ]
        for lines, request, terminates in cases:
            run = DriverRun(self.prefix, lines, args=["--request", request, "--wait-shutdown"])
            self.assertEqual(0, run.code, (lines, request))
            messages = zor_rig.messages(run.log)
            if terminates:
                self.assertNotIn("joined", run.printed, (lines, request))
                self.assertEqual(TERMINATION, messages[-1], (lines, request))
            else:
                self.assertTrue(run.printed["joined"], (lines, request))
                self.assertEqual(["Shutdown"], run.printed["events"])
                self.assertNotIn(TERMINATION, messages)
            self.assertEqual(["ZORUI_MainDlg_Destroy", "ZORUI_Destroy"], run.names()[-2:])

    def test_dialog_that_cannot_be_created(self):
        for variant in ("nocreate", "createfails"):
            run = DriverRun(self.prefix, [], variant=variant)
            self.assertEqual(1, run.code, variant)
            self.assertNotIn("initialised", run.printed)
            errors = zor_rig.error_lines(run.log)
            self.assertTrue(errors and re.match(r"^couldnt open dialog error \d+$", errors[0]), run.log)


if __name__ == "__main__":
    unittest.main()
