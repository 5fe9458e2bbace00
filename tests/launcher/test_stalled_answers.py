"""Whole runs against a server that takes a request and never answers it, not even with its
headers: closing the splash ends the run within seconds all the same, as a user cancel."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import served_install  # noqa: E402
import zor_rig  # noqa: E402
from asset_fixture import asset_server  # noqa: E402
from test_update_stops import wait_for  # noqa: E402

# Seconds a closed run may take to end: the cancel is seen within a second, the rest is the
# ordinary end of the process.
END_TIMEOUT = 30


def cache_names(run):
    folder = run.file("cache")
    return os.listdir(folder) if os.path.isdir(folder) else []


class StalledAnswers(zor_rig.PrefixCase):
    def test_closed_splash_ends_a_run_waiting_for_headers(self):
        cases = [
            # label, stalled request (glob), the trace line written just before it is sent
            ("the game's download", lambda build: build.lzma_target("@zorgame.exe"),
             'OpenRequest("assetserver/build-1/system/zorgame.exe.lzma")'),
            ("the size script, a request with a body", lambda build: "assetserver/script/getsize.php*",
             'OpenRequest("assetserver/script/getsize.php?'),
        ]
        for label, pattern, line in cases:
            with self.subTest(case=label), served_install.FirstInstall(log_name="stops") as run:
                run.build.server.add_fault(asset_server.Fault(pattern(run.build), stall=("before_headers", None)))
                process = run.start(self.prefix)
                try:
                    wait_for(lambda: [t for t in run.texts() if t.startswith(line)], what=line)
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
