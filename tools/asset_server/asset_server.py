"""Asset-server fixture for tests: static ".lzma" files and the asset server's scripts over
HTTP/1.1 with keep-alive, on 127.0.0.1 and ::1 on one port, with faults that tests choose.

Standard library only. See README.md for the layout, the scripts and the faults.
"""

import argparse
import fnmatch
import hashlib
import json
import lzma
import os
import random
import socket
import socketserver
import struct
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler

SCRIPT_PREFIX = "assetserver/script/"


def php_query(query):
    """The query decoded as PHP's $_GET does: '+' is a space, %XX a byte, last value wins."""
    values = {}
    for pair in query.split("&"):
        if not pair:
            continue
        key, _, value = pair.partition("=")
        values[urllib.parse.unquote_plus(key, encoding="latin-1")] = \
            urllib.parse.unquote_plus(value, encoding="latin-1")
    return values


def decode_lzma(data):
    """The decoded bytes of a ".lzma" stream, or None when Python refuses it."""
    try:
        return lzma.decompress(data, format=lzma.FORMAT_ALONE)
    except lzma.LZMAError:
        return None


def manifest_path(name):
    """Where a manifest name's stream lives below a build: ("system" or "assets", name)."""
    if name.startswith("@"):
        return "system", name[1:].lower().replace("\\", "/")
    if name.startswith("sys:"):
        return "system", name[4:].lower().replace("\\", "/")
    if ":" in name:
        name = name.split(":", 1)[1]
    return "assets", name.lower().replace("\\", "/")


class Fault:
    """What to do to matching requests. Keys (all optional):
    status: answer this status with an empty body (404, 500, 416 ...).
    range: "honour" (default), "ignore" (whole body, 200), "offset:N" (206 from byte N), "416".
    stall: (where, seconds) with where "before_headers", "after_headers" or an int k (after k
           body bytes); seconds None stalls until the server stops.
    cut: close the connection after k body bytes.
    length: "larger", "smaller", "absent" or an int written as Content-Length (the body stays).
    body: bytes sent in place of the real answer.
    throttle: body bytes per second.
    swap: serve this other target's bytes.
    reset: after k body bytes, close the connection with a TCP reset.
    pause: after k body bytes, set the server's `paused` event and wait until the test calls
           release() (or the server stops); the test may meanwhile read the client's files,
           kill the client or replace the file.
    A fault with count=N applies to the next N matching requests only (count=N, status=500
    fails the first N).
    """

    def __init__(self, pattern="*", count=None, **options):
        self.pattern = pattern.lstrip("/")
        self.count = count
        self.options = options

    def matches(self, target):
        return fnmatch.fnmatchcase(target, self.pattern)


