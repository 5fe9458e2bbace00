"""The build step that embeds the logging authority: a certificate becomes the program's PEM
text; a file that holds a private key, or that is no certificate, stops the build."""

import os
import shutil
import subprocess
import tempfile
import unittest

SOURCE = os.environ.get("ZOR_SOURCE", os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
BUILD = os.environ["ZOR_BUILD"]
SCRIPT = os.path.join(SOURCE, "cmake", "EmbedAuthority.cmake")


def embed(pem_text):
    with tempfile.TemporaryDirectory() as folder:
        pem = os.path.join(folder, "authority.pem")
        out = os.path.join(folder, "Authority.cpp")
        with open(pem, "w") as f:
            f.write(pem_text)
        result = subprocess.run(["cmake", "-DPEM=" + pem, "-DOUT=" + out, "-DOPENSSL=" + shutil.which("openssl"),
                                 "-P", SCRIPT], capture_output=True, text=True)
        source = open(out).read() if os.path.exists(out) else None
        return result.returncode, result.stderr, source


class EmbedAuthorityTest(unittest.TestCase):
    def setUp(self):
        with open(os.path.join(BUILD, "tls", "ca.pem")) as f:
            self.certificate = f.read()
        with open(os.path.join(BUILD, "tls", "ca.key")) as f:
            self.key = f.read()

    def test_certificate_is_embedded(self):
        code, errors, source = embed(self.certificate)
        self.assertEqual(code, 0, errors)
        lines = [line.strip() for line in self.certificate.strip().splitlines()]
        for line in lines:
            self.assertIn('"%s\\n"' % line, source)
        self.assertIn("g_loggingAuthorityPem", source)

    def test_refusals(self):
        for name, text, reason in (("with its key", self.certificate + self.key, "private key"),
                                   ("key alone", self.key, "private key"),
                                   ("no certificate", "hello\n", "not a PEM certificate")):
            with self.subTest(name):
                code, errors, source = embed(text)
                self.assertNotEqual(code, 0)
                self.assertIn(reason, errors)
                self.assertIsNone(source)


if __name__ == "__main__":
    unittest.main()
