"""Whole runs against a server that takes a request and never answers it, not even with its
headers: closing the splash ends the run within seconds all the same, as a user cancel."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import served_install  # noqa: E402
import zor_rig  # noqa: E402
from test_update_stops import wait_for  # noqa: E402

# Seconds a closed run may take to end: the cancel is seen within a second, the rest is the
# ordinary end of the process.
END_TIMEOUT = 30


def cache_names(run):
    folder = run.file("cache")
    return os.listdir(folder) if os.path.isdir(folder) else []


class StalledAnswers(zor_rig.PrefixCase):
    def test_closed_splash_ends_a_run_waiting_for_headers(self):
        with served_install.FirstInstall(log_name="stops") as run:
            run.build.stall("@zorgame.exe", "before_headers")
            process = run.start(self.prefix)
            try:
                # The download's temporary file is opened just before its request.
                wait_for(lambda: [n for n in cache_names(run) if n.startswith("zorgame.exe-")],
                         what="the game's download")
                time.sleep(2)
                self.assertIsNone(process.poll())
                served_install.close_splash(self.prefix)
                self.assertEqual(0, zor_rig.wait_exit(process, END_TIMEOUT))
            finally:
                zor_rig.end_process(process)
            texts = run.texts()
            self.assertEqual(1, texts.count("User cancelled!"), texts[-30:])
            self.assertNotIn("Bootstrap exits normally", texts)
            self.assertFalse(os.path.exists(run.file("zorgame.exe")))
            self.assertEqual([], [n for n in cache_names(run) if n.endswith(".tmp")])
            self.assertEqual([], run.game_calls())


if __name__ == "__main__":
    unittest.main()
