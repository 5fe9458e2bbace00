"""Exit codes when the host side of the process ends slowly. Under Wine a process that ends
through ExitProcess runs its host libraries' exit handlers after it has closed its connection
to the server, and the server kills it when it is still alive about half a second later: the
exit code becomes a signal (seen as 247 on a loaded machine, where the software renderer that
the DirectX check loads joins its threads at exit). Here every run has a host library whose exit
handler takes two seconds. A program returning from main is killed; the launcher's fatal error,
its normal end and a handled crash keep their exact codes."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import asset_fixture  # noqa: E402
import zor_rig  # noqa: E402

DRIVER = "launcher_fatal_driver.exe"
# What a SIGKILL leaves of the exit code in zor_rig.wait_exit (-9 & 0xFF).
KILLED = 247


def build_slow_exit_library(folder):
    """The host library for the architecture of the Wine that runs the build's programs."""
    path = os.path.join(folder, "slow_exit.so")
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "slow_exit.c")
    width = ["-m32"] if zor_rig.ARCH == "i686" else ["-m64"]
    subprocess.run(["gcc"] + width + ["-shared", "-fPIC", "-nostdlib", "-O2", "-o", path, source], check=True)
    return path


class SlowHostExit(zor_rig.PrefixCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.folder = tempfile.mkdtemp(prefix="zor-slow-exit-")
        cls.slow = {"LD_PRELOAD": build_slow_exit_library(cls.folder)}

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)
        super().tearDownClass()

    def run_driver(self, install, args):
        driver = install.file(DRIVER)
        shutil.copy(zor_rig.built("tests", "launcher", DRIVER), driver)
        process = self.prefix.start([zor_rig.windows_path(driver)] + args, cwd=install.path, extra_env=self.slow)
        return zor_rig.wait_exit(process)

    def test_a_return_from_main_is_killed(self):
        # The driver returns 3 for an unknown mode, through the C runtime's exit and ExitProcess.
        with zor_rig.Install(tls_libraries=False, assets=False) as install:
            self.assertEqual(self.run_driver(install, ["no-such-mode"]), KILLED)

    def test_the_launcher_keeps_its_exit_codes(self):
        good = asset_fixture.SMALL_MANIFEST
        # (case, asset options, exit code, last line of the log)
        cases = (
            ("fatal error", {"manifest": good[:good.index(b"</group>") + 8]}, 1,
             zor_rig.fatal_text(self.table, 9, server=1)),
            ("normal end", True, 0, "Bootstrap exits normally"),
        )
        for name, assets, expected, line in cases:
            with self.subTest(case=name), zor_rig.Install(assets=assets) as install:
                code = zor_rig.run_to_end(self.prefix, install, ["-debug"], extra_env=self.slow)
                self.assertEqual(code, expected)
                self.assertIn(line, zor_rig.messages(install.log()))

    def test_a_handled_crash_keeps_exit_code_1(self):
        with zor_rig.Install(tls_libraries=False, assets=False) as install:
            self.assertEqual(self.run_driver(install, ["crash"]), 1)
            self.assertTrue(os.path.exists(install.file("ERRORLOG.TXT")))


if __name__ == "__main__":
    unittest.main()
