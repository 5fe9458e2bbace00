"""Helpers of the logging-client tests: the logging-server fixture, runs of the layer driver
(tools/logdriver) in a copied Wine prefix, and its JSON-line output.

Every test file uses loopback addresses of its own (given below), so the files run in
parallel although the logging thread always dials port 443; the addresses are claimed at run
time, so that the suites of two checkouts run side by side."""

import atexit
import contextlib
import fcntl
import json
import os
import socket
import sys
import tempfile
import threading
import time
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
    "bench": "127.0.0.44",
}


# Loopback addresses are claimed with lock files that every checkout on this machine shares.
LOCK_DIR = os.path.join(tempfile.gettempdir(), "zor-loopback-locks")
_claimed = {}


def _lock_file(address):
    os.makedirs(LOCK_DIR, exist_ok=True)
    return open(os.path.join(LOCK_DIR, address + ".lock"), "a")


def _port_free(address, port):
    with socket.socket() as probe:
        try:
            probe.bind((address, port))
        except OSError:
            return False
    return True


def address(name):
    """The test file's loopback address, claimed for the rest of the process: its own one, or the
    next one (within the range the test certificate names) that no other process has claimed and
    whose port 443 is free, since other checkouts may run the same tests at the same time."""
    if name in _claimed:
        return _claimed[name][0]
    first = int(ADDRESSES[name].rsplit(".", 1)[1])
    for offset in range(48):
        candidate = "127.0.0.%d" % (16 + (first - 16 + offset) % 48)
        lock = _lock_file(candidate)
        try:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError:
            lock.close()
            continue
        if not _port_free(candidate, 443):
            lock.close()
            continue
        # A bound socket that never listens keeps port 443 of the address from probes that
        # bind without address reuse, while the fixtures (which bind with it) still listen there.
        holder = socket.socket()
        holder.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        holder.bind((candidate, 443))
        _claimed[name] = (candidate, lock, holder)
        atexit.register(holder.close)
        atexit.register(lock.close)
        return candidate
    raise RuntimeError("no loopback address of the test certificate is free for %s" % name)


@contextlib.contextmanager
def exclusive_address(address, timeout=1800):
    """Holds a fixed loopback address (such as 127.0.0.1, where "localhost" leads) against the
    other processes that claim it the same way, waiting for them to let it go."""
    lock = _lock_file(address)
    deadline = time.time() + timeout
    try:
        while True:
            try:
                fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
                break
            except OSError:
                if time.time() > deadline:
                    raise
                time.sleep(0.5)
        yield address
    finally:
        lock.close()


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
