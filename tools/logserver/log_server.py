"""Logging-server fixture for the tests: speaks the logging connection's wire protocol over TLS
or plain TCP on a loopback address, behaves as each test asks (including faults) and records
what every connection did.

Standard library only, with netproto.py for the wire format. Use it in-process:

    with LogServer(address="127.0.0.16", port=443, tls=True, certs=...) as server:
        server.behave(status="accept")
        ...
        record = server.wait_connections(1)[0]

or as a program, with a control port on 127.0.0.1 that takes JSON lines:
    {"cmd": "behave", ...behaviour...}   sets the behaviour of the following connections;
    {"cmd": "connections"}               returns what every connection recorded so far;
    {"cmd": "wait", "count": n, "records": m, "timeout": s}  waits for them first.

Behaviour keys (all optional):
    hello_flags (0), hello_length (168), hello_raw (hex: sent instead of the hello),
    hello_with_extra (hex: zlib bytes sent in the same write as the hello),
    status: "accept" | "reject" | "describe" | "unknown" | "none",
    status_raw (hex: sent instead of the status), status_delay (seconds before the status),
    compress: "zlib" | "gzip" (the server's stream after a hello with bit 0),
    before_status: actions sent after the client's reply, before the status,
    after_accept: list of actions, each {"echo": hex} | {"batch": 3} | {"type12": hex-body} |
                  {"raw": hex} | {"flood_bytes": n} | {"flood_echo": n} | {"flood_tiny_echo": n} |
                  {"close_after": s} | {"sleep": s} | {"close_notify": true} (the server's own
                  close) | {"echo_load": {"seconds": s, "send_per_tick": n, "read_per_tick": b}}
                  (every 100 ms n echoes of 4096 bytes out, at most b bytes of answers read) |
                  {"stall": true} (stop reading),
    drop: "accept" | "tls" | "hello" | "accepted" | None, drop_after_records: n,
    reset (false: FIN; true: reset), stall: "tls" | "hello" | "status" | "read" |
    "hello_read" (no hello, but read until the client ends),
    refuse (close the listener: the next connection is refused),
    cert: "server" | "othername" | "otheraddr" | "rogue",
    count_only (only count records).
"""

import json
import os
import socket
import ssl
import struct
import sys
import threading
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "netproto"))
import netproto  # noqa: E402

HANDSHAKE = -1
ECHO = -2
KEEP_ALIVE = -5
VERSION_STATUS = -6
CLIENT_ACTION_LOG = 5
CRASH_DUMP_RESPONSE = 12
HANDSHAKE_LENGTH = 168
SERVER_VERSION = (0x11111111, 0x22222222, 0x33333333, 0x44444444)
STATUS_CODES = {"accept": 0, "reject": 1, "describe": 2, "unknown": 7}


def build_dir():
    return os.environ.get("ZOR_BUILD", "")


def client_proof():
    with open(os.path.join(build_dir(), "logging_client.json")) as settings:
        return json.load(settings)["client_proof"]


def cert_dir():
    return os.path.join(build_dir(), "tls")


def hello(flags=0, length=HANDSHAKE_LENGTH):
    body = bytearray(max(length, 4) - 4)
    version = netproto.pack_id(SERVER_VERSION)
    body[4:4 + 16] = version[:max(0, min(16, len(body) - 4))]
    if len(body) >= 28:
        struct.pack_into("<I", body, 24, flags)
    return netproto.pack_header(length, HANDSHAKE) + bytes(body[:length - 4])


def status(code):
    return netproto.make_message(VERSION_STATUS, bytes([code]))


def parse_reply(message):
    length = netproto.unpack_header(message)[0]
    if length != HANDSHAKE_LENGTH:
        return {"length": length}
    proof, = struct.unpack_from("<I", message, 4)
    version = struct.unpack_from("<4I", message, 8)
    protocol_id, flags, one = struct.unpack_from("<3I", message, 24)
    return {"length": length, "proof": proof, "version": list(version), "protocol_id": protocol_id,
            "flags": flags, "one": one, "tail_zero": message[36:168] == bytes(132)}


