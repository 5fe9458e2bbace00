"""A served build made from the build tree: the launcher's own files, a stand-in for the lite
user-interface library, the TLS libraries and the game stand-in as loose program files, some
data files in archive groups, the manifest naming them all, both hash lists, every file as a
".lzma" stream with its unpacked size in the header, on the asset-server fixture, with faults
chosen per manifest name and the fixture's request log.

    with ServedBuild() as build:              # or ServedBuild(newer_launcher=True, address="127.0.0.5", port=80)
        build.args()                          # "-assetserver", address, "-assetserverport", port
        build.loose["@zorgame.exe"]           # the bytes an install should end up with
        build.fail("@zorgame.exe", 500)       # or stall, cut, wrong_bytes, throttle, ...
        build.lzma_requests()                 # manifest-style paths of the ".lzma" requests

Digests and lists come from hashlib, apart from the C++. Standard library plus the build's
host LZMA encoder (tools/lzma_fixture)."""

import os
import shutil
import struct
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import asset_fixture  # noqa: E402
from asset_fixture import asset_server  # noqa: E402

from asset_fixture import lzma_streams  # noqa: E402

# Loose program files of the group "system files": manifest name -> where the build has it.
SYSTEM_FILES = {
    "@zor.exe": ("bootstrap", "zor.exe"),
    "@zorui_win.dll": ("zorui", "zorui_win.dll"),
    "@ssleay32.dll": ("bootstrap", "ssleay32.dll"),
    "@libeay32.dll": ("bootstrap", "libeay32.dll"),
}
LITE_LIBRARY = "@zorui_lite.dll"
GAME = "@zorgame.exe"
# Bytes after the plain library make the lite stand-in: still loadable, told apart by digest.
LITE_MARK = b"\0zorui_lite stand-in\0"
# Bytes after zor.exe make the newer launcher.
NEWER_MARK = b"\0newer launcher\0" * 64

# Data files of archive groups: archive -> {member name: size}; "videopoker" is optional.
DATA_FILES = {
    "common": {"ui/fonts.dat": 30000, "ui/strings.txt": 4000},
    "poker": {"textures/table.dds": 60000, "sounds/chips.wav": 20000},
    "english_poker": {"text/poker_en.txt": 3000},
    "videopoker": {"textures/machine.dds": 40000},
}
OPTIONAL_GROUPS = {"videopoker"}


def _build_dir():
    return os.environ["ZOR_BUILD"]


def _glob_literal(text):
    """The text with fnmatch's special characters made literal."""
    return "".join("[%s]" % c if c in "*?[]" else c for c in text)


def manifest_xml(loose_groups, data):
    """The manifest: loose groups [(name, os, [files])] first, then one group per archive."""
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', "<manifest>"]
    for name, os_name, files in loose_groups:
        lines.append('  <group name="%s" os="%s">' % (name, os_name))
        lines.extend("    <file>%s</file>" % f for f in sorted(files))
        lines.append("  </group>")
    for archive in sorted(data):
        optional = ' optional="true"' if archive in OPTIONAL_GROUPS else ""
        lines.append('  <group archive="%s" name="%s files"%s>' % (archive, archive, optional))
        lines.extend("    <file>%s</file>" % f for f in sorted(data[archive]))
        lines.append("  </group>")
    lines.append("</manifest>")
    return ("\n".join(lines) + "\n").encode("utf-8")


