"""A crash under the main thread's guard with the crash report program beside the launcher:
"ERRORLOG.TXT" and "CRASH.DMP" land beside it and read back, the program is started with the
launcher's quoted file name, and the entry point returns 1. A second report in one process
writes nothing and starts nothing."""

import json
import os
import shutil
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import crash_files  # noqa: E402
import zor_rig  # noqa: E402

DRIVER = "launcher_fatal_driver.exe"


def fault_program_calls(folder, timeout=30):
    """The crash report program's recorded runs, once it has written one (it may still be
    starting when the crashed process has ended)."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        calls = zor_rig.standin_calls(folder, "ZorFault.exe")
        if calls:
            time.sleep(1)
            return zor_rig.standin_calls(folder, "ZorFault.exe")
        time.sleep(0.2)
    return []


class CrashReport(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.prefix = zor_rig.WinePrefix()

    @classmethod
    def tearDownClass(cls):
        cls.prefix.close()

    def run_driver(self, folder, mode):
        driver = os.path.join(folder.path, DRIVER)
        shutil.copy(zor_rig.built("tests", "launcher", DRIVER), driver)
        process = self.prefix.start([zor_rig.windows_path(driver), mode], cwd="/")
        return zor_rig.wait_exit(process)

    def read(self, folder, name):
        with open(folder.file(name), "rb") as data:
            return data.read()

    def test_crash_writes_both_files_and_starts_the_program(self):
        # (mode, access line)
        for mode, access in (("crash", ("Read from", "00000000")), ("crash-write", ("Write to", "00000000"))):
            with self.subTest(mode=mode), zor_rig.Install(tls_libraries=False, assets=False) as folder:
                # A library of that name beside the launcher, as a server could place there, is
                # not the one the minidump is written with. (Wine prefers its built-in library
                # even for a bare name, so here this shows only that the planted file is harmless.)
                with open(folder.file("dbghelp.dll"), "wb") as planted:
                    planted.write(b"MZ not a library")
                self.assertEqual(self.run_driver(folder, mode), 1)
                report = crash_files.read_errorlog(self.read(folder, "ERRORLOG.TXT"))
                self.assertEqual(report["program"], "launcher_fatal_driver")
                self.assertEqual(report["description"], "an Access Violation")
                self.assertEqual(report["code"], 0xC0000005)
                self.assertEqual(report["module"], DRIVER)
                self.assertEqual(report["handler"], "WinMain")
                self.assertEqual(report["path"], zor_rig.windows_path(folder.file(DRIVER)))
                self.assertEqual(report["access"], access)
                self.assertEqual(report["registers"]["EIP"], report["address"])
                self.assertNotIn("??", report["bytes"])
                self.assertFalse(report["stack_fault"])
                self.assertEqual(report["stack"][0][0], report["registers"]["ESP"])
                paths = [path.lower() for path, _ in report["modules"]]
                self.assertIn(zor_rig.windows_path(folder.file(DRIVER)).lower(), paths)
                self.assertTrue(any(path.endswith("\\kernel32.dll") for path in paths), paths)

                dump = self.read(folder, "CRASH.DMP")
                # Emulated 32-bit Wine's minidump writer has been seen to fail with an empty file.
                if not dump:
                    self.assertEqual(zor_rig.ARCH, "i686")
                else:
                    minidump = crash_files.read_minidump(dump)
                    thread, code = minidump["exception"]
                    self.assertEqual(code, 0xC0000005)
                    self.assertIn(thread, minidump["threads"])
                    bases = {name.lower(): base for name, base, _ in minidump["modules"]}
                    listed = {path.lower(): base for path, base in report["modules"]}
                    driver = zor_rig.windows_path(folder.file(DRIVER)).lower()
                    dumped = [base for name, base in bases.items() if name.endswith("\\" + DRIVER)]
                    self.assertEqual(dumped, [listed[driver]], bases)

                calls = fault_program_calls(folder)
                self.assertEqual(len(calls), 1)
                program = zor_rig.windows_path(folder.file("ZorFault.exe"))
                self.assertEqual(calls[0]["commandLine"], '"%s" "%s"' % (program, DRIVER))
                self.assertEqual(calls[0]["workingFolder"].rstrip("\\"), zor_rig.windows_path(folder.path))

    def test_second_report_does_nothing(self):
        with zor_rig.Install(tls_libraries=False, assets=False) as folder:
            self.assertEqual(self.run_driver(folder, "second-report"), 10)
            self.assertFalse(os.path.exists(folder.file("ERRORLOG.TXT")))
            self.assertFalse(os.path.exists(folder.file("CRASH.DMP")))
            self.assertEqual(len(fault_program_calls(folder)), 1)


class ReaderSelfCheck(unittest.TestCase):
    def test_reader_refuses_a_byte_order_mark_and_bare_line_feeds(self):
        good = "x caused an Access Violation (0xc0000005) \r\n".encode("utf-16-le")
        for bad in (b"\xff\xfe" + good, good.replace("\r\n".encode("utf-16-le"), "\n".encode("utf-16-le"))):
            with self.assertRaises(crash_files.ReportError):
                crash_files.read_errorlog(bad)


if __name__ == "__main__":
    unittest.main(verbosity=2)
