"""Process-level test rig for the launcher: a copied Wine prefix with registry values, a
private X display, a scratch install folder with zor.exe, runs of zor.exe under Wine, and the
message-box helper that reads and presses the launcher's boxes.

Standard library only. Every object cleans up after itself (use them as context managers)."""

import http.server
import json
import os
import shutil
import subprocess
import tempfile
import threading
import time
import unittest

ARCH = os.environ.get("ZOR_ARCH", "i686")
SHARED_PREFIX = os.environ.get("ZOR_WINE_TEMPLATE") or os.path.join(
    os.environ.get("ZOR_DEPS_CACHE", "/var/cache/zor-deps"), "wineprefix-template-" + ARCH)
REGISTRY_KEY = r"HKLM\Software\ZOR"
# The launcher is a 32-bit program: on 64-bit Windows it sees its key through the 32-bit view,
# and its 64-bit test build asks for that view too.
REGISTRY_VIEW = "/reg:32"
RUN_TIMEOUT = 60
# Wine's DirectX diagnostics provider fails to initialise while the ALSA driver is disabled, and
# the launcher's DirectX check then falls back to file versions, which Wine's d3d9.dll puts at 9.0.
DLL_OVERRIDES = "winemenubuilder.exe=d;mscoree,mshtml="
# What the launcher's installation check reads; runs that should get past it set it.
INSTALLED = {"InstallDirectory": "C:\\ZOR"}


def build_dir():
    return os.environ["ZOR_BUILD"]


def source_dir():
    return os.environ.get("ZOR_SOURCE", os.path.dirname(os.path.dirname(os.path.dirname(
        os.path.abspath(__file__)))))


def wine_run():
    return os.environ.get("ZOR_WINE_RUN", os.path.join(source_dir(), "scripts", "wine-run.sh"))


def built(*parts):
    path = os.path.join(build_dir(), *parts)
    if not os.path.exists(path):
        raise FileNotFoundError(path)
    return path


def zor_exe():
    return built("bootstrap", "zor.exe")


def msgbox_exe():
    return built("tools", "msgbox", "msgbox.exe")


def standin_exe(name):
    return built("tools", "standins", name)


def windows_path(unix_path):
    """The Z: drive path Wine gives a Unix path."""
    return "Z:" + os.path.abspath(unix_path).replace("/", "\\")


class Display:
    """A private Xvfb display of 1024 x 768 pixels at the given depth (24 or 16); Wine needs one
    to show message boxes and the splash dialog."""

    def __init__(self, depth=24):
        self.depth = depth
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x%d" % depth, "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        deadline = time.time() + 30
        while not number.endswith(b"\n"):
            if time.time() > deadline:
                raise RuntimeError("Xvfb did not start")
            chunk = os.read(read_end, 16)
            if not chunk:
                raise RuntimeError("Xvfb ended before it chose a display")
            number += chunk
        os.close(read_end)
        self.name = ":" + number.decode().strip()

    def screenshot(self, path):
        """Keeps the whole screen as a PNG at path."""
        subprocess.run(["import", "-display", self.name, "-window", "root", path], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)

    def pixels(self, path):
        """The PNG at path as (width, height, bytes of red, green, blue per pixel, rows from the top)."""
        size = subprocess.run(["identify", "-format", "%w %h", path], check=True, stdout=subprocess.PIPE,
                              timeout=60).stdout.decode().split()
        data = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True, stdout=subprocess.PIPE,
                              timeout=60).stdout
        return int(size[0]), int(size[1]), data

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def copy_shared_prefix(destination, attempts=5):
    """cp -a of the template prefix, which no program runs in. A prefix that programs do run in
    has its registry files replaced through temporary files and its device links re-created, so
    a copy of it may find a file gone half-way; such a copy is removed and made again."""
    for attempt in range(attempts):
        result = subprocess.run(["cp", "-a", SHARED_PREFIX, destination], stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE)
        if result.returncode == 0:
            return
        shutil.rmtree(destination, ignore_errors=True)
        time.sleep(0.2 * (attempt + 1))
    raise RuntimeError("cannot copy %s: %s" % (SHARED_PREFIX, result.stderr.decode("utf-8", "replace")))