class AssetServer:
    """A fixture server over a root folder holding assetserver/<build>/assets|system/*.lzma.

    AssetServer(root, build="build-1", system_build=None, host="127.0.0.1") then start();
    address picks the IPv4 loopback address it listens on (then without ::1 unless it is
    127.0.0.1);
    port, url(path), add_fault(Fault(...)), clear_faults(), requests (the log: dicts with
    host, target, method, headers, body, status, bytes), stop(). Usable as a context manager.
    The base scripts answer "<host>/assetserver/<build>" unless asset_base_answer or
    system_base_answer is set (bytes, or None for an empty body)."""

    def __init__(self, root, build="build-1", system_build=None, host="127.0.0.1", ipv6=True,
                 address="127.0.0.1"):
        self.root = root
        self.address = address
        self.build = build
        self.system_build = system_build or build
        self.host = host
        self.ipv6 = ipv6 and address == "127.0.0.1"
        self.asset_base_answer = None
        self.system_base_answer = None
        self.cider_answer = b"zorcider.exe"
        self.server_id = "fixture-1"
        self.faults = []
        self.log = []
        self.in_flight = 0
        self.lock = threading.Condition()
        self.stopping = threading.Event()
        self.servers = []
        self.port = 0
        self.paused = threading.Event()
        self.released = threading.Event()
        self.random_faults = None
        self.digests = {}

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.stop()

    def start(self, port=0):
        handler = _make_handler(self)
        for attempt in range(20):
            first = _Server((self.address, port), handler, socket.AF_INET)
            self.port = first.server_address[1]
            servers = [first]
            if self.ipv6:
                try:
                    servers.append(_Server(("::1", self.port), handler, socket.AF_INET6))
                except OSError:
                    first.server_close()
                    if port:
                        raise
                    continue
            break
        self.servers = servers
        for server in self.servers:
            threading.Thread(target=server.serve_forever, daemon=True).start()
        return self

    def stop(self):
        self.stopping.set()
        for server in self.servers:
            server.shutdown()
            server.server_close()
        self.servers = []

    def url(self, path=""):
        return "http://%s:%d/%s" % (self.address, self.port, path.lstrip("/"))

    def add_fault(self, fault):
        with self.lock:
            self.faults.append(fault)

    def clear_faults(self):
        with self.lock:
            self.faults = []

    @property
    def requests(self):
        """A copy of the log once no answer is being sent (waiting at most 5 s for that), so a
        client that has read its answer finds its request logged."""
        with self.lock:
            self.lock.wait_for(lambda: self.in_flight == 0, timeout=5)
            return list(self.log)

    def clear_log(self):
        """Empties the log once no answer is being sent (waiting at most 5 s for that), so an
        answer a client has already read is not logged after the clearing."""
        with self.lock:
            self.lock.wait_for(lambda: self.in_flight == 0, timeout=5)
            self.log = []

    def release(self):
        """Lets a paused answer go on; the next pause waits again."""
        self.paused.clear()
        self.released.set()

    def mix_faults(self, seed, rate=0.3):
        """From now on a seeded random fault hits about rate of the ".lzma" requests that no
        added fault matches: a 500, a close or a reset after some bytes, an ignored range, a
        short Content-Length or a stall of a second."""
        self.random_faults = (random.Random(seed), rate)

    def random_fault(self, target):
        rng, rate = self.random_faults
        if not target.partition("?")[0].endswith(".lzma") or rng.random() >= rate:
            return {}
        kind = rng.choice(["status", "cut", "reset", "range", "length", "stall"])
        at = rng.randrange(0, 200000)
        return {"status": {"status": 500}, "cut": {"cut": at}, "reset": {"reset": at},
                "range": {"range": "ignore"}, "length": {"length": "smaller"},
                "stall": {"stall": (rng.randrange(0, 20000), 1)}}[kind]

    def take_fault(self, target):
        with self.lock:
            for fault in self.faults:
                if fault.matches(target) and (fault.count is None or fault.count > 0):
                    if fault.count is not None:
                        fault.count -= 1
                    return fault.options
            if self.random_faults is not None:
                return self.random_fault(target)
        return {}

    def begin(self):
        with self.lock:
            self.in_flight += 1

    def record(self, entry):
        with self.lock:
            self.log.append(entry)
            self.in_flight -= 1
            self.lock.notify_all()

    def stream_path(self, build, kind, name):
        return os.path.join(self.root, "assetserver", build, kind, name + ".lzma")

    def put(self, kind, name, data, build=None):
        """Writes a stream below the build; kind is "assets" or "system"."""
        path = self.stream_path(build or (self.build if kind == "assets" else self.system_build), kind, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        with self.lock:
            self.digests.pop(path, None)
        return path

    def stream_digest(self, path, name):
        """MD5 of name and the decoded stream at path (16 zero bytes when there is none or it
        does not decode), worked out once per version of the file, as a server that keeps its
        digests would answer."""
        try:
            status = os.stat(path)
        except OSError:
            return bytes(16)
        version = (status.st_size, status.st_mtime_ns, status.st_ino, name)
        with self.lock:
            known = self.digests.get(path)
        if known is not None and known[0] == version:
            return known[1]
        try:
            with open(path, "rb") as stream:
                decoded = decode_lzma(stream.read())
        except OSError:
            return bytes(16)
        answer = bytes(16) if decoded is None else hashlib.md5(name.encode("latin-1") + decoded).digest()
        with self.lock:
            self.digests[path] = (version, answer)
        return answer


class _Server(socketserver.ThreadingMixIn, socketserver.TCPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, address, handler, family):
        self.address_family = family
        socketserver.TCPServer.__init__(self, address, handler)

    def handle_error(self, request, client_address):
        # Clients that drop a connection (a refused answer, a time-out) are part of the tests.
        if not isinstance(sys.exc_info()[1], (ConnectionError, TimeoutError)):
            socketserver.TCPServer.handle_error(self, request, client_address)


def _make_handler(fixture):
    class Handler(_Handler):
        pass
    Handler.fixture = fixture
    return Handler


class _Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    fixture = None
    # Headers and body leave at once, as from a production server, instead of the body
    # waiting for the client's delayed acknowledgement of the headers.
    disable_nagle_algorithm = True

    def log_message(self, *args):
        pass

    def do_GET(self):
        self.serve(b"")

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        self.serve(self.rfile.read(length) if length else b"")

    def target(self):
        path = self.path
        if path.startswith("http://"):
            path = "/" + path.split("/", 3)[3] if path.count("/") >= 3 else "/"
        return path.lstrip("/")

    def serve(self, body):
        fx = self.fixture
        target = self.target()
        path, _, query = target.partition("?")
        entry = {"host": self.headers.get("Host"), "target": self.path, "path": path, "query": query,
                 "method": self.command, "headers": dict(self.headers.items()),
                 "body": body.decode("latin-1"), "status": None, "bytes": 0, "family": self.server.address_family.name}
        fault = fx.take_fault(target)
        fx.begin()
        try:
            self.answer(fx, path, query, body, fault, entry)
        finally:
            fx.record(entry)

    def answer(self, fx, path, query, body, fault, entry):
        status, payload, extra, file_path = self.resolve(fx, path, query, body, fault)
        if "swap" in fault:
            file_path, payload = os.path.join(fx.root, fault["swap"].lstrip("/")), None
        if "body" in fault:
            payload, file_path, status = fault["body"], None, 200
        if "status" in fault:
            status, payload, file_path = fault["status"], b"", None
        size = len(payload) if file_path is None else os.path.getsize(file_path)
        start = 0
        range_header = self.headers.get("Range")
        mode = fault.get("range", "honour")
        if status == 200 and path.endswith(".lzma"):
            if mode == "416":
                status, payload, file_path, size = 416, b"", None, 0
            elif range_header and range_header.startswith("bytes="):
                asked = int(range_header[6:].split("-")[0])
                if mode == "honour":
                    if asked >= size:
                        status, payload, file_path, size = 416, b"", None, 0
                    else:
                        status, start = 206, asked
                elif mode.startswith("offset:"):
                    status, start = 206, int(mode.split(":")[1])
        if status == 206:
            extra["Content-Range"] = "bytes %d-%d/%d" % (start, size - 1, size)
        self.send_answer(fx, status, payload, file_path, start, size, extra, fault, entry)

    def resolve(self, fx, path, query, body, fault):
        """(status, payload, extra headers, file to send or None)."""
        extra = {}
        if path.startswith(SCRIPT_PREFIX):
            script = path[len(SCRIPT_PREFIX):]
            q = php_query(query)
            if script == "getassetbase.php":
                answer = fx.asset_base_answer
                if answer is None:
                    answer = ("%s/assetserver/%s" % (fx.host, fx.build)).encode()
                if fx.server_id is not None:
                    extra["_ID_"] = fx.server_id
                return 200, answer, extra, None
            if script == "getsystembase.php":
                answer = fx.system_base_answer
                if answer is None:
                    answer = ("%s/assetserver/%s" % (fx.host, fx.system_build)).encode()
                return 200, answer, extra, None
            if script == "hash.php":
                return 200, self.hash_answer(fx, q), extra, None
            if script == "getsize.php":
                return 200, self.size_answer(fx, q, body), extra, None
            if script == "getcider.php":
                return 200, fx.cider_answer, extra, None
            return 404, b"", extra, None
        parts = urllib.parse.unquote(path, encoding="latin-1").split("/")
        full = os.path.join(fx.root, *[p for p in parts if p not in ("", ".", "..")])
        if os.path.isfile(full):
            return 200, None, extra, full
        return 404, b"", extra, None

    @staticmethod
    def hash_answer(fx, q):
        f = q.get("f", "")
        kind, _, name = f.partition("/")
        build = q.get("build", "")
        if kind not in ("assets", "system") or not name:
            return bytes(16)
        return fx.stream_digest(fx.stream_path(build, kind, name), name)

    @staticmethod
    def size_answer(fx, q, body):
        total = 0
        for line in body.decode("latin-1").split("\n"):
            if not line:
                continue
            kind, name = manifest_path(line)
            build = q.get("system" if kind == "system" else "build", "")
            try:
                total += os.path.getsize(fx.stream_path(build, kind, name))
            except OSError:
                pass
        return struct.pack("<i", ((total + 2 ** 31) % 2 ** 32) - 2 ** 31)

    def send_answer(self, fx, status, payload, file_path, start, size, extra, fault, entry):
        entry["status"] = status
        stall = fault.get("stall")
        if stall and stall[0] == "before_headers":
            self.pause(fx, stall[1])
        self.send_response(status)
        for key, value in extra.items():
            self.send_header(key, value)
        length = fault.get("length")
        count = size - start
        declared = count
        if length == "larger":
            declared = count + 100
        elif length == "smaller":
            declared = max(0, count - 100)
            count = declared
        elif isinstance(length, int):
            declared = length
        if length != "absent":
            self.send_header("Content-Length", str(declared))
        if length is not None or "cut" in fault or "reset" in fault:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        self.wfile.flush()
        if stall and stall[0] == "after_headers":
            self.pause(fx, stall[1])
        if "cut" in fault:
            count = min(count, fault["cut"])
        if "reset" in fault:
            count = min(count, fault["reset"])
        if "pause" in fault:
            stall = (fault["pause"], "release")
        stall_at = stall[0] if stall and isinstance(stall[0], int) else None
        throttle = fault.get("throttle")
        try:
            if file_path is not None and not throttle and stall_at is None:
                with open(file_path, "rb") as f:
                    entry["bytes"] = self.connection.sendfile(f, start, count) if count else 0
                return
            if file_path is not None:
                with open(file_path, "rb") as f:
                    f.seek(start)
                    payload = f.read(count)
            else:
                payload = payload[start:start + count]
            entry["bytes"] = self.send_slowly(fx, payload, throttle, stall_at, stall[1] if stall else None)
        except OSError:
            self.close_connection = True
        if "reset" in fault:
            self.wfile.flush()
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))

    def send_slowly(self, fx, body, throttle, stall_at, stall_seconds):
        if not throttle and stall_at is None:
            self.wfile.write(body)
            return len(body)
        step = 4096 if not throttle else max(1, throttle // 20)
        sent = 0
        while sent < len(body) or stall_at == sent:
            if stall_at is not None and sent >= stall_at:
                self.pause(fx, stall_seconds)
                stall_at = None
                continue
            end = sent + step
            if stall_at is not None:
                end = min(end, stall_at)
            piece = body[sent:end]
            self.wfile.write(piece)
            sent += len(piece)
            if throttle:
                time.sleep(len(piece) / throttle)
        return sent

    def pause(self, fx, seconds):
        if seconds != "release":
            fx.stopping.wait(seconds)
            return
        fx.released.clear()
        fx.paused.set()
        while not fx.released.wait(0.1) and not fx.stopping.is_set():
            pass


def main(argv=None):
    parser = argparse.ArgumentParser(description="Asset-server fixture")
    parser.add_argument("root", help="folder holding assetserver/<build>/assets|system")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--build", default="build-1")
    parser.add_argument("--system-build")
    parser.add_argument("--host", default="127.0.0.1", help="host named by the base scripts")
    parser.add_argument("--log", help="append each request as a JSON line to this file")
    args = parser.parse_args(argv)
    server = AssetServer(args.root, args.build, args.system_build, args.host)
    server.start(args.port)
    print("asset server on port %d" % server.port, flush=True)
    written = 0
    try:
        while True:
            time.sleep(0.5)
            if args.log:
                with server.lock:
                    fresh = server.log[written:]
                    written = len(server.log)
                with open(args.log, "a") as log:
                    for entry in fresh:
                        log.write(json.dumps(entry) + "\n")
    except KeyboardInterrupt:
        pass
    finally:
        server.stop()


if __name__ == "__main__":
    sys.exit(main())
