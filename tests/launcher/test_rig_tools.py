"""The rig's own programs: the stand-ins record their command line and working folder beside
themselves, run after run; the message-box helper reports a time-out when no box comes."""

import os
import sys
import tempfile
import shutil
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import zor_rig  # noqa: E402


class RigTools(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.prefix = zor_rig.WinePrefix()

    @classmethod
    def tearDownClass(cls):
        cls.prefix.close()

    def test_standins_record_each_start(self):
        for program in ("zorgame.exe", "ZorFault.exe"):
            with self.subTest(program), zor_rig.Install() as install:
                elsewhere = tempfile.mkdtemp(prefix="zor-cwd-")
                try:
                    exe = zor_rig.windows_path(install.file(program))
                    runs = ((["-zor", "-assetserver", "a b.test"], elsewhere), ([], install.path))
                    for args, cwd in runs:
                        self.assertEqual(self.prefix.run([exe] + args, cwd=cwd).returncode, 0)
                    calls = zor_rig.standin_calls(install, program)
                    self.assertEqual([call["workingFolder"] for call in calls],
                                     [zor_rig.windows_path(elsewhere), zor_rig.windows_path(install.path)])
                    self.assertEqual(calls[0]["commandLine"], '"%s" -zor -assetserver "a b.test"' % exe)
                    self.assertEqual(calls[1]["commandLine"], '"%s"' % exe)
                finally:
                    shutil.rmtree(elsewhere, ignore_errors=True)

    def test_msgbox_times_out_without_a_box(self):
        found, boxes = zor_rig.find_boxes(self.prefix, timeout_ms=500)
        self.assertFalse(found)
        self.assertEqual(boxes, [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