class KeptPrefix:
    """A copy of the template prefix in a folder of its own, with a Wine server kept up until
    close, so that other tests' servers can neither slow nor end its runs. The environment is
    the caller's with WINEPREFIX set, nothing else changed."""

    def __init__(self, first_program, tag, timeout=300):
        self.root = tempfile.mkdtemp(prefix=tag)
        self.path = os.path.join(self.root, "prefix")
        copy_shared_prefix(self.path)
        self.env = dict(os.environ, WINEPREFIX=self.path)
        subprocess.run(["wineserver", "-p"], env=self.env, check=True)
        # The first run starts the prefix's services, which keep its output handles: give it none.
        subprocess.run([wine_run(), first_program], env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=timeout)

    def close(self):
        for how in ("-k", "-w"):
            subprocess.run(["wineserver", how], env=self.env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=60)
        # Processes of the prefix may still be writing while they end.
        for _ in range(20):
            shutil.rmtree(self.root, ignore_errors=True)
            if not os.path.exists(self.root):
                return
            time.sleep(0.5)


class ProbeAnswers:
    """Answers the launcher's connectivity probe for one prefix. The test build points the probe
    at loopback ports where nothing listens; WinINet in the prefix takes this server as its
    proxy (the current user's Internet Settings), so every address the probe asks answers 200
    through it and a fatal error's box shows its own code. requests: (address, User-Agent) in
    arrival order."""

    def __init__(self):
        self.requests = []
        requests = self.requests

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                requests.append((self.path, self.headers.get("User-Agent")))
                body = b"ok"
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.address = "127.0.0.1:%d" % self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


INTERNET_SETTINGS = "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings"


