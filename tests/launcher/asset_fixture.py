"""The asset side of a whole run: an asset-server fixture on 127.0.0.1 serving current hash
lists, a small manifest and the install's zor.exe, and the install's local copies of them ("system-hashes.cache"
beside zor.exe, "cache/common.arc" holding "assets-hashes.cache" and "manifest.xml"), so a run
finds every file it checks current without a download. Digests come from hashlib over name +
contents, apart from the C++. Standard library only."""

import hashlib
import lzma
import os
import shutil
import struct
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.environ.get("ZOR_SOURCE", os.path.dirname(os.path.dirname(HERE)))
sys.path.insert(0, os.path.join(SOURCE, "tools", "asset_server"))
sys.path.insert(0, os.path.join(SOURCE, "tools", "archive_oracle"))
sys.path.insert(0, os.path.join(SOURCE, "tools", "lzma_fixture"))
import archive_build  # noqa: E402
import archive_oracle  # noqa: E402
import asset_server  # noqa: E402
import lzma_streams  # noqa: E402

SMALL_MANIFEST = (b'<?xml version="1.0"?>\n<manifest>\n'
                  b'<group archive="poker" name="poker files"><file>textures/table.dds</file></group>\n'
                  b'<group name="system files"><file>@zor.exe</file></group>\n'
                  b'</manifest>\n')


def digest(name, contents):
    return hashlib.md5(name.encode("utf-8") + contents).digest()


def pack(data):
    return lzma.compress(data, format=lzma.FORMAT_ALONE)


def encoded(contents):
    """A known-size stream of contents, kept in the build tree by digest: the build's programs
    carry their debug information and take seconds to encode."""
    folder = os.path.join(os.environ["ZOR_BUILD"], "tests", "served-streams")
    path = os.path.join(folder, hashlib.sha256(contents).hexdigest() + ".lzma")
    if not os.path.exists(path):
        os.makedirs(folder, exist_ok=True)
        stream = lzma_streams.encode(contents, level=1)
        partial = "%s.%d.part" % (path, os.getpid())
        with open(partial, "wb") as f:
            f.write(stream)
        os.replace(partial, path)
    with open(path, "rb") as f:
        return f.read()


def build_archive(members):
    """An archive host file whose root holds the members {name: bytes} (names without '/')."""
    b = archive_build.Builder()
    b.block()
    b.root()
    for name, data in sorted(members.items()):
        b.file(name, 0, data)
    return b.build()


def archive_members(path):
    """{name: bytes} of every live member of an archive file, read by the oracle."""
    with open(path, "rb") as f:
        archive = archive_oracle.Archive(f.read(), strict=False)
    return dict(archive.members())


def check_archive(path):
    """The oracle's problems with an archive file; empty when it is valid."""
    _, problems = archive_oracle.check(archive_oracle.load(path))
    return problems


STORE_LENGTH = 0x100000


def store_bytes(records):
    """A "store.hash" member: for each (name, digest) in name order a u16 length, the name and
    the 16-byte digest, then the end mark 0xFFFF and zero filler up to 1 MiB."""
    out = bytearray()
    for name in sorted(records):
        encoded = name.encode("utf-8")
        out += struct.pack("<H", len(encoded)) + encoded + records[name]
    out += b"\xff\xff"
    return bytes(out) + bytes(max(0, STORE_LENGTH - len(out)))


def read_store(data):
    """{name: digest} of a "store.hash" member; a record cut short ends the reading."""
    records, offset = {}, 0
    while offset + 2 <= len(data):
        (length,) = struct.unpack_from("<H", data, offset)
        if length == 0xFFFF:
            break
        name = data[offset + 2:offset + 2 + length]
        digest_bytes = data[offset + 2 + length:offset + 18 + length]
        if len(name) < length or len(digest_bytes) < 16:
            break
        records[name.split(b"\x00")[0].decode("utf-8")] = digest_bytes
        offset += 18 + length
    return records


