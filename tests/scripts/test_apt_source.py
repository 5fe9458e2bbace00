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
# Sample archive addresses under the reserved .invalid domain.
MIRROR = "http" + "://mirror.invalid"


def entry(uris, signed_by=KEYRING):
    text = "Types: deb-src\nURIs: %s\nSuites: bookworm\nComponents: main\n" % uris
    if signed_by:
        text += "Signed-By: %s\n" % signed_by
    return text


DEB822_MAIN = """Types: deb
# a comment line
URIs: {mirror}/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: {keyring}

Types: deb
URIs: {mirror}/debian-security
Suites: bookworm-security
Components: main
Signed-By: {keyring}
""".format(mirror=MIRROR, keyring=KEYRING)

INLINE_KEY = """Types: deb
URIs: {mirror}/debian
Suites: bookworm
Components: main
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 abc
 -----END PGP PUBLIC KEY BLOCK-----
""".format(mirror=MIRROR)

# (name, {relative path: text}, expected entry or None)
CASES = [
    ("deb822 file", {"sources.list.d/debian.sources": DEB822_MAIN}, entry(MIRROR + "/debian")),
    ("security suite alone is no entry",
     {"sources.list.d/sec.sources": DEB822_MAIN.split("\n\n")[1]}, None),
    ("deb-src only is no entry",
     {"sources.list.d/src.sources": DEB822_MAIN.replace("Types: deb\n", "Types: deb-src\n")}, None),
    ("disabled stanza skipped",
     {"sources.list.d/a.sources": DEB822_MAIN.replace("Types: deb\n#", "Enabled: no\nTypes: deb\n#", 1)}, None),
    ("several types and URIs",
     {"sources.list.d/a.sources": DEB822_MAIN.replace("Types: deb\n#", "Types: deb deb-src\n#", 1)
      .replace("URIs: %s/debian\n" % MIRROR, "URIs: %s/d %s/d\n" % (MIRROR, MIRROR.replace("mirror", "two")), 1)},
     entry("%s/d %s/d" % (MIRROR, MIRROR.replace("mirror", "two")))),
    ("inline key kept whole", {"sources.list.d/a.sources": INLINE_KEY},
     entry(MIRROR + "/debian", "\n -----BEGIN PGP PUBLIC KEY BLOCK-----\n .\n abc\n"
           " -----END PGP PUBLIC KEY BLOCK-----")),
    ("one-line list", {"sources.list": "# old\ndeb %s/debian bookworm main contrib\n" % MIRROR},
     entry(MIRROR + "/debian", None)),
    ("one-line list with options",
     {"sources.list": "deb [arch=amd64 signed-by=%s] %s/debian bookworm main\n" % (KEYRING, MIRROR)},
     entry(MIRROR + "/debian")),
    ("one-line list in sources.list.d",
     {"sources.list.d/x.list": "deb-src %s/other bookworm main\ndeb %s/debian bookworm main\n" % (MIRROR, MIRROR)},
     entry(MIRROR + "/debian", None)),
    ("deb822 before the one-line list",
     {"sources.list": "deb %s/old bookworm main\n" % MIRROR,
      "sources.list.d/debian.sources": DEB822_MAIN}, entry(MIRROR + "/debian")),
    ("other suites only", {"sources.list": "deb %s/debian bullseye main\n" % MIRROR}, None),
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
