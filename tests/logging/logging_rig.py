"""Helpers of the logging-client tests: the logging-server fixture, runs of the layer driver
(tools/logdriver) in a copied Wine prefix, and its JSON-line output.

Every test file uses loopback addresses of its own (given below), so the files run in
parallel although the logging thread always dials port 443."""

import json
import os
import socket
import sys
import threading
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.environ.get("ZOR_SOURCE", os.path.dirname(os.path.dirname(HERE)))
sys.path.insert(0, os.path.join(SOURCE, "tests", "launcher"))
sys.path.insert(0, os.path.join(SOURCE, "tools", "logserver"))
sys.path.insert(0, os.path.join(SOURCE, "tools", "netproto"))

import zor_rig  # noqa: E402
import log_server  # noqa: E402
import netproto  # noqa: E402

ADDRESSES = {
    "streams": "127.0.0.16",
    "tls": "127.0.0.20",
    "client": "127.0.0.24",
    "logthread": "127.0.0.28",
    "launcher": "127.0.0.32",
    "served": "127.0.0.36",
    "stops": "127.0.0.40",
}


def address(name):
    """The test file's loopback address: its own one, or the next one (within the range the test
    certificate names) whose port 443 is free, since other checkouts may run the same tests."""
    first = int(ADDRESSES[name].rsplit(".", 1)[1])
    for offset in range(48):
        candidate = "127.0.0.%d" % (16 + (first - 16 + offset) % 48)
        with socket.socket() as probe:
            try:
                probe.bind((candidate, 443))
            except OSError:
                continue
        return candidate
    return ADDRESSES[name]


def persistent_prefix(display=None):
    """A prefix copy whose wineserver stays up until the prefix is closed, with the launcher's
    installation values."""
    prefix = zor_rig.WinePrefix(display, persistent=True)
    prefix.set_registry(zor_rig.INSTALLED)
    return prefix


class PrefixTestCase(unittest.TestCase):
    """Tests that share one persistent prefix copy per class (with a display when asked)."""

    with_display = False

    @classmethod
    def setUpClass(cls):
        cls.display = zor_rig.Display() if cls.with_display else None
        cls.prefix = persistent_prefix(cls.display)

    @classmethod
    def tearDownClass(cls):
        cls.prefix.close()
        if cls.display is not None:
            cls.display.close()


def driver():
    return zor_rig.built("tools", "logdriver", "logdriver.exe")


def run_driver(prefix, args, timeout=120, env=None):
    """Runs logdriver.exe; returns (exit code, list of events). A run that printed nothing
    raises with Wine's error output; one that Wine could not start, because its wineserver
    went away as it connected, is run again once."""
    for attempt in range(2):
        saved = dict(prefix.env)
        prefix.env.update(env or {})
        try:
            result = prefix.run([driver()] + [str(a) for a in args], timeout=timeout, check=False)
        finally:
            prefix.env = saved
        events = [json.loads(line) for line in result.stdout.decode("utf-8", "replace").splitlines()
                  if line.strip().startswith("{")]
        errors = result.stderr.decode("utf-8", "replace")
        if events or attempt == 1 or "recvmsg: Connection reset by peer" not in errors:
            break
    if not events:
        raise RuntimeError("logdriver printed nothing (exit %d): %s" % (result.returncode, errors[-3000:]))
    return result.returncode, events


def start_driver(prefix, args):
    """Starts logdriver.exe with its output going to a file; returns (process, output path)."""
    import subprocess
    import tempfile
    out = tempfile.NamedTemporaryFile(prefix="logdriver-", suffix=".out", delete=False)
    process = subprocess.Popen([zor_rig.wine_run(), driver()] + [str(a) for a in args], env=prefix.env,
                               stdout=out, stderr=subprocess.DEVNULL)
    out.close()
    return process, out.name


def read_events(path):
    with open(path, "rb") as out:
        return [json.loads(line) for line in out.read().decode("utf-8", "replace").splitlines()
                if line.strip().startswith("{")]


def events_named(events, name):
    return [event for event in events if event["event"] == name]


def free_port(address):
    with socket.socket() as probe:
        probe.bind((address, 0))
        return probe.getsockname()[1]


class RawServer:
    """A plain TCP listener on address:port whose handler runs per connection on a thread."""

    def __init__(self, address, handler, port=0):
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind((address, port))
        self.listener.listen(8)
        self.port = self.listener.getsockname()[1]
        self.handler = handler
        self.seen = []
        self.thread = threading.Thread(target=self.loop, daemon=True)
        self.thread.start()

    def loop(self):
        while True:
            try:
                sock, peer = self.listener.accept()
            except OSError:
                return
            self.seen.append(peer)
            threading.Thread(target=self.serve, args=(sock,), daemon=True).start()

    def serve(self, sock):
        try:
            self.handler(sock)
        except OSError:
            pass
        finally:
            sock.close()

    def close(self):
        # A shutdown wakes the thread blocked in accept(), which would keep the port.
        try:
            self.listener.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.listener.close()
        self.thread.join(5)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