def launcher_bytes(install_path):
    """The install's zor.exe, which the server's system list names as current, so the manifest's
    "@zor.exe" needs no download."""
    with open(os.path.join(install_path, "zor.exe"), "rb") as f:
        return f.read()


class InstallAssets:
    """Starts the fixture and writes the install's copies. manifest: the bytes of the local
    "manifest.xml" (None: no member); listed: whether the asset list names its digest;
    common: whether "cache/common.arc" exists at all; system_list: the local copy of the
    system list (None: the same as the server's); serve_lists: whether the server has both
    lists; store: {name: digest} records of a "store.hash" member of the common archive."""

    def __init__(self, install_path, manifest=SMALL_MANIFEST, listed=True, common=True,
                 system_list=None, serve_lists=True, store=None):
        self.root = tempfile.mkdtemp(prefix="zor-asset-server-")
        self.server = asset_server.AssetServer(self.root, ipv6=False)
        server_system = digest("zor.exe", launcher_bytes(install_path))
        server_assets = digest("textures/table.dds", b"table")
        if manifest is not None and listed:
            server_assets += digest("manifest.xml", manifest)
        # The working folder of a run may be another than the install's: it then fetches zor.exe.
        self.server.put("system", "zor.exe", encoded(launcher_bytes(install_path)))
        if serve_lists:
            self.server.put("system", "system-hashes.cache", pack(server_system))
            self.server.put("assets", "assets-hashes.cache", pack(server_assets))
        with open(os.path.join(install_path, "system-hashes.cache"), "wb") as f:
            f.write(server_system if system_list is None else system_list)
        if common:
            members = {"assets-hashes.cache": server_assets}
            if manifest is not None:
                members["manifest.xml"] = manifest
            if store is not None:
                members["store.hash"] = store_bytes(store)
            os.makedirs(os.path.join(install_path, "cache"), exist_ok=True)
            with open(os.path.join(install_path, "cache", "common.arc"), "wb") as f:
                f.write(build_archive(members))
        self.server.start()

    def args(self):
        return ["-assetserver", "127.0.0.1", "-assetserverport", str(self.server.port)]

    def close(self):
        self.server.stop()
        shutil.rmtree(self.root, ignore_errors=True)


# The game modules as tabled: (name, optional, groups, language-pack suffix).
MODULES = (
    ("common", False, ("common",), None),
    ("avatar", False, ("avatar", "common_casino"), None),
    ("poker", False, ("poker",), "_poker"),
    ("blackjack3d", False, ("blackjack3d", "common_casino"), "_blackjack"),
    ("euroroulette", False, ("euroroulette", "common_casino"), "_roulette"),
    ("csp3d", False, ("csp3d", "common_casino"), "_minigame"),
    ("che3d", False, ("che3d", "common_casino"), "_minigame"),
    ("videopoker", True, ("videopoker",), "_minigame"),
    ("blackjack", True, ("blackjack",), "_minigame"),
    ("casinoholdem", True, ("casinoholdem",), "_minigame"),
    ("roulette", True, ("roulette",), "_minigame"),
    ("caribbeanstudpoker", True, ("caribbeanstudpoker",), "_minigame"),
)
LANGUAGES = ("english", "french", "italian", "german", "dutch", "spanish", "russian")


def needed_groups(hood=1, enabled=(), languages=None, lite=False):
    """The archive groups a user needs: hood 2 French, 3 Italian, else English packs, plus
    those of the given language indexes."""
    market = {2: 1, 3: 2}.get(hood, 0)
    installed = {market} | set(languages or ())
    groups = {"lite"} if lite else set()
    for name, optional, own, suffix in MODULES:
        if optional and name not in enabled:
            continue
        groups.update(own)
        if suffix:
            groups.update(LANGUAGES[i] + suffix for i in installed)
    return groups


def read_modules_preference(path):
    """The text of "games/modules" in a preference file, or None (Python's own XML reader)."""
    import xml.etree.ElementTree as ElementTree
    if not os.path.exists(path):
        return None
    node = ElementTree.parse(path).getroot().find("games/modules")
    return None if node is None else (node.text or "")
