"""zorui_win.dll's tables read from the file by pe_reader: the seven exports at ordinals 1 to 7
and no others, imports from system libraries only (the common controls among them), the dialog
template, the picture equal to the generator's, the manifest, every resource in language 2057,
and zorui_lite.dll as the same file."""

import os
import sys
import unittest

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
sys.path.insert(0, os.path.join(here, "..", "..", "tools", "splash"))
import make_splash  # noqa: E402
import pe_reader  # noqa: E402

EXPORTS = ["ZORUI_Destroy", "ZORUI_GetVersion", "ZORUI_Init", "ZORUI_MainDlg_Create", "ZORUI_MainDlg_Destroy",
           "ZORUI_MainDlg_SetElementValueString", "ZORUI_MainDlg_SetProgressValue"]
SYSTEM_LIBRARIES = {"kernel32.dll", "user32.dll", "gdi32.dll", "comctl32.dll", "msvcrt.dll"}

WS_POPUP, WS_SYSMENU, WS_CHILD, WS_VISIBLE, WS_BORDER, WS_GROUP = (
    0x80000000, 0x00080000, 0x40000000, 0x10000000, 0x00800000, 0x00020000)
DS_SETFONT, DS_FIXEDSYS, DS_SETFOREGROUND, DS_CENTER = 0x40, 0x08, 0x200, 0x800
SS_CENTER, SS_OWNERDRAW, SS_REALSIZEIMAGE = 0x1, 0xD, 0x800
WS_EX_APPWINDOW = 0x40000
RT_BITMAP, RT_DIALOG, RT_MANIFEST = 2, 5, 24


def library(name="zorui_win.dll"):
    return os.path.join(os.environ["ZOR_BUILD"], "zorui", name)


class LibraryTablesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pe = pe_reader.read(library())
        cls.resources = cls.pe.resources()

    def test_exports_by_ordinal_and_nothing_else(self):
        names, addresses = self.pe.exports()
        self.assertEqual({name: number + 1 for number, name in enumerate(EXPORTS)}, names)
        self.assertEqual(7, addresses)

    def test_imports_only_system_libraries(self):
        imports = {name.lower(): functions for name, functions in self.pe.imports().items()}
        self.assertLessEqual(set(imports), SYSTEM_LIBRARIES)
        self.assertIn("InitCommonControlsEx", imports["comctl32.dll"])
        for needed in ("user32.dll", "gdi32.dll"):
            self.assertIn(needed, imports)

    def test_every_resource_in_british_english(self):
        self.assertEqual({(RT_DIALOG, 107), (RT_BITMAP, 222), (RT_MANIFEST, 2)},
                         {(kind, name) for kind, name, _ in self.resources})
        self.assertEqual({2057}, {language for _, _, language in self.resources})

    def test_dialog_template(self):
        dialog = pe_reader.parse_dialog_ex(self.resources[(RT_DIALOG, 107, 2057)])
        self.assertEqual(WS_POPUP | WS_SYSMENU | DS_SETFONT | DS_FIXEDSYS | DS_SETFOREGROUND | DS_CENTER,
                         dialog["style"])
        self.assertEqual(WS_EX_APPWINDOW, dialog["exstyle"])
        self.assertEqual((0, 0, 202, 172), dialog["rect"])
        self.assertEqual(("", "", ""), (dialog["menu"], dialog["class"], dialog["title"]))
        self.assertEqual((8, 400, 0, 1, "MS Shell Dlg"), dialog["font"])
        expected = [
            (1008, "static", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW | SS_REALSIZEIMAGE, (0, 0, 15, 13)),
            (1000, "msctls_progress32", WS_CHILD | WS_VISIBLE | WS_BORDER, (31, 150, 137, 8)),
            (1001, "static", WS_CHILD | WS_VISIBLE | WS_GROUP | SS_CENTER, (16, 138, 174, 8)),
        ]
        got = [(c["id"], c["class"].lower() if isinstance(c["class"], str) else c["class"], c["style"], c["rect"])
               for c in dialog["controls"]]
        self.assertEqual(expected, got)

    def test_picture_equals_the_generators(self):
        bitmap = self.resources[(RT_BITMAP, 222, 2057)]
        self.assertEqual(make_splash.bmp_bytes()[14:], bitmap)

    def test_manifest_asks_for_the_callers_rights(self):
        manifest = self.resources[(RT_MANIFEST, 2, 2057)].decode("utf-8")
        self.assertIn('level="asInvoker"', manifest)

    def test_lite_library_is_the_same_file(self):
        with open(library(), "rb") as plain, open(library("zorui_lite.dll"), "rb") as lite:
            self.assertEqual(plain.read(), lite.read())


if __name__ == "__main__":
    unittest.main()
