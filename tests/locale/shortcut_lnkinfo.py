"""Program links written by CreateShellLink, read back by an independent reader.

Runs the test driver under Wine for a table of links and checks each file with Debian's
lnkinfo (liblnk-utils) and with the fixed header of the shell-link file format: a header
size of 0x4C followed by the class identifier 00021401-0000-0000-C000-000000000046.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import uuid

WRITER = sys.argv[1]
WINE_RUN = os.environ["ZOR_WINE_RUN"]
LINK_CLASS = uuid.UUID("00021401-0000-0000-c000-000000000046").bytes_le

CASES = [
    # (file name, target, arguments, description)
    ("Play ZOR Lite.lnk", r"C:\Program Files\ZOR\zor.exe", "-lite", "ZOR Lite"),
    ("Play ZOR (low detail).lnk", r"C:\Program Files\ZOR\zor.exe", "-minspec", "ZOR (low detail)"),
    ("two.lnk", r"C:\Games\zor.exe", "-lite -minspec", "Two options"),
    ("accents.lnk", r"C:\Games\zor.exe", "-lite", "Jouer à ZOR"),
]


def windows_path(path):
    """Wine maps the Linux root to drive Z:."""
    return "Z:" + path.replace("/", "\\")


def run_writer(link, target, arguments, description):
    env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")
    return subprocess.run([WINE_RUN, WRITER, windows_path(link), target, arguments, description],
                          capture_output=True, text=True, env=env, timeout=120)


def lnkinfo_fields(link):
    out = subprocess.run(["lnkinfo", link], capture_output=True, text=True, check=True, timeout=60).stdout
    fields = {}
    for line in out.splitlines():
        if ":" in line:
            key, _, value = line.strip().partition(":")
            fields.setdefault(key.strip(), value.strip())
    return fields


def main():
    if not shutil.which("lnkinfo"):
        print("lnkinfo is missing (liblnk-utils)")
        return 1
    failures = []
    folder = tempfile.mkdtemp(prefix="locale-lnk-")
    try:
        for name, target, arguments, description in CASES:
            link = os.path.join(folder, name)
            result = run_writer(link, target, arguments, description)
            if result.returncode != 0 or result.stdout.strip() != "CreateShortcut":
                failures.append("%s: writer said %r (exit %d)" % (name, result.stdout, result.returncode))
                continue
            with open(link, "rb") as f:
                header = f.read(20)
            if header[:4] != b"\x4c\x00\x00\x00" or header[4:20] != LINK_CLASS:
                failures.append("%s: not a shell-link file header: %s" % (name, header.hex()))
            fields = lnkinfo_fields(link)
            expected = {"Local path": target, "Command line arguments": arguments, "Description": description}
            for key, value in expected.items():
                if fields.get(key) != value:
                    failures.append("%s: %s is %r, expected %r" % (name, key, fields.get(key), value))

        missing = os.path.join(folder, "missing", "Play.lnk")
        result = run_writer(missing, r"C:\zor.exe", "", "")
        if result.returncode != 1 or result.stdout.strip() != "saving short cut failed (CreateShortcut)":
            failures.append("missing folder: writer said %r (exit %d)" % (result.stdout, result.returncode))
        if os.path.exists(missing):
            failures.append("missing folder: a file was written")
    finally:
        shutil.rmtree(folder, ignore_errors=True)

    for failure in failures:
        print("FAIL", failure)
    print("%d link cases checked, %d failures" % (len(CASES) + 1, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