class ServedBuild:
    """Makes the build's files and serves them; see the module text. newer_launcher: the
    served zor.exe is the build's with bytes appended. data: {archive: {name: bytes}} in place
    of the default data files. extra_loose: {manifest name: bytes} more loose files of the
    group "system files". address/port: where the fixture listens (port 0: any free one).
    host: the host the base scripts name (default: address)."""

    def __init__(self, newer_launcher=False, data=None, address="127.0.0.1", port=0, build="build-1",
                 host=None, start=True, extra_loose=None):
        self.root = tempfile.mkdtemp(prefix="zor-served-build-")
        self.build = build
        self.address = address
        self.build_zor = self._read("bootstrap", "zor.exe")
        self.loose = {name: self._read(*where) for name, where in SYSTEM_FILES.items()}
        self.loose[LITE_LIBRARY] = self.loose["@zorui_win.dll"] + LITE_MARK
        self.loose[GAME] = self._read("tools", "standins", "zorgame.exe")
        if newer_launcher:
            self.loose["@zor.exe"] = self.build_zor + NEWER_MARK
        self.loose.update(extra_loose or {})
        if data is None:
            data = {archive: {name: lzma_streams.sample(size, seed=len(archive) * 100 + i)
                              for i, (name, size) in enumerate(sorted(files.items()))}
                    for archive, files in DATA_FILES.items()}
        self.data = data
        self.manifest = manifest_xml(
            [("system files", "all", [n for n in self.loose if n != GAME]),
             ("Win32 Executable files", "windows", [GAME])], data)
        self.server = asset_server.AssetServer(self.root, build=build, host=host or address, address=address)
        for name, contents in self.loose.items():
            self.put(name, contents)
        for archive, files in data.items():
            for name, contents in files.items():
                self.put(name, contents)
        self.put("manifest.xml", self.manifest)
        self.publish_lists()
        if start:
            self.server.start(port)

    @staticmethod
    def _read(*parts):
        with open(os.path.join(_build_dir(), *parts), "rb") as f:
            return f.read()

    # The served files and lists.

    @staticmethod
    def digest_name(name):
        """The name a digest and a download address use: no '@', lower case, '/'."""
        return asset_server.manifest_path(name)[1]

    def digest(self, name, contents=None):
        if contents is None:
            contents = self.contents(name)
        return asset_fixture.digest(self.digest_name(name), contents)

    def contents(self, name):
        if name in self.loose:
            return self.loose[name]
        if name == "manifest.xml":
            return self.manifest
        for files in self.data.values():
            if name in files:
                return files[name]
        raise KeyError(name)

    def put(self, name, contents):
        """Serves contents under the manifest name (a known-size stream)."""
        kind, path = asset_server.manifest_path(name)
        return self.server.put(kind, path, asset_fixture.encoded(contents))

    def system_list(self):
        """"system-hashes.cache": the digests of the loose files."""
        return b"".join(self.digest(name) for name in sorted(self.loose))

    def asset_list(self):
        """"assets-hashes.cache": the digests of the data files and of the manifest."""
        names = sorted(n for files in self.data.values() for n in files) + ["manifest.xml"]
        return b"".join(self.digest(name) for name in names)

    def publish_lists(self):
        self.server.put("system", "system-hashes.cache", asset_fixture.encoded(self.system_list()))
        self.server.put("assets", "assets-hashes.cache", asset_fixture.encoded(self.asset_list()))

    def replace(self, name, contents):
        """Serves new contents for a loose file and lists their digest."""
        self.loose[name] = contents
        self.put(name, contents)
        self.publish_lists()

    def args(self):
        return ["-assetserver", self.address, "-assetserverport", str(self.server.port)]

    def stream_size(self, name):
        kind, path = asset_server.manifest_path(name)
        return os.path.getsize(self.server.stream_path(self.build, kind, path))

    def game_download_size(self):
        """What the size script answers for the loose files a first install still lacks after
        its libraries: the game stand-in."""
        return self.stream_size(GAME)

    # Targets of one manifest name.

    def lzma_target(self, name):
        """The glob of the name's stream download."""
        kind, path = asset_server.manifest_path(name)
        return _glob_literal("assetserver/%s/%s/%s.lzma" % (self.build, kind, path))

    def hash_target(self, name):
        """The glob of the hash script's requests for the name."""
        kind, path = asset_server.manifest_path(name)
        return _glob_literal("assetserver/script/hash.php?f=%s/%s&" % (kind, path)) + "*"

    def _fault(self, pattern, count=None, **options):
        self.server.add_fault(asset_server.Fault(pattern, count=count, **options))

    # Faults, per manifest name (the download of its stream unless said otherwise).

    def fail(self, name, status=404, count=None):
        self._fault(self.lzma_target(name), count=count, status=status)

    def stall(self, name, where="before_headers", seconds=None):
        """Stalls the download (seconds None: until the fixture stops)."""
        self._fault(self.lzma_target(name), stall=(where, seconds))

    def pause(self, name, after_bytes=0):
        """Holds the download after some bytes until release()."""
        self._fault(self.lzma_target(name), pause=after_bytes)

    def release(self):
        self.server.release()

    def cut(self, name, after_bytes):
        self._fault(self.lzma_target(name), cut=after_bytes)

    def throttle(self, name, bytes_per_second):
        self._fault(self.lzma_target(name), throttle=bytes_per_second)

    def throttle_all(self, bytes_per_second):
        self._fault("assetserver/%s/*.lzma" % self.build, throttle=bytes_per_second)

    def wrong_bytes(self, name, contents, matching_digest):
        """Serves other contents for the name; with matching_digest the hash script answers
        their digest, else it keeps answering the real one."""
        other = os.path.join(self.root, "wrong", self.digest_name(name) + ".lzma")
        os.makedirs(os.path.dirname(other), exist_ok=True)
        with open(other, "wb") as f:
            f.write(asset_fixture.encoded(contents))
        self._fault(self.lzma_target(name), swap=os.path.relpath(other, self.root))
        if matching_digest:
            self._fault(self.hash_target(name), body=self.digest(name, contents))

    def no_digest(self, name):
        """The hash script answers 16 zero bytes for the name: the server knows no digest."""
        self._fault(self.hash_target(name), body=bytes(16))

    def digest_changes(self, name, from_request, contents=b"a later build"):
        """The hash script answers the real digest to the first from_request - 1 requests for
        the name and the digest of other contents from the from_request-th on."""
        if from_request > 1:
            self._fault(self.hash_target(name), count=from_request - 1)
        self._fault(self.hash_target(name), body=self.digest(name, contents))

    def size_override(self, value):
        """The size script answers value (signed 32-bit; -1 is four 0xFF bytes)."""
        self._fault("assetserver/script/getsize.php*", body=struct.pack("<i", value))

    def base_without_assetserver(self, system=False):
        """The asset base script (or the system one) answers a path without "assetserver"."""
        answer = ("%s/served/%s" % (self.server.host, self.build)).encode()
        if system:
            self.server.system_base_answer = answer
        else:
            self.server.asset_base_answer = answer

    def clear_faults(self):
        self.server.clear_faults()
        self.server.asset_base_answer = None
        self.server.system_base_answer = None

    # The request log.

    def requests(self):
        return self.server.requests

    def lzma_requests(self):
        """The ".lzma" requests as (kind "system"/"assets", path without ".lzma", status)."""
        prefix = "assetserver/%s/" % self.build
        out = []
        for entry in self.requests():
            path = entry["path"]
            if path.startswith(prefix) and path.endswith(".lzma"):
                kind, _, rest = path[len(prefix):].partition("/")
                out.append((kind, rest[:-len(".lzma")], entry["status"]))
        return out

    def script_requests(self, script):
        return [entry for entry in self.requests() if entry["path"] == "assetserver/script/" + script]

    def close(self):
        self.server.stop()
        shutil.rmtree(self.root, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
