"""zor.exe calls the TLS libraries only through their delay-load thunks: its delay-load tables
(read with the PE reader of the UI tests) name exactly the functions of net/TlsImports.txt under
their DLLs, its ordinary imports name neither DLL, and the link-map check of the build passes.
The check itself is run over small cross-reference tables: a listed function bound elsewhere,
or a call of the network library into a static copy, is a fault; a static copy used by the
asset code alone is not."""

import os
import subprocess
import sys
import unittest

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
import zor_rig  # noqa: E402

sys.path.insert(0, os.path.join(zor_rig.source_dir(), "tests", "ui"))
sys.path.insert(0, os.path.join(zor_rig.source_dir(), "tools", "linkcheck"))
import check_tls_binding  # noqa: E402
import pe_reader  # noqa: E402

IMPORT_LIST = os.path.join(zor_rig.source_dir(), "net", "TlsImports.txt")
CHECKER = os.path.join(zor_rig.source_dir(), "tools", "linkcheck", "check_tls_binding.py")

CRYPTO = "/deps/openssl/lib/libcrypto.a(libcrypto-lib-%s.obj)"
SSL = "/deps/openssl/lib/libssl.a(libssl-lib-%s.obj)"
DELAY = "lib%s-delay.a(thunk%02d.o)"
NET = "../net/libzornet.a(SSLStream.cpp.obj)"
ASSETS = "../framework/libzorassets.a(MD5.cpp.obj)"


def cross_references(entries):
    """A map's cross-reference table from (symbol, defining file, [referring files])."""
    lines = ["Archive member included to satisfy reference by file (symbol)", "", "Cross Reference Table", "",
             "Symbol                                            File"]
    for symbol, defining, referring in entries:
        if len(symbol) >= 50:
            lines += [symbol, " " * 50 + defining]
        else:
            lines.append(symbol.ljust(50) + defining)
        lines += [" " * 50 + member for member in referring]
    return [line + "\n" for line in lines]


GOOD = [
    ("BIO_new", DELAY % ("libeay32", 1), [NET]),
    ("SSL_new", DELAY % ("ssleay32", 2), [NET]),
    ("MD5_Transform", CRYPTO % "md5_dgst", [ASSETS]),
    ("OPENSSL_cleanse", CRYPTO % "x86_64cpuid", [CRYPTO % "md5_dgst"]),
]
IMPORTS = [("libeay32", "BIO_new"), ("ssleay32", "SSL_new")]


class CheckVerdicts(unittest.TestCase):
    def test_table(self):
        long_name = "_ZN5CKest9SSLStream10NegotiatingEv_with_a_name_past_the_column"
        # (case, entries, import list, expected fault texts)
        cases = (
            ("every listed function from its thunk", GOOD, IMPORTS, []),
            ("32-bit names", [("_" + s, d, r) for s, d, r in GOOD], IMPORTS, []),
            ("a long name puts its file on the next line",
             GOOD + [(long_name, NET, ["../bootstrap/libzorlauncher.a(LoggingClient.cpp.obj)"])], IMPORTS, []),
            ("a listed function from the static copy",
             [("BIO_new", CRYPTO % "bio_lib", [ASSETS])] + GOOD[1:], IMPORTS,
             ["BIO_new is bound to %s, not to the delay-load library of libeay32.dll" % (CRYPTO % "bio_lib")]),
            ("a listed function from the other library's thunk",
             [("BIO_new", DELAY % ("ssleay32", 1), [NET])] + GOOD[1:], IMPORTS,
             ["BIO_new is bound to %s, not to the delay-load library of libeay32.dll" % (DELAY % ("ssleay32", 1))]),
            ("the network library calls the static copy",
             GOOD[:3] + [("OPENSSL_cleanse", CRYPTO % "x86_64cpuid", [CRYPTO % "md5_dgst", NET])], IMPORTS,
             ["OPENSSL_cleanse in %s binds to the static copy %s" % (NET, CRYPTO % "x86_64cpuid")]),
            ("the program's own object calls the static copy",
             GOOD + [("SSL_version", SSL % "ssl_lib", ["CMakeFiles/zor.dir/objects.a(WinMain.cpp.obj)"])], IMPORTS,
             ["SSL_version in CMakeFiles/zor.dir/objects.a(WinMain.cpp.obj) binds to the static copy %s"
              % (SSL % "ssl_lib")]),
            ("a listed function not linked", GOOD, IMPORTS + [("ssleay32", "SSL_free")], ["SSL_free is not linked"]),
        )
        for name, entries, imports, expected in cases:
            with self.subTest(case=name):
                table = check_tls_binding.read_cross_references(cross_references(entries))
                self.assertEqual(check_tls_binding.faults(table, imports), expected)

    def test_a_map_without_cross_references_is_a_fault(self):
        table = check_tls_binding.read_cross_references(["Archive member included\n", "Linker script\n"])
        self.assertEqual(check_tls_binding.faults(table, IMPORTS),
                         ["no cross-reference table in the map (link with --cref)"])


class BuiltLauncher(unittest.TestCase):
    def test_delay_load_tables_hold_exactly_the_list(self):
        expected = {}
        for library, function in check_tls_binding.read_import_list(IMPORT_LIST):
            expected.setdefault(library + ".dll", set()).add(function)
        pe = pe_reader.read(zor_rig.zor_exe())
        delayed = {dll.lower(): set(names) for dll, names in pe.delay_imports().items()}
        self.assertEqual(delayed, expected)
        self.assertFalse({dll.lower() for dll in pe.imports()} & set(expected))

    def test_the_build_map_passes_the_check(self):
        result = subprocess.run([sys.executable, CHECKER, zor_rig.built("bootstrap", "zor.map"), IMPORT_LIST],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.assertEqual(result.returncode, 0, result.stdout.decode())


if __name__ == "__main__":
    unittest.main()
