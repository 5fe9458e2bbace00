"""Whole runs against both fixtures: a served build (build_fixture) and the TLS logging
fixture (tools/logserver) on a loopback address of its own, and an install folder that holds
only zor.exe and zor.ini, whose hosts are loopback addresses where nothing listens except the
logging host. Standard library only."""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "logging"))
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

    def __init__(self, served=None, log_name="served"):
        self.build = build_fixture.ServedBuild(**(served or {}))
        self.log_address = logging_rig.address(log_name)
        self.logs = log_server.LogServer(self.log_address, 443, True)
        self.logs.behave(status="accept")
        self.install = zor_rig.Install(ini=ini_with_logging_host(self.log_address), tls_libraries=False,
                                       assets=False, ui_libraries=False)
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

    def game_calls(self):
        return zor_rig.standin_calls(self.install, "zorgame.exe")

    def close(self):
        self.install.close()
        self.logs.close()
        self.build.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def event_texts(records):
    """Record texts without the client's "B<n>: " numbering."""
    return [text.split(": ", 1)[1] for text, _ in records]
