"""Whole runs against both fixtures: a served build (build_fixture) and the TLS logging
fixture (tools/logserver) on a loopback address of its own, and an install folder that holds
only zor.exe and zor.ini, whose hosts are loopback addresses where nothing listens except the
logging host. Standard library only."""

import json
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "logging"))
import asset_fixture  # noqa: E402
import build_fixture  # noqa: E402
import logging_rig  # noqa: E402
import zor_rig  # noqa: E402
from logging_rig import log_server  # noqa: E402

# The modules a first install enables, as "games/modules" lists them.
FIRST_INSTALL_MODULES = "blackjack;casinoholdem;roulette;videopoker"


def ini_with_logging_host(host):
    sections = {section: dict(values) for section, values in zor_rig.FULL_INI.items()}
    sections["GameServerStrings"]["LoggingServer"] = host
    return sections


class FirstInstall:
    """A served build, a logging fixture that accepts the client, and a folder with zor.exe and
    zor.ini only. served: options of build_fixture.ServedBuild; log_name: the loopback address
    family of logging_rig to draw from."""

    def __init__(self, served=None, log_name="served", folder_prefix="zor-install-"):
        self.build = build_fixture.ServedBuild(**(served or {}))
        self.log_address = logging_rig.address(log_name)
        self.logs = log_server.LogServer(self.log_address, 443, True)
        self.logs.behave(status="accept")
        self.ini = ini_with_logging_host(self.log_address)
        self.install = zor_rig.Install(ini=self.ini, tls_libraries=False,
                                       assets=False, ui_libraries=False, folder_prefix=folder_prefix)
        for name in ("zorgame.exe", "ZorFault.exe"):
            os.remove(self.install.file(name))
        self.install.boxes = []

    def file(self, name):
        return self.install.file(name)

    def args(self, *extra):
        return self.build.args() + ["-debug"] + list(extra)

    def run(self, prefix, *extra, timeout=zor_rig.RUN_TIMEOUT):
        """A whole run pressing every box ("ok"); the exit code."""
        return zor_rig.run_to_end(prefix, self.install, self.args(*extra), timeout=timeout)

    def start(self, prefix, *extra, env=None):
        return prefix.start([self.install.exe()] + self.args(*extra), cwd=self.install.path, extra_env=env)

    def texts(self):
        return zor_rig.messages(self.install.log())

    def records(self, connections=1):
        """(text, detail) of the records the logging fixture received, in order."""
        got = self.logs.wait_connections(connections, timeout=10, ended=True)
        return [(r["text"], r["detail"]) for c in got for r in c["records"]]

    def prepare_archive(self, name, members):
        """Puts an archive with the members {name: bytes} (names without '/') into "cache"."""
        os.makedirs(self.file("cache"), exist_ok=True)
        with open(self.file("cache/" + name), "wb") as f:
            f.write(asset_fixture.build_archive(members))

    def leave_temporary_file(self, name="left-1.tmp"):
        """A temporary file as an earlier run leaves one in "cache"; its path."""
        os.makedirs(self.file("cache"), exist_ok=True)
        path = self.file("cache/" + name)
        with open(path, "wb") as f:
            f.write(b"partial")
        return path

    def game_calls(self):
        return zor_rig.standin_calls(self.install, "zorgame.exe")

    def close(self, keep_folder=False):
        if not keep_folder:
            self.install.close()
        self.logs.close()
        self.build.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def uiprobe(prefix, *args):
    """Runs tools/uiprobe on zor.exe's splash; (exit code, JSON lines)."""
    result = prefix.run([zor_rig.built("tools", "uiprobe", "uiprobe.exe"), "--exe", "zor.exe"] + list(args),
                        check=False, timeout=120)
    return result.returncode, [json.loads(line) for line in result.stdout.decode("utf-8").splitlines()
                               if line.strip()]


def close_splash(prefix, timeout=60):
    """Closes zor.exe's splash and waits until it is gone, so the UI thread has ended its loop
    and queued its shutdown line before the test lets the run go on."""
    code, lines = uiprobe(prefix, "--close")
    if code != 0:
        raise AssertionError("no splash to close: %r" % lines)
    deadline = time.time() + timeout
    while uiprobe(prefix, "--timeout", "300")[0] == 0:
        if time.time() > deadline:
            raise AssertionError("the splash stayed up after WM_CLOSE")
    time.sleep(0.5)


def event_texts(records):
    """Record texts without the client's "B<n>: " numbering."""
    return [text.split(": ", 1)[1] for text, _ in records]