def parse_record(message):
    user_id, = struct.unpack_from("<I", message, 4)
    unique_id = message[8:24]
    text = message[24:125]
    detail = message[125:381]
    logged_at, event_time = struct.unpack_from("<QQ", message, 384)
    return {"user_id": user_id, "unique_id": unique_id.hex(),
            "text": text.split(b"\0", 1)[0].decode("latin-1"),
            "text_terminated": b"\0" in text,
            "text_rest_zero": text[text.index(b"\0"):] == bytes(len(text) - text.index(b"\0")) if b"\0" in text else False,
            "detail": detail.split(b"\0", 1)[0].decode("latin-1"),
            "detail_rest_zero": detail[detail.index(b"\0"):] == bytes(len(detail) - detail.index(b"\0")) if b"\0" in detail else False,
            "pad": message[381:384].hex(), "logged_at": logged_at, "event_time": event_time,
            "length": len(message)}


class Connection:
    """One accepted connection, served on its own thread."""

    def __init__(self, server, sock, peer, behaviour):
        self.server = server
        self.raw = sock
        self.sock = sock
        self.behaviour = behaviour
        self.record = {"peer": list(peer), "tls": None, "sni": None, "reply": None, "records": [],
                       "record_count": 0, "keepalives": 0, "keepalive_times": [], "echoes": [], "echo_count": 0,
                       "descriptors": None,
                       "statuses_sent": [], "other": [], "rle_bodies": 0, "end": None,
                       "started": time.time(), "ended": None, "first_record": None,
                       "last_record": None}
        self.compressor = None
        self.splitter = netproto.FrameSplitter()
        self.accepted = False

    def send(self, data, flush=True):
        if self.compressor is not None:
            data = self.compressor.compress(data) + self.compressor.flush(zlib.Z_SYNC_FLUSH)
        self.sock.sendall(data)

    def close_notify(self):
        self.sock.settimeout(5)
        try:
            self.sock.unwrap()
        except (ssl.SSLError, OSError):
            pass
        self.record["end"] = "closed_by_server"
        self.raw.close()
        raise EOFError

    def drop(self):
        if self.behaviour.get("reset"):
            self.raw.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        self.record["end"] = "dropped"
        self.raw.close()
        raise EOFError

    def stall(self):
        self.record["end"] = "stalled"
        while not self.server.stopping.wait(0.1):
            pass
        raise EOFError

    def receive(self):
        """Next whole message; EOFError at the end."""
        while True:
            if self.pending:
                return self.pending.pop(0)
            try:
                data = self.sock.recv(65536)
            except ssl.SSLEOFError:
                self.record["end"] = "eof"
                raise EOFError
            except ssl.SSLZeroReturnError:
                self.record["end"] = "close_notify"
                raise EOFError
            except (ConnectionResetError, ssl.SSLError, OSError) as error:
                self.record["end"] = "reset: %s" % error
                raise EOFError
            if not data:
                if isinstance(self.sock, ssl.SSLSocket):
                    self.record["end"] = "close_notify"
                else:
                    self.record["end"] = "eof"
                raise EOFError
            try:
                self.pending.extend(self.splitter.feed(data))
            except netproto.ProtocolError as error:
                self.record["other"].append("bad frame: %s" % error)
                self.record["end"] = "bad frame"
                raise EOFError

    def serve(self):
        self.pending = []
        b = self.behaviour
        try:
            if b.get("drop") == "accept":
                self.drop()
            if self.server.tls:
                self.start_tls()
            if b.get("stall") == "hello":
                self.stall()
            if b.get("stall") == "hello_read":
                while True:
                    self.handle(self.receive())
            if b.get("drop") == "hello":
                self.drop()
            self.send_hello()
            reply = self.receive()
            self.record["reply"] = parse_reply(reply)
            for action in b.get("before_status", []):
                self.run_action(action)
            if b.get("stall") == "status":
                self.stall()
            self.send_status()
            self.run_messages()
        except EOFError:
            pass
        except (OSError, ssl.SSLError) as error:
            if self.record["end"] is None:
                self.record["end"] = "error: %s" % error
        finally:
            self.record["ended"] = time.time()
            try:
                self.sock.close()
            except OSError:
                pass
            self.server.connection_ended(self)

    def start_tls(self):
        b = self.behaviour
        if b.get("stall") == "tls":
            self.stall()
        if b.get("drop") == "tls":
            # Read the client's hello, then end the connection before answering it.
            self.raw.recv(1024)
            self.drop()
        context = self.server.context(b.get("cert", "server"))
        seen = {}

        def note_sni(sslsock, name, ctx):
            seen["sni"] = name

        context.sni_callback = note_sni
        try:
            self.sock = context.wrap_socket(self.raw, server_side=True, do_handshake_on_connect=False,
                                            suppress_ragged_eofs=False)
            self.sock.do_handshake()
            self.record["tls"] = "ok"
        except (ssl.SSLError, OSError) as error:
            self.record["tls"] = "failed: %s" % error
            self.record["sni"] = seen.get("sni")
            self.record["end"] = "tls failed"
            raise EOFError
        self.record["sni"] = seen.get("sni")

    def send_hello(self):
        b = self.behaviour
        if "hello_raw" in b:
            data = bytes.fromhex(b["hello_raw"])
        else:
            data = hello(b.get("hello_flags", 0), b.get("hello_length", HANDSHAKE_LENGTH))
        extra = bytes.fromhex(b["hello_with_extra"]) if "hello_with_extra" in b else b""
        self.sock.sendall(data + extra)
        flags = b.get("hello_flags", 0) if b.get("hello_length", HANDSHAKE_LENGTH) == HANDSHAKE_LENGTH else 0
        if flags & 1 and "hello_raw" not in b:
            wbits = 31 if b.get("compress") == "gzip" else 15
            self.compressor = zlib.compressobj(6, zlib.DEFLATED, wbits)

    def send_status(self):
        b = self.behaviour
        if "status_raw" in b:
            self.send(bytes.fromhex(b["status_raw"]))
            self.record["statuses_sent"].append("raw")
            return
        name = b.get("status", "accept")
        if name == "none":
            return
        time.sleep(b.get("status_delay", 0))
        self.send(status(STATUS_CODES[name]))
        self.record["statuses_sent"].append(STATUS_CODES[name])
        if name == "accept":
            self.on_accepted()
        elif name == "describe":
            self.collect_descriptors()
        elif name == "reject":
            self.run_messages()

    def collect_descriptors(self):
        expected = netproto.build_descriptor_messages(netproto.LOGGING_PROTOCOL)
        got = []
        while len(got) < len(expected):
            got.append(self.receive())
        self.record["descriptors"] = {"count": len(got), "equal": got == expected}
        if got == expected:
            self.send(status(0))
            self.record["statuses_sent"].append(0)
            self.on_accepted()

    def on_accepted(self):
        self.accepted = True
        b = self.behaviour
        if b.get("drop") == "accepted":
            self.drop()
        for action in b.get("after_accept", []):
            self.run_action(action)

    def run_action(self, action):
        if "echo" in action:
            self.send(netproto.make_message(ECHO, bytes.fromhex(action["echo"])))
        elif "batch" in action:
            count = action["batch"]
            for index in range(count):
                self.send(netproto.make_message(6, b"", end_of_batch=index == count - 1))
        elif "type12" in action:
            self.send(netproto.pack_header(4 + len(bytes.fromhex(action["type12"])), CRASH_DUMP_RESPONSE)
                      + bytes.fromhex(action["type12"]))
        elif "raw" in action:
            self.send(bytes.fromhex(action["raw"]))
        elif "flood_bytes" in action:
            chunk = netproto.make_message(6, b"")
            self.flood(chunk, action["flood_bytes"])
        elif "flood_echo" in action:
            chunk = netproto.make_message(ECHO, bytes(1000))
            self.flood(chunk, action["flood_echo"])
        elif "flood_tiny_echo" in action:
            self.flood(netproto.make_message(ECHO), action["flood_tiny_echo"])
        elif "stall" in action:
            self.stall()
        elif "close_after" in action:
            time.sleep(action["close_after"])
            self.drop()
        elif "sleep" in action:
            time.sleep(action["sleep"])
        elif "close_notify" in action:
            self.close_notify()
        elif "echo_load" in action:
            self.echo_load(**action["echo_load"])

    def flood(self, chunk, total):
        """Sends total bytes of chunks without reading; stops when the client stops taking them."""
        self.sock.settimeout(5)
        piece = chunk * max(1, 65536 // len(chunk))
        sent = 0
        try:
            while sent < total and not self.server.stopping.is_set():
                self.send(piece)
                sent += len(piece)
        except (socket.timeout, OSError):
            pass
        self.record["flood_sent"] = sent
        self.sock.settimeout(None)

    def echo_load(self, seconds, send_per_tick, read_per_tick):
        """A steady load: every 100 ms send_per_tick echoes of 4096 bytes go out and at most
        read_per_tick bytes of what the client sends are read, for the given seconds."""
        echoes = netproto.make_message(ECHO, bytes(4092)) * send_per_tick
        end = time.time() + seconds
        while time.time() < end and not self.server.stopping.is_set():
            tick_end = time.time() + 0.1
            self.sock.settimeout(5)
            self.send(echoes)
            taken = 0
            while taken < read_per_tick:
                left = tick_end - time.time()
                if left <= 0:
                    break
                self.sock.settimeout(left)
                try:
                    data = self.sock.recv(min(16384, read_per_tick - taken))
                except socket.timeout:
                    break
                if not data:
                    self.record["end"] = "eof"
                    raise EOFError
                taken += len(data)
                for message in self.splitter.feed(data):
                    self.handle(message)
            time.sleep(max(0.0, tick_end - time.time()))
        self.sock.settimeout(None)

    def run_messages(self):
        if self.behaviour.get("stall") == "read":
            self.stall()
        while True:
            self.handle(self.receive())

    def handle(self, message):
        """Records one message the client sent after its handshake reply."""
        b = self.behaviour
        length, msg_type, compressed, _ = netproto.unpack_header(message)
        if compressed:
            self.record["rle_bodies"] += 1
            message = netproto.rle_expand(message)
        if msg_type == CLIENT_ACTION_LOG:
            self.record["record_count"] += 1
            now = time.time()
            if self.record["first_record"] is None:
                self.record["first_record"] = now
            self.record["last_record"] = now
            if not b.get("count_only"):
                self.record["records"].append(parse_record(message))
            self.server.changed()
            limit = b.get("drop_after_records")
            if limit is not None and self.record["record_count"] >= limit:
                self.drop()
        elif msg_type == KEEP_ALIVE:
            self.record["keepalives"] += 1
            self.record["keepalive_times"].append(time.time() - self.record["started"])
            self.server.changed()
        elif msg_type == ECHO:
            # Floods return many echoes: the first hundred bodies are kept, all are counted.
            self.record["echo_count"] += 1
            if len(self.record["echoes"]) < 100:
                self.record["echoes"].append(message[4:].hex())
            self.server.changed()
        else:
            self.record["other"].append(msg_type)


class LogServer:
    def __init__(self, address="127.0.0.16", port=443, tls=True, certs=None, control_port=None):
        self.address = address
        self.tls = tls
        self.certs = certs or cert_dir()
        self.stopping = threading.Event()
        self.lock = threading.Condition()
        self.behaviour = {}
        self.connections = []
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind((address, port))
        self.listener.listen(16)
        self.port = self.listener.getsockname()[1]
        self.threads = []
        self.accept_thread = threading.Thread(target=self.accept_loop, daemon=True)
        self.accept_thread.start()
        self.control = None
        if control_port is not None:
            self.control = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            self.control.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            self.control.bind(("127.0.0.1", control_port))
            self.control.listen(4)
            self.control_port = self.control.getsockname()[1]
            threading.Thread(target=self.control_loop, daemon=True).start()

    def context(self, name):
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(os.path.join(self.certs, name + ".pem"), os.path.join(self.certs, name + ".key"))
        return context

    def behave(self, **behaviour):
        with self.lock:
            self.behaviour = behaviour
            if behaviour.get("refuse"):
                try:
                    self.listener.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
                self.listener.close()

    def accept_loop(self):
        while not self.stopping.is_set():
            try:
                sock, peer = self.listener.accept()
            except OSError:
                return
            with self.lock:
                behaviour = dict(self.behaviour)
            connection = Connection(self, sock, peer, behaviour)
            with self.lock:
                self.connections.append(connection.record)
            thread = threading.Thread(target=connection.serve, daemon=True)
            self.threads.append(thread)
            thread.start()

    def changed(self):
        with self.lock:
            self.lock.notify_all()

    def connection_ended(self, connection):
        self.changed()

    def wait(self, predicate, timeout=30):
        deadline = time.time() + timeout
        with self.lock:
            while not predicate(self.connections):
                left = deadline - time.time()
                if left <= 0:
                    return False
                self.lock.wait(min(left, 0.2))
        return True

    def wait_connections(self, count, timeout=30, ended=False):
        self.wait(lambda c: len(c) >= count and (not ended or all(r["ended"] for r in c[:count])), timeout)
        with self.lock:
            return [dict(r) for r in self.connections]

    def wait_records(self, count, timeout=30):
        return self.wait(lambda c: sum(r["record_count"] for r in c) >= count, timeout)

    def snapshot(self):
        with self.lock:
            return json.loads(json.dumps(self.connections))

    def control_loop(self):
        while not self.stopping.is_set():
            try:
                client, _ = self.control.accept()
            except OSError:
                return
            threading.Thread(target=self.serve_control, args=(client,), daemon=True).start()

    def serve_control(self, client):
        with client, client.makefile("rwb") as stream:
            for line in stream:
                request = json.loads(line)
                command = request.pop("cmd")
                if command == "behave":
                    self.behave(**request)
                    answer = {"ok": True}
                elif command in ("connections", "wait"):
                    if command == "wait":
                        self.wait(lambda c: len(c) >= request.get("count", 0) and
                                  sum(r["record_count"] for r in c) >= request.get("records", 0),
                                  request.get("timeout", 30))
                    answer = {"ok": True, "connections": self.snapshot()}
                else:
                    answer = {"ok": False, "error": "unknown command"}
                stream.write((json.dumps(answer) + "\n").encode())
                stream.flush()

    def close(self):
        self.stopping.set()
        for sock in (self.listener, self.control):
            if sock is not None:
                # A shutdown wakes the thread blocked in accept(), which would keep the port.
                for end in (lambda: sock.shutdown(socket.SHUT_RDWR), sock.close):
                    try:
                        end()
                    except OSError:
                        pass
        for thread in self.threads:
            thread.join(5)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def main():
    import argparse
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--address", default="127.0.0.16")
    parser.add_argument("--port", type=int, default=443)
    parser.add_argument("--plain", action="store_true")
    parser.add_argument("--certs", default=None)
    parser.add_argument("--control-port", type=int, default=0)
    args = parser.parse_args()
    server = LogServer(args.address, args.port, not args.plain, args.certs, args.control_port)
    print(json.dumps({"port": server.port, "control_port": server.control_port}), flush=True)
    try:
        server.stopping.wait()
    except KeyboardInterrupt:
        pass
    server.close()


if __name__ == "__main__":
    main()
