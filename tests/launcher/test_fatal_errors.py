"""Numbered fatal errors raised by a test program with zor.exe's translations: codes outside
0 to 24 are shown and logged as 24, the connectivity probe (pointed at servers on 127.0.0.1)
decides which message the user sees while the log keeps the raised code (and asks nothing
for a code without the check), and the free-text form shows its text under the error caption.
Every case ends with exit code 1. A crash under the main thread's guard, with no crash report
program started, goes on to the system."""

import os
import shutil
import socket
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import zor_rig  # noqa: E402


def closed_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class FatalErrors(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.table = zor_rig.load_translations()
        cls.display = zor_rig.Display()
        cls.prefix = zor_rig.WinePrefix(cls.display, answer_probe=False)
        # The sites that answer: any address, 200.
        cls.server = zor_rig.ProbeAnswers()
        cls.up = "http://%s/" % cls.server.address
        cls.down = "http://127.0.0.1:%d/" % closed_port()

    @classmethod
    def tearDownClass(cls):
        cls.server.close()
        cls.prefix.close()
        cls.display.close()

    def raise_in_driver(self, args, match):
        with zor_rig.Install(tls_libraries=False) as folder:
            driver = os.path.join(folder.path, "launcher_fatal_driver.exe")
            shutil.copy(zor_rig.built("tests", "launcher", "launcher_fatal_driver.exe"), driver)
            process = self.prefix.start([zor_rig.windows_path(driver)] + args, cwd=folder.path)
            try:
                found, boxes = zor_rig.find_boxes(self.prefix, exe="launcher_fatal_driver.exe", match=match)
                self.assertTrue(found, boxes)
                return zor_rig.wait_exit(process), boxes[0], folder.log()
            finally:
                zor_rig.end_process(process)

    def test_codes_and_probe(self):
        # (raised code, maker's site up, public site up, code logged, code shown, requests
        # answered: the probe asks the public site only when the maker's does not answer)
        cases = (
            (25, True, True, 24, 24, 1),
            (-1, True, True, 24, 24, 1),
            (1000, True, False, 24, 24, 1),
            (10, True, False, 10, 10, 1),
            (10, False, True, 10, 16, 1),
            (10, False, False, 10, 15, 0),
            (24, False, True, 24, 16, 1),
            (21, False, False, 21, 21, 0),
            (21, True, True, 21, 21, 0),
            (13, False, True, 13, 13, 0),
            (0, True, True, 0, 0, 1),
        )
        for raised, maker_up, public_up, logged, shown, answered in cases:
            with self.subTest(raised=raised, maker_up=maker_up, public_up=public_up):
                del self.server.requests[:]
                args = ["code", str(raised), self.up if maker_up else self.down, self.up if public_up else self.down]
                exit_code, box, log = self.raise_in_driver(args, "(%d)" % shown)
                self.assertEqual([agent for _, agent in self.server.requests], ["ZARirav"] * answered)
                self.assertEqual(exit_code, 1)
                self.assertEqual(box["text"], zor_rig.fatal_text(self.table, shown))
                self.assertEqual(box["caption"], "Error")
                self.assertEqual(zor_rig.error_lines(log), [zor_rig.fatal_text(self.table, logged)])

    def test_free_text(self):
        text = "Lost connection to asset server, please restart zor"
        exit_code, box, log = self.raise_in_driver(["text", text], "Lost connection")
        self.assertEqual(exit_code, 1)
        self.assertEqual(box["text"], text)
        self.assertEqual(box["caption"], "Error")
        self.assertEqual(zor_rig.error_lines(log), [text])

    def test_crash_without_report_goes_on_to_the_system(self):
        with zor_rig.Install(tls_libraries=False) as folder:
            driver = os.path.join(folder.path, "launcher_fatal_driver.exe")
            shutil.copy(zor_rig.built("tests", "launcher", "launcher_fatal_driver.exe"), driver)
            os.remove(folder.file("ZorFault.exe"))
            process = self.prefix.start([zor_rig.windows_path(driver), "crash"], cwd=folder.path)
            # The system ends the process with the access violation's code (0xC0000005).
            self.assertEqual(zor_rig.wait_exit(process), 0x05)
            self.assertTrue(os.path.exists(folder.file("ERRORLOG.TXT")))


if __name__ == "__main__":
    unittest.main(verbosity=2)
