"""The deb-src entry the set-up derives from a machine's apt sources: sample /etc/apt trees in
scratch folders, each with the entry expected or none."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.environ.get("ZOR_SOURCE", os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__))))), "scripts", "apt_source.py")
KEYRING = "/usr/share/keyrings/archive.gpg"


def entry(uris, signed_by=KEYRING):
    text = "Types: deb-src\nURIs: %s\nSuites: bookworm\nComponents: main\n" % uris
    if signed_by:
        text += "Signed-By: %s\n" % signed_by
    return text


DEB822_MAIN = """Types: deb
# a comment line
URIs: http://mirror.invalid/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: %s

Types: deb
URIs: http://mirror.invalid/debian-security
Suites: bookworm-security
Components: main
Signed-By: %s
""" % (KEYRING, KEYRING)

INLINE_KEY = """Types: deb
URIs: http://mirror.invalid/debian
Suites: bookworm
Components: main
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 abc
 -----END PGP PUBLIC KEY BLOCK-----
"""

# (name, {relative path: text}, expected entry or None)
CASES = [
    ("deb822 file", {"sources.list.d/debian.sources": DEB822_MAIN}, entry("http://mirror.invalid/debian")),
    ("security suite alone is no entry",
     {"sources.list.d/sec.sources": DEB822_MAIN.split("\n\n")[1]}, None),
    ("deb-src only is no entry",
     {"sources.list.d/src.sources": DEB822_MAIN.replace("Types: deb\n", "Types: deb-src\n")}, None),
    ("disabled stanza skipped",
     {"sources.list.d/a.sources": DEB822_MAIN.replace("Types: deb\n#", "Enabled: no\nTypes: deb\n#", 1)}, None),
    ("several types and URIs",
     {"sources.list.d/a.sources": DEB822_MAIN.replace("Types: deb\n#", "Types: deb deb-src\n#", 1)
      .replace("URIs: http://mirror.invalid/debian\n", "URIs: http://one.invalid/d http://two.invalid/d\n", 1)},
     entry("http://one.invalid/d http://two.invalid/d")),
    ("inline key kept whole", {"sources.list.d/a.sources": INLINE_KEY},
     entry("http://mirror.invalid/debian", "\n -----BEGIN PGP PUBLIC KEY BLOCK-----\n .\n abc\n"
           " -----END PGP PUBLIC KEY BLOCK-----")),
    ("one-line list", {"sources.list": "# old\ndeb http://mirror.invalid/debian bookworm main contrib\n"},
     entry("http://mirror.invalid/debian", None)),
    ("one-line list with options",
     {"sources.list": "deb [arch=amd64 signed-by=%s] http://mirror.invalid/debian bookworm main\n" % KEYRING},
     entry("http://mirror.invalid/debian")),
    ("one-line list in sources.list.d",
     {"sources.list.d/x.list": "deb-src http://other.invalid/d bookworm main\n"
                               "deb http://mirror.invalid/debian bookworm main\n"},
     entry("http://mirror.invalid/debian", None)),
    ("deb822 before the one-line list",
     {"sources.list": "deb http://old.invalid/debian bookworm main\n",
      "sources.list.d/debian.sources": DEB822_MAIN}, entry("http://mirror.invalid/debian")),
    ("other suites only", {"sources.list": "deb http://mirror.invalid/debian bullseye main\n"}, None),
    ("files with other endings ignored",
     {"sources.list.d/debian.sources.disabled": DEB822_MAIN}, None),
    ("the set-up's own entry skipped",
     {"sources.list.d/zor-src.sources": DEB822_MAIN}, None),
    ("nothing at all", {}, None),
]


class AptSource(unittest.TestCase):
    def test_cases(self):
        for name, files, expected in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as etc:
                os.makedirs(os.path.join(etc, "sources.list.d"))
                for path, text in files.items():
                    with open(os.path.join(etc, path), "w") as f:
                        f.write(text)
                result = subprocess.run([sys.executable, SCRIPT, "--etc", etc, "--skip", "zor-src.sources"],
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                if expected is None:
                    self.assertEqual(result.returncode, 1)
                    self.assertEqual(result.stdout, "")
                    self.assertIn("no Debian bookworm", result.stderr)
                else:
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertEqual(result.stdout, expected)


if __name__ == "__main__":
    unittest.main()