class WinePrefix:
    """A copy of the shared Wine prefix, so registry values and named mutexes stay private. Its
    REGISTRY_KEY starts empty, whatever the shared prefix holds. A persistent prefix keeps its
    Wine server up until close: a program started just as an idle server exits fails with
    "recvmsg: Connection reset by peer". The server must be made persistent before it starts,
    since "wineserver -p" fails while one runs. Its connectivity probe is answered by probe
    (ProbeAnswers) unless answer_probe is False, or until answer_probe(False)."""

    def __init__(self, display=None, persistent=False, answer_probe=True):
        self.root = tempfile.mkdtemp(prefix="zor-prefix-")
        self.path = os.path.join(self.root, "prefix")
        copy_shared_prefix(self.path)
        self.env = dict(os.environ, WINEPREFIX=self.path, WINEDEBUG="-all", WINEDLLOVERRIDES=DLL_OVERRIDES)
        for name in ("http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "no_proxy"):
            self.env.pop(name, None)
        if display is not None:
            self.env["DISPLAY"] = display.name
        else:
            self.env.pop("DISPLAY", None)
        if persistent:
            subprocess.run(["wineserver", "-p"], env=self.env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=60, check=True)
        self.run(["reg", "delete", REGISTRY_KEY, "/f", REGISTRY_VIEW], check=False)
        self.probe = ProbeAnswers()
        if answer_probe:
            self.answer_probe(True)

    def answer_probe(self, answered):
        """Makes WinINet in this prefix reach the probe's addresses through probe, or directly
        (where nothing answers: the box of a checked fatal error shows 15)."""
        lines = ["REGEDIT4", "", "[%s]" % INTERNET_SETTINGS, '"ProxyEnable"=dword:%08x' % (1 if answered else 0),
                 '"ProxyServer"="%s"' % self.probe.address, ""]
        with tempfile.NamedTemporaryFile("w", suffix=".reg", dir=self.root, delete=False) as settings:
            settings.write("\r\n".join(lines))
        self.run(["reg", "import", windows_path(settings.name)])
        os.remove(settings.name)

    def run(self, args, cwd=None, timeout=RUN_TIMEOUT, check=True):
        # Output goes through files: Wine's helper processes may inherit a pipe and keep it open.
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            code = subprocess.run([wine_run()] + list(args), cwd=cwd, env=self.env, stdout=out, stderr=err,
                                  timeout=timeout).returncode
            out.seek(0)
            err.seek(0)
            result = subprocess.CompletedProcess(args, code, out.read(), err.read())
        if check and result.returncode != 0:
            raise RuntimeError("%s failed (%d): %s" % (args, result.returncode, result.stderr[-2000:]))
        return result

    def start(self, args, cwd=None, extra_env=None):
        env = dict(self.env, **(extra_env or {}))
        return subprocess.Popen([wine_run()] + list(args), cwd=cwd, env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def set_registry(self, values):
        """values: {name: int (REG_DWORD) or str (REG_SZ)}; None deletes the value."""
        for name, value in values.items():
            if value is None:
                self.run(["reg", "delete", REGISTRY_KEY, "/v", name, "/f", REGISTRY_VIEW], check=False)
            elif isinstance(value, int):
                self.run(["reg", "add", REGISTRY_KEY, "/v", name, "/t", "REG_DWORD", "/d", str(value), "/f",
                          REGISTRY_VIEW])
            else:
                self.run(["reg", "add", REGISTRY_KEY, "/v", name, "/t", "REG_SZ", "/d", value, "/f", REGISTRY_VIEW])

    def close(self):
        subprocess.run(["wineserver", "-k"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)
        self.probe.close()
        shutil.rmtree(self.root, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class Install:
    """A scratch install folder, named from folder_prefix: zor.exe, the stand-in programs and, by
    default, the two user-interface libraries ("zorui_win.dll", "zorui_lite.dll") and the two real
    TLS libraries of the build ("placeholder": files the launcher cannot load; False: none).
    Unless assets is False (or a dict of asset_fixture.InstallAssets options), it gets an
    asset-server fixture with current hash lists and a small manifest, and the runs of this rig
    are pointed at it."""

    def __init__(self, ini=None, tls_libraries=True, folder_prefix="zor-install-", assets=True,
                 ui_libraries=True):
        self.path = tempfile.mkdtemp(prefix=folder_prefix)
        self.assets = None
        shutil.copy(zor_exe(), self.path)
        if ui_libraries:
            for name in UI_LIBRARIES:
                shutil.copy(built("zorui", name), self.path)
        for name in ("zorgame.exe", "ZorFault.exe"):
            shutil.copy(standin_exe(name), self.path)
        for name in ("ssleay32.dll", "libeay32.dll"):
            if tls_libraries == "placeholder":
                with open(os.path.join(self.path, name), "wb") as placeholder:
                    placeholder.write(b"placeholder")
            elif tls_libraries:
                shutil.copy(built("bootstrap", name), self.path)
        if assets:
            import asset_fixture
            self.assets = asset_fixture.InstallAssets(self.path, **(assets if isinstance(assets, dict) else {}))
            ini = self.assets_ini(ini)
        if ini is not None:
            self.write_ini(ini)

    def assets_ini(self, ini):
        """The settings file of a run against the fixture: the given one, or the default
        (FULL_INI with the market-prefixed keys too), with every script host naming the
        fixture's address, and every asset host too when the fixture has an address of its own.
        Without it the server choice would try the built-in hosts, whose names would be looked up."""
        sections = {section: dict(values) for section, values in (ini or DEFAULT_INI).items()}
        for values in sections.values():
            for key in values:
                if key.endswith("SecondaryAssetsSite") or (self.assets.own_address and key.endswith("AssetsSite")):
                    values[key] = self.assets.address
        return sections

    def copy_working_files(self, folder):
        """Copies what a run reads from its working folder (the settings file, the launcher the
        self-update checks, the TLS library files, the user-interface libraries, the local hash
        list, "cache" and the game stand-in it starts) into another folder that a run will work in."""
        for name in ("zor.ini", "zor.exe", "ssleay32.dll", "libeay32.dll", "system-hashes.cache",
                     "zorgame.exe") + UI_LIBRARIES:
            if os.path.exists(self.file(name)):
                shutil.copy(self.file(name), folder)
        if os.path.isdir(self.file("cache")):
            shutil.copytree(self.file("cache"), os.path.join(folder, "cache"))

    def asset_args(self):
        """The options that point a run at the fixture; a later option of the test wins."""
        return self.assets.args() if self.assets is not None else []

    def file(self, name):
        return os.path.join(self.path, name)

    def write_ini(self, sections):
        """sections: {section: {key: value}} written as a Windows settings file."""
        lines = []
        for section, values in sections.items():
            lines.append("[%s]" % section)
            lines.extend("%s=%s" % (key, value) for key, value in values.items())
        with open(self.file("zor.ini"), "w", newline="\r\n") as ini:
            ini.write("\n".join(lines) + "\n")

    def log(self):
        """The launcher's log as a list of (level, message) pairs, or [] when there is none."""
        path = self.file("zor_log.log")
        if not os.path.exists(path):
            return []
        with open(path, "rb") as log:
            return parse_log(log.read())

    def exe(self):
        return windows_path(self.file("zor.exe"))

    def close(self):
        if self.assets is not None:
            self.assets.close()
            self.assets = None
        shutil.rmtree(self.path, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


# The user-interface libraries the launcher makes sure of before it loads one.
UI_LIBRARIES = ("zorui_win.dll", "zorui_lite.dll")


def parse_log(data):
    """Lines "[%6d] [0x%08x] <time> bootstrap - text" ending in CR LF; continuation lines of a
    message with line breaks are joined to it with "\\n"."""
    entries = []
    for raw in data.decode("utf-8", "replace").split("\r\n"):
        if raw.startswith("[") and "] [0x" in raw[:12] and " - " in raw:
            level = int(raw[1:7])
            entries.append([level, raw.split(" - ", 1)[1]])
        elif entries and raw:
            entries[-1][1] += "\n" + raw
    return [tuple(entry) for entry in entries]


def messages(log_entries):
    return [text for _, text in log_entries]


def find_boxes(prefix, exe="zor.exe", match=None, minimum=1, timeout_ms=30000, press="ok"):
    """Runs the message-box helper; returns (found, boxes) with boxes as dicts."""
    args = [msgbox_exe(), "--exe", exe, "--min", str(minimum), "--timeout", str(timeout_ms), "--press", press]
    if match:
        args += ["--match", match]
    result = prefix.run(args, check=False, timeout=timeout_ms / 1000 + 60)
    boxes = [json.loads(line) for line in result.stdout.decode("utf-8").splitlines() if line.strip()]
    for box in boxes:
        box["text"] = box["text"].replace("\r\n", "\n").strip("\n")
    return result.returncode == 0, boxes


def end_process(process):
    """Kills the process if it still runs, and reaps it."""
    if process.poll() is None:
        process.kill()
        process.wait()


def wait_exit(process, timeout=RUN_TIMEOUT):
    """The 8-bit exit code Linux sees (-1 reads as 255). A process ended by a signal reads as
    256 minus the signal: 247 is a SIGKILL, which Wine's server sends to a process whose host
    side still runs half a second after it closed its connection. A process still running after
    the time-out is killed before the time-out is raised, so that a hung run cannot hold the
    single-instance mutex or a message box for the runs after it."""
    try:
        return process.wait(timeout) & 0xFF
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        raise


class Holder:
    """A stand-in program, started in the prefix from a folder of its own, that holds the named
    mutex and the file (a Windows path: opened for writing and shared for writing only, so it
    can be written but neither read nor started) until close."""

    def __init__(self, prefix, mutex=None, file=None):
        self.prefix = prefix
        self.folder = tempfile.mkdtemp(prefix="zor-holder-")
        shutil.copy(standin_exe("zorgame.exe"), os.path.join(self.folder, "holder.exe"))
        env = {"ZOR_STANDIN_END": "never"}
        if mutex:
            env["ZOR_STANDIN_MUTEX"] = mutex
        if file:
            env["ZOR_STANDIN_FILE"] = file
        self.process = prefix.start([windows_path(os.path.join(self.folder, "holder.exe"))], extra_env=env)
        deadline = time.time() + RUN_TIMEOUT
        while not os.path.exists(os.path.join(self.folder, "holder_alive.txt")):
            if self.process.poll() is not None or time.time() > deadline:
                self.close()
                raise RuntimeError("the holder did not start")
            time.sleep(0.2)

    def close(self):
        self.prefix.run(["taskkill", "/f", "/im", "holder.exe"], check=False)
        wait_exit(self.process)
        shutil.rmtree(self.folder, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def load_translations():
    """Token -> {LANGUAGE: text} from the translation resource, read with the Python parser."""
    import xml.etree.ElementTree as ElementTree
    tree = ElementTree.parse(os.path.join(source_dir(), "bootstrap", "resources", "translations.xml"))
    table = {}
    for element in tree.getroot().iter("element"):
        token = None
        for name, value in element.attrib.items():
            if name.lower() == "token":
                token = value
        if token is None:
            continue
        texts = {}
        for child in element:
            if child.tag in LANGUAGES:
                texts[child.tag] = (child.text or "").replace("\\n", "\n")
        table[token] = texts
    return table


# Language elements by language number.
LANGUAGES = ("ENGLISH", "FRENCH", "ITALIAN", "GERMAN", "DUTCH", "SPANISH", "RUSSIAN")


def translate(table, token, language="ENGLISH"):
    text = table.get(token, {}).get(language, "")
    return text if text else token


# Every host a loopback address where nothing listens, each its own: a name would be looked up,
# and a look-up leaves the machine.
FULL_INI = {
    "GameServerStrings": {"AuthServer": "127.0.1.1", "LoggingServer": "127.0.1.2"},
    "WebConnectionStrings": {
        "AssetsSite": "127.0.1.3",
        "SecondaryAssetsSite": "127.0.1.4",
        "ProfilesSite": "127.0.1.5",
        "AccountsComSite": "127.0.1.6",
        "AccountsNetSite": "127.0.1.7",
        "ComSite": "127.0.1.8",
        "NetSite": "127.0.1.9",
    },
}


def with_market_keys(sections):
    """The settings with the French and Italian copies of the market-prefixed keys added."""
    sections = {section: dict(values) for section, values in sections.items()}
    web = sections["WebConnectionStrings"]
    for prefix in ("French", "Italian"):
        for key in ("AssetsSite", "SecondaryAssetsSite", "ProfilesSite", "AccountsComSite", "ComSite"):
            web[prefix + key] = web[key]
    return sections


# What an install with the asset fixture gets when its test names no settings file.
DEFAULT_INI = with_market_keys(FULL_INI)


def ini_without(key):
    sections = {section: dict(values) for section, values in FULL_INI.items()}
    for values in sections.values():
        values.pop(key, None)
    return sections


def run_to_end(prefix, install, args=(), cwd=None, timeout=RUN_TIMEOUT, extra_env=None):
    """Runs zor.exe in the install folder as a whole run; returns the 8-bit exit code. On a
    display every message box of the run is pressed ("ok") and kept in install.boxes.
    extra_env: variables for the launcher's process only."""
    process = prefix.start([install.exe()] + install.asset_args() + list(args), cwd=cwd or install.path,
                           extra_env=extra_env)
    install.boxes = []
    watcher = None
    if "DISPLAY" in prefix.env:
        def press_boxes():
            while process.poll() is None:
                found, seen = find_boxes(prefix, timeout_ms=1000, press="ok")
                if found:
                    install.boxes.extend(seen)
        watcher = threading.Thread(target=press_boxes, daemon=True)
        watcher.start()
    try:
        return wait_exit(process, timeout)
    finally:
        if watcher is not None:
            watcher.join(90)


def run_with_box(prefix, install, args=(), match=None, press="ok", cwd=None):
    """Runs zor.exe, waits for one of its message boxes, presses it and waits for the end.
    Returns (exit code, box or None)."""
    process = prefix.start([install.exe()] + install.asset_args() + list(args), cwd=cwd or install.path)
    try:
        found, boxes = find_boxes(prefix, match=match, press=press)
        if not found:
            process.kill()
            process.wait()
            raise AssertionError("no message box%s; boxes seen: %r; log: %r" % (
                " matching %r" % match if match else "", boxes, install.log()))
        return wait_exit(process), boxes[0]
    finally:
        end_process(process)


def error_lines(log_entries):
    return [text for level, text in log_entries if level == 1000]


def fatal_text(table, code, language="ENGLISH", server=0):
    """The text of a numbered fatal error as the box shows it, from the translation resource."""
    caption = translate(table, "TXT_ERROR", language)
    token = FATAL_TOKENS[code]
    return "%s (%d) server %d:\n%s" % (caption, code, server, translate(table, token, language))


# Translation tokens of the fatal errors by code.
FATAL_TOKENS = (
    "TXT_NO_ERROR", "TXT_CANT_CONTACT_ASSET_SERVER", "TXT_FAILED_TO_SELF_UPDATE",
    "TXT_FAILED_TO_SELF_UPDATE_2", "TXT_FAILED_TO_SELF_LAUNCH", "TXT_FAILED_TO_SELF_LAUNCH_2",
    "TXT_VISTA_NEEDS_ADMIN_RIGHTS", "TXT_FAILED_TO_COPY_BOOTSTRAPPER", "TXT_FAILED_TO_UPDATE_MANIFEST",
    "TXT_FAILED_TO_INIT_MANIFEST", "TXT_FAILED_TO_UPDATE_HASH_FILES", "TXT_FAILED_TO_DOWNLOAD_ALL_FILES",
    "TXT_FAILED_TO_LAUNCH_ZORGAME", "TXT_ARCHIVE_PROBLEM", "TXT_CONNECTION_OFFLINE", "TXT_NO_INTERNET",
    "TXT_NO_ZOR_SERVER", "TXT_NO_1ST_SERVER_2ND_EXISTS_BUT_NOT_UPTODATE", "TXT_INVALID_SERVER_PATH",
    "TXT_FAILED_TO_UPDATE_UI", "TXT_FAILED_TO_UPDATE_ARCHIVES", "TXT_FAILED_TO_LOAD_VALUE_FROM_INI_FILE",
    "TXT_FAILED_TO_SELF_LAUNCH", "TXT_MACOSX_MINREQUIREMENTS", "TXT_UNKNOWN",
)


def read_startup_options(path):
    """The game options file as {child of general: text}, checked against its layout."""
    import xml.etree.ElementTree as ElementTree
    root = ElementTree.parse(path).getroot()
    assert root.tag == "options" and not root.attrib, root
    children = list(root)
    assert [child.tag for child in children] == ["general"], children
    general = children[0]
    names = [child.tag for child in general]
    assert names == ["assetserver", "tournamentlistserver", "useproxy"], names
    for element in root.iter():
        assert not element.attrib, element
    return {child.tag: child.text or "" for child in general}


def standin_calls(install, program):
    """The runs a stand-in program recorded beside itself: a list of {commandLine, workingFolder}."""
    path = install.file(os.path.splitext(program)[0] + "_calls.jsonl")
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as calls:
        return [json.loads(line) for line in calls if line.strip()]


class PrefixCase(unittest.TestCase):
    """Whole-run tests sharing one prefix copy and the translations; every test starts with the
    registry values of NO_VALUES deleted."""

    NO_VALUES = {"AcquisitionSource": None, "Hood": None, "Installed": None}

    @classmethod
    def setUpClass(cls):
        # The launcher shows its splash from step 6 on: whole runs need a display.
        cls.display = Display()
        cls.prefix = WinePrefix(cls.display)
        cls.prefix.set_registry(INSTALLED)
        cls.table = load_translations()

    @classmethod
    def tearDownClass(cls):
        cls.prefix.close()
        cls.display.close()

    def setUp(self):
        self.prefix.set_registry(self.NO_VALUES)
