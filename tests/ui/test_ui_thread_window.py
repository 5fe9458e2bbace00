"""The launcher's real UI thread (launcher_ui_driver.exe) with the real zorui_win.dll on a
private display: lines keep being handled while the mouse button is held down on the splash
(the system's move loop runs then), and a stop during the hold joins; many lines from four
threads at once, with the time they take printed."""

import json
import os
import sys
import threading
import unittest

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "launcher"))
import zor_rig  # noqa: E402
from splash_host import library_path  # noqa: E402
from ui_driver import DriverRun  # noqa: E402

ASYNC_OK = [b"@@ASYNC_OK@@"]
JOIN_LIMIT_MS = 5000


class Probe(threading.Thread):
    """uiprobe on the driver's splash, run beside the driver: its JSON lines once joined."""

    def __init__(self, prefix, *args):
        super().__init__()
        self.prefix = prefix
        self.args = args
        self.code = None
        self.lines = []

    def run(self):
        result = self.prefix.run([zor_rig.built("tools", "uiprobe", "uiprobe.exe"), "--exe",
                                  "launcher_ui_driver.exe"] + list(self.args), check=False, timeout=180)
        self.code = result.returncode
        self.lines = [json.loads(line) for line in result.stdout.decode("utf-8").splitlines()
                      if line.strip()]


class RealWindowTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.display = zor_rig.Display(24)
        cls.prefix = zor_rig.WinePrefix(cls.display)

    @classmethod
    def tearDownClass(cls):
        cls.prefix.close()
        cls.display.close()

    def test_lines_handled_while_the_button_is_held_and_the_stop_joins(self):
        # 40 lines 100 ms apart, then the stop; the button goes down at the first line and stays
        # down well past the stop and its join limit.
        probe = Probe(self.prefix, "--status", "tick", "--timeout", "60000", "--hold", "12000")
        probe.start()
        run = DriverRun(self.prefix, ASYNC_OK, args=["--drip", "40", "100"], library=library_path(), timeout=180)
        probe.join()
        self.assertEqual(0, probe.code, probe.lines)
        held = probe.lines[-1]["held"]
        ticks = [int(text.split()[1]) for text in held if text and text.startswith("tick ")]
        # The status text went on changing during the hold, from one of the first lines to the last.
        self.assertLess(min(ticks), 10, held)
        self.assertEqual(39, max(ticks), held)
        self.assertTrue(run.printed["joined"], run.printed)
        self.assertLess(run.printed["stopMs"], JOIN_LIMIT_MS)
        # The window went with the stop, while the button was still down.
        self.assertIsNone(held[-1], held)

    def test_many_lines_from_four_threads(self):
        # Every line is a status text that the real library draws; the stop comes
        # after the last one and joins.
        run = DriverRun(self.prefix, ASYNC_OK, args=["--posters", "4", "500"], library=library_path(), timeout=300)
        sys.stderr.write("2,000 lines from four threads through zorui_win.dll: posted in %d ms, stopped %d ms "
                         "later (the rest of the pass and the dialog's destruction)\n"
                         % (run.printed["postMs"], run.printed["stopMs"]))
        self.assertTrue(run.printed["joined"], run.printed)
        self.assertEqual(["Shutdown"], run.printed["events"])


if __name__ == "__main__":
    unittest.main()

