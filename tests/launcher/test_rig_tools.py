"""The rig's own programs: the stand-ins record their command line and working folder beside
themselves, run after run; the message-box helper reports a time-out when no box comes; a
prefix copy starts without the launcher's registry values of the prefix it was copied from."""

import os
import sys
import tempfile
import shutil
import subprocess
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

    def test_prefix_copy_starts_without_launcher_values(self):
        self.prefix.set_registry({"Hood": "FR", "LangId2": 3})
        query = ["reg", "query", zor_rig.REGISTRY_KEY, "/v", "Hood", zor_rig.REGISTRY_VIEW]
        self.assertIn(b"FR", self.prefix.run(query).stdout)
        # The registry reaches the prefix's files when its server ends.
        subprocess.run(["wineserver", "-w"], env=self.prefix.env, timeout=60, check=True)
        shared = zor_rig.SHARED_PREFIX
        zor_rig.SHARED_PREFIX = self.prefix.path
        try:
            with zor_rig.WinePrefix() as copy:
                self.assertNotEqual(copy.run(query, check=False).returncode, 0)
                self.assertNotEqual(copy.run(["reg", "query", zor_rig.REGISTRY_KEY, zor_rig.REGISTRY_VIEW], check=False).returncode, 0)
        finally:
            zor_rig.SHARED_PREFIX = shared
            self.prefix.set_registry({"Hood": None, "LangId2": None})

    def test_msgbox_times_out_without_a_box(self):
        found, boxes = zor_rig.find_boxes(self.prefix, timeout_ms=500)
        self.assertFalse(found)
        self.assertEqual(boxes, [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
