"""zor.ini in whole runs: a missing or empty value is fatal error 21 with its translated message
(also in hood 2 when only the unprefixed keys are there), a complete file replaces the hosts,
also in an install folder whose name has accents, and a value that is not a host name is
refused and logged while the default stays."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import zor_rig  # noqa: E402


def prefixed(prefix):
    """The complete settings file with the market's prefix on the five prefixed keys."""
    sections = {section: dict(values) for section, values in zor_rig.FULL_INI.items()}
    web = sections["WebConnectionStrings"]
    for key in ("AssetsSite", "SecondaryAssetsSite", "ProfilesSite", "AccountsComSite", "ComSite"):
        web[prefix + key] = web.pop(key)
    return sections


def with_value(key, value):
    sections = {section: dict(values) for section, values in zor_rig.FULL_INI.items()}
    for values in sections.values():
        if key in values:
            values[key] = value
    return sections


# (name, registry, settings file, language of the box)
FATAL_CASES = (
    ("first key missing", {}, zor_rig.ini_without("AuthServer"), "ENGLISH"),
    ("last key missing, German", {"LangId2": 3}, zor_rig.ini_without("NetSite"), "GERMAN"),
    ("empty value", {}, with_value("ComSite", ""), "ENGLISH"),
    ("hood 2 with unprefixed keys only", {"Hood": "FR"}, zor_rig.FULL_INI, "FRENCH"),
    ("hood 3 with French keys", {"Hood": "IT"}, prefixed("French"), "ENGLISH"),
)


class SettingsFile(zor_rig.PrefixCase):
    NO_VALUES = {"Hood": None, "LangId2": None}

    def test_missing_value_is_fatal_error_21(self):
        for name, registry, ini, language in FATAL_CASES:
            with self.subTest(name), zor_rig.Install(ini=ini) as install:
                self.setUp()
                self.prefix.set_registry(registry)
                exit_code, box = zor_rig.run_with_box(self.prefix, install, ["-debug"], match="(21)")
                expected = zor_rig.fatal_text(self.table, 21, language)
                self.assertEqual(exit_code, 1)
                self.assertEqual(box["text"], expected)
                self.assertEqual(box["caption"], zor_rig.translate(self.table, "TXT_ERROR", language))
                log = install.log()
                self.assertEqual(zor_rig.error_lines(log), [expected])
                self.assertEqual(log[-1], (1000, expected))
                self.assertNotIn("Running with -debug", zor_rig.messages(log))

    def test_complete_file_replaces_hosts(self):
        for name, registry, ini in (("hood 1", {}, zor_rig.FULL_INI),
                                    ("hood 2", {"Hood": "FR"}, prefixed("French")),
                                    ("hood 3", {"Hood": "IT"}, prefixed("Italian"))):
            with self.subTest(name), zor_rig.Install(ini=ini) as install:
                self.setUp()
                self.prefix.set_registry(registry)
                self.assertEqual(zor_rig.run_to_end(self.prefix, install, ["-debug"]), 0)
                texts = zor_rig.messages(install.log())
                # The rig's fixture options take the asset server's place; the settings file's
                # host still reaches the game options.
                self.assertIn("Using asset server '127.0.0.1:%d'" % install.assets.server.port, texts)
                self.assertIn("StartLoggingClient - logging thread started for 127.0.1.2:8025", texts)
                self.assertEqual(zor_rig.read_startup_options(install.file("dededa_startup.xml")),
                                 {"assetserver": "127.0.1.3", "tournamentlistserver": "127.0.1.8",
                                  "useproxy": "false"})

    def test_install_folder_with_accents(self):
        with zor_rig.Install(ini=zor_rig.FULL_INI, folder_prefix="zor-d\u00e9j\u00e0-") as install:
            self.assertEqual(zor_rig.run_to_end(self.prefix, install, ["-debug"]), 0)
            texts = zor_rig.messages(install.log())
            self.assertIn("Using asset server '127.0.0.1:%d'" % install.assets.server.port, texts)
            self.assertEqual(zor_rig.error_lines(install.log()), [])
            self.assertEqual(zor_rig.read_startup_options(install.file("dededa_startup.xml"))["assetserver"],
                             "127.0.1.3")

    def test_value_that_is_not_a_host_is_refused(self):
        for value in ("evil.test -debug", "a/b", "x\"y"):
            with self.subTest(value), zor_rig.Install(ini=with_value("AssetsSite", value)) as install:
                self.assertEqual(zor_rig.run_to_end(self.prefix, install, ["-debug"]), 0)
                log = install.log()
                refusals = [text for level, text in log if level == 200]
                self.assertEqual(refusals, [
                    "ServerConfig::LoadIniOverrides - '%s' of 'AssetsSite' is not a host name, ignored" % value
                ] * 2)
                texts = zor_rig.messages(log)
                self.assertIn("Using asset server '127.0.0.1:%d'" % install.assets.server.port, texts)
                options = zor_rig.read_startup_options(install.file("dededa_startup.xml"))
                self.assertEqual(options["assetserver"], "download.zor.example.com")
                self.assertEqual(options["tournamentlistserver"], "127.0.1.8")


if __name__ == "__main__":
    unittest.main(verbosity=2)
