"""A crash under the main thread's guard with the crash report program beside the launcher:
"ERRORLOG.TXT" and "CRASH.DMP" land beside it and read back, the program is started with the
launcher's quoted file name, and the entry point returns 1. A second report in one process
writes nothing and starts nothing; the fault of a thread that the launcher did not start goes to
the system. Whole runs of zor.exe crash at the test build's crash points
(ZOR_TEST_CRASH) on the main and the UI thread, with a stack overflow and with C++ exceptions
that nothing catches, and end the same way."""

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

    def test_thread_the_launcher_did_not_start_goes_to_the_system(self):
        with zor_rig.Install(tls_libraries=False, assets=False) as folder:
            # The system ends the process with the exception's code, of which Linux sees 8 bits.
            self.assertEqual(self.run_driver(folder, "crash-unguarded-thread"), 0xC0000005 & 0xFF)
            self.assertFalse(os.path.exists(folder.file("ERRORLOG.TXT")))
            self.assertFalse(os.path.exists(folder.file("CRASH.DMP")))
            self.assertEqual(fault_program_calls(folder, timeout=2), [])

    def test_second_report_does_nothing(self):
        with zor_rig.Install(tls_libraries=False, assets=False) as folder:
            self.assertEqual(self.run_driver(folder, "second-report"), 10)
            self.assertFalse(os.path.exists(folder.file("ERRORLOG.TXT")))
            self.assertFalse(os.path.exists(folder.file("CRASH.DMP")))
            self.assertEqual(len(fault_program_calls(folder)), 1)


class CrashRuns(zor_rig.PrefixCase):
    NO_VALUES = {}

    def test_every_thread_reports_overflows_and_cpp_exceptions(self):
        # (crash asked for, exception code, description, handler location, faulting module or None)
        cases = [
            ("main:overflow", 0xC00000FD, "a Stack Overflow", "WinMain", "zor.exe"),
            ("main:bad-alloc", 0xE06D7363, "a Microsoft C++ Exception", "WinMain", None),
            ("ui:throw", 0xE06D7363, "a Microsoft C++ Exception", "ThreadProc", None),
            ("ui:overflow", 0xC00000FD, "a Stack Overflow", "ThreadProc", "zor.exe"),
            ("ui:divide", 0xC0000094, "an Integer Divide by Zero", "ThreadProc", "zor.exe"),
        ]
        for asked, code, description, handler, module in cases:
            with self.subTest(asked), zor_rig.Install() as install:
                exit_code = zor_rig.run_to_end(self.prefix, install, extra_env={"ZOR_TEST_CRASH": asked})
                self.assertEqual(exit_code, 1, install.log())
                with open(install.file("ERRORLOG.TXT"), "rb") as data:
                    report = crash_files.read_errorlog(data.read())
                self.assertEqual(report["program"], "zor")
                self.assertEqual((report["code"], report["description"]), (code, description))
                self.assertEqual(report["handler"], handler)
                self.assertEqual(report["path"], install.exe())
                if module is not None:
                    self.assertEqual(report["module"], module)
                self.assertEqual(report["registers"]["EIP"], report["address"])
                if report["stack"]:
                    self.assertEqual(report["stack"][0][0], report["registers"]["ESP"])
                paths = [path.lower() for path, _ in report["modules"]]
                self.assertIn(install.exe().lower(), paths)

                with open(install.file("CRASH.DMP"), "rb") as data:
                    dump = data.read()
                # Emulated 32-bit Wine's minidump writer has been seen to fail with an empty file.
                if dump or zor_rig.ARCH != "i686":
                    minidump = crash_files.read_minidump(dump)
                    thread, dumped_code = minidump["exception"]
                    self.assertEqual(dumped_code, code)
                    self.assertEqual(minidump["exception_address"], report["address"])
                    # The exception belongs to the crashed thread, not to one that wrote the report.
                    start, size = minidump["stacks"][thread]
                    self.assertLessEqual(start, report["registers"]["ESP"])
                    self.assertLess(report["registers"]["ESP"], start + size)

                calls = fault_program_calls(install)
                self.assertEqual(len(calls), 1)
                program = zor_rig.windows_path(install.file("ZorFault.exe"))
                self.assertEqual(calls[0]["commandLine"], '"%s" "zor.exe"' % program)
                self.assertEqual(calls[0]["workingFolder"].rstrip("\\"), zor_rig.windows_path(install.path))


class ReaderSelfCheck(unittest.TestCase):
    def test_reader_refuses_a_byte_order_mark_and_bare_line_feeds(self):
        good = "x caused an Access Violation (0xc0000005) \r\n".encode("utf-16-le")
        for bad in (b"\xff\xfe" + good, good.replace("\r\n".encode("utf-16-le"), "\n".encode("utf-16-le"))):
            with self.assertRaises(crash_files.ReportError):
                crash_files.read_errorlog(bad)


if __name__ == "__main__":
    unittest.main(verbosity=2)
