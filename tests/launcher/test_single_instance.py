"""A second copy of zor.exe shows the already-running text in the registry's language under the
translated caption and ends with exit code -1 (255), while the first copy, held up by the box
of a fatal error, runs on undisturbed."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import zor_rig  # noqa: E402

ALREADY_RUNNING = {
    "ENGLISH": "Another instance of ZOR is already running",
    "FRENCH": "Une autre instance de ZOR est d\u00e9j\u00e0 en cours d'ex\u00e9cution.",
    "ITALIAN": "Un'altra istanza di ZOR \u00e8 gi\u00e0 in esecuzione",
    "GERMAN": "Eine andere Instanz von ZOR l\u00e4uft bereits",
    "DUTCH": "Een ander voorbeeld van ZOR is al actief is",
    "SPANISH": "La aplicaci\u00f3n ZOR ya est\u00e1 en uso",
    "RUSSIAN": "\u0414\u0440\u0443\u0433\u043e\u0439 \u043f\u0440\u0438\u043c\u0435\u0440 ZOR "
               "\u0443\u0436\u0435 \u0437\u0430\u043f\u0443\u0449\u0435\u043d",
}

# (Hood, LangId2, language shown). Numbers above 6 and numbers the hood does not allow
# fall back to the hood's language.
CASES = (
    (None, 0, "ENGLISH"),
    (None, 1, "FRENCH"),
    ("IT", 2, "ITALIAN"),
    (None, 3, "GERMAN"),
    (None, 4, "DUTCH"),
    (None, 5, "SPANISH"),
    (None, 6, "RUSSIAN"),
    (None, 7, "ENGLISH"),
    (None, 42, "ENGLISH"),
    (None, 2, "ENGLISH"),
)


class SingleInstance(unittest.TestCase):
    def test_second_copy_by_language(self):
        table = zor_rig.load_translations()
        with zor_rig.Display() as display, zor_rig.WinePrefix(display) as prefix, \
                zor_rig.Install(ini=zor_rig.ini_without("AuthServer")) as first_install:
            first = prefix.start([first_install.exe()], cwd=first_install.path)
            try:
                found, boxes = zor_rig.find_boxes(prefix, match="(21)", press="none")
                self.assertTrue(found, boxes)
                first_box_text = boxes[0]["text"]
                self.assertEqual(first_box_text, zor_rig.fatal_text(table, 21))
                first_log = first_install.log()

                for hood, language_id, language in CASES:
                    with self.subTest(hood=hood, language_id=language_id), zor_rig.Install() as second:
                        prefix.set_registry({"Hood": hood, "LangId2": language_id})
                        exit_code, box = zor_rig.run_with_box(prefix, second,
                                                              match=ALREADY_RUNNING[language][:12])
                        self.assertEqual(exit_code, 255)
                        self.assertEqual(box["text"], ALREADY_RUNNING[language])
                        self.assertEqual(box["caption"], zor_rig.translate(table, "TXT_ERROR", language))
                        self.assertEqual(box["buttons"], [box["buttons"][0]])
                        texts = zor_rig.messages(second.log())
                        self.assertEqual(texts[1:], ["Another instance is already running - aborting"])
                        self.assertIsNone(first.poll())

                time.sleep(0.5)
                self.assertIsNone(first.poll())
                self.assertEqual(first_install.log(), first_log)
                found, boxes = zor_rig.find_boxes(prefix, match="(21)", press="ok")
                self.assertTrue(found, boxes)
                self.assertEqual(boxes[0]["text"], first_box_text)
                self.assertEqual(zor_rig.wait_exit(first), 1)
            finally:
                zor_rig.end_process(first)


if __name__ == "__main__":
    unittest.main(verbosity=2)
