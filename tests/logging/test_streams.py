"""Socket stream, stream buffer and connection manager against plain TCP servers of the test:
refusals and the connect throttle, the port rule, name look-ups refused without a query,
peer closes, frames of impossible length, inflation failures, bounded buffering, and the
manager's listening side against a client of the test."""

import os
import socket
import struct
import time
import unittest
import zlib

import logging_rig
from logging_rig import netproto, zor_rig

ADDRESS = logging_rig.address("streams")


def hold_open(sock):
    sock.settimeout(10)
    try:
        while sock.recv(4096):
            pass
    except OSError:
        pass


def sender(data, then_close=True, linger=0.0):
    def handle(sock):
        sock.sendall(data)
        time.sleep(linger)
        if not then_close:
            hold_open(sock)
    return handle


class StreamsTest(logging_rig.PrefixTestCase):
    def stream(self, port, *options, host=ADDRESS):
        code, events = logging_rig.run_driver(self.prefix, ["stream", "plain", host, port] + list(options))
        self.assertEqual(code, 0, events)
        return events

    def manager(self, *script):
        code, events = logging_rig.run_driver(self.prefix, ["manager"] + list(script))
        self.assertEqual(code, 0, events)
        return events

    def test_refused_connection_reports_its_error_once(self):
        port = logging_rig.free_port(ADDRESS)
        events = self.stream(port, "--run", "3000")
        errors = [e["error"] for e in logging_rig.events_named(events, "tick") if not e["ok"]]
        self.assertEqual(len(errors), 1, errors)
        self.assertIn("connection refused (err=10061)", errors[0])
        self.assertIn("Connection failed", errors[0])
        events = self.manager("connect", ADDRESS, port, 0, 0, 0, "tick", 1500)
        self.assertEqual([e["event"] for e in events if e["event"] not in ("connect", "connect_issued")],
                         ["connect_failed"])

    def test_no_connect_within_two_seconds_of_a_refusal(self):
        closed = logging_rig.free_port(ADDRESS)
        with logging_rig.RawServer(ADDRESS, hold_open) as server:
            events = self.manager("connect", ADDRESS, closed, 0, 0, 0, "tick", 300,
                                  "connect", ADDRESS, server.port, 0, 0, 0, "tick", 3500)
            refused = logging_rig.events_named(events, "connect_failed")[0]["t"]
            connected = logging_rig.events_named(events, "connected")[0]["t"]
            self.assertGreaterEqual(connected - refused, 1900)

    def test_connects_are_spaced_by_the_throttle(self):
        with logging_rig.RawServer(ADDRESS, hold_open) as server:
            events = self.manager("connect", ADDRESS, server.port, 0, 0, 0,
                                  "connect", ADDRESS, server.port, 0, 0, 0, "tick", 1500)
            connected = logging_rig.events_named(events, "connected")
            self.assertEqual([e["owner"] for e in connected], [1, 2])
            # Measured on the throttle's own clock: when "connected" is seen depends on the ticks.
            gaps = [e["gap_ms"] for e in logging_rig.events_named(events, "connect_issued")]
            self.assertEqual(len(gaps), 2, gaps)
            self.assertGreaterEqual(gaps[1], 200)

    def test_port_rule_applies_to_tls_only(self):
        with logging_rig.RawServer(ADDRESS, hold_open, port=443) as tls_port, \
                logging_rig.RawServer(ADDRESS, hold_open, port=8025) as plain_port:
            self.manager("connect", ADDRESS, 8025, 1, 2, 443, "tick", 600)
            self.assertEqual((len(tls_port.seen), len(plain_port.seen)), (1, 0))
            self.manager("connect", ADDRESS, 8025, 0, 2, 443, "tick", 600)
            self.assertEqual((len(tls_port.seen), len(plain_port.seen)), (1, 1))

    def test_impossible_host_name_is_refused_without_a_query(self):
        long_label = "a" * 64 + ".test"
        events = self.manager("lookup", long_label, "connect", long_label, 443, 0, 0, 0, "exists", 1)
        self.assertFalse(logging_rig.events_named(events, "lookup")[0]["ok"])
        self.assertIn("Failed to look up name", logging_rig.events_named(events, "lookup")[0]["error"])
        self.assertEqual(logging_rig.events_named(events, "connect")[0]["id"], 0)
        self.assertFalse(logging_rig.events_named(events, "exists")[0]["value"])

    def test_peer_close_versus_orderly_end(self):
        with logging_rig.RawServer(ADDRESS, lambda sock: None) as server:
            events = self.stream(server.port, "--run", "3000")
            errors = [e["error"] for e in logging_rig.events_named(events, "tick") if not e["ok"]]
            self.assertEqual(len(errors), 1)
            self.assertIn("peer closed connection", errors[0])
        with logging_rig.RawServer(ADDRESS, hold_open) as server:
            events = self.stream(server.port, "--shutdown-after", "200", "--run", "3000")
            self.assertTrue(all(e["ok"] for e in logging_rig.events_named(events, "tick")))
            self.assertEqual([e["state"] for e in logging_rig.events_named(events, "state")], [0, 1, 3])

    def test_data_then_close_delivers_the_data(self):
        with logging_rig.RawServer(ADDRESS, sender(b"abc")) as server:
            events = self.stream(server.port, "--run", "3000")
            self.assertEqual(bytes.fromhex(logging_rig.events_named(events, "end")[0]["data"]), b"abc")
            self.assertEqual([e["state"] for e in logging_rig.events_named(events, "state")], [0, 1, 3])

    def test_inflation_failures_close_the_stream(self):
        complete = zlib.compress(b"x" * 100)
        cases = [
            ("bad zlib", b"\x78\x9c" + b"\xff" * 40, "inflate failed: -3"),
            ("bytes past the end", complete + b"more", "inflate failed: 1"),
        ]
        for name, data, detail in cases:
            with self.subTest(name), logging_rig.RawServer(ADDRESS, sender(data, then_close=False)) as server:
                events = self.stream(server.port, "--compress", "--run", "3000")
                errors = [e["error"] for e in logging_rig.events_named(events, "tick") if not e["ok"]]
                self.assertEqual(len(errors), 1, events)
                self.assertIn(detail, errors[0])
                self.assertIn("Connection closed", errors[0])
        with logging_rig.RawServer(ADDRESS, sender(zlib.compress(b"y" * 5000), then_close=False)) as server:
            events = self.stream(server.port, "--compress", "--run", "1500")
            self.assertEqual(bytes.fromhex(logging_rig.events_named(events, "end")[0]["data"]), b"y" * 4096)
            self.assertEqual(logging_rig.events_named(events, "end")[0]["read"], 5000)

    def test_flooding_peer_is_read_in_bounded_pieces_and_writes_are_capped(self):
        sent = []

        def flood(sock):
            sock.settimeout(3)
            total = 0
            try:
                while total < 64 * 1024 * 1024:
                    total += sock.send(b"\0" * 65536)
            except OSError:
                pass
            sent.append(total)
            time.sleep(5)

        with logging_rig.RawServer(ADDRESS, flood) as server:
            events = self.stream(server.port, "--no-read", "--run", "4000")
            end = logging_rig.events_named(events, "end")[0]
            self.assertLessEqual(end["pending"], 256 * 1024)
            self.assertGreater(end["refused_writes"], 0)
            # The client stops taking bytes once 64 KB wait unread: the rest stays in the kernel.
            self.assertLess(sent[0], 24 * 1024 * 1024)

    def test_manager_close_frames_and_compression(self):
        keep_alive = netproto.make_message(-5).hex()
        with logging_rig.RawServer(ADDRESS, sender(bytes.fromhex(keep_alive) * 2, then_close=False)) as server:
            events = self.manager("connect", ADDRESS, server.port, 0, 0, 0, "tick", 500,
                                  "compress", 1, "recv", 1, "compress", 1, "send", 1, keep_alive,
                                  "close", 1, "tick", 300, "exists", 1,
                                  "connect", ADDRESS, server.port, 0, 0, 0)
            names = [e["event"] for e in events]
            self.assertFalse(events[names.index("compress")]["ok"])
            self.assertEqual(logging_rig.events_named(events, "received")[0]["count"], 2)
            self.assertTrue([e for e in events if e["event"] == "compress"][1]["ok"])
            # OnDisconnected comes inside Close; nothing more later; the id is gone and not reused.
            self.assertEqual(names.index("disconnected") + 1, names.index("close"))
            self.assertEqual(names.count("disconnected"), 1)
            self.assertFalse(logging_rig.events_named(events, "exists")[0]["value"])
            self.assertEqual(logging_rig.events_named(events, "connect")[1]["id"], 2)

    def test_frames_of_impossible_length_close_the_connection(self):
        for length in (5000, 2, 0):
            frame = struct.pack("<Hh", 0x8000 | length, 5) + bytes(8)
            with self.subTest(length=length), \
                    logging_rig.RawServer(ADDRESS, sender(frame, then_close=False)) as server:
                events = self.manager("connect", ADDRESS, server.port, 0, 0, 0, "tick", 500,
                                      "recv", 1, "tick", 300)
                self.assertEqual(logging_rig.events_named(events, "received")[0]["count"], 0)
                self.assertEqual(len(logging_rig.events_named(events, "disconnected")), 1)

    def test_listening_side_accepts_and_carries_bytes_both_ways(self):
        keep_alive = netproto.make_message(-5)
        echo = netproto.make_message(-2, b"hello")
        process, out = logging_rig.start_driver(self.prefix, [
            "manager", "listen", "127.0.0.1", 0, "tick", 4000, "recv", 1, "send", 1, echo.hex(), "tick", 500,
            "unlisten", 1, "tick", 2000, "open", 1])
        try:
            deadline = time.time() + 60
            while not logging_rig.events_named(logging_rig.read_events(out), "listen") and time.time() < deadline:
                time.sleep(0.1)
            listened = logging_rig.events_named(logging_rig.read_events(out), "listen")[0]
            self.assertTrue(listened["ok"], listened)
            with socket.create_connection(("127.0.0.1", listened["port"]), timeout=10) as client:
                client.sendall(keep_alive)
                answer = b""
                while len(answer) < len(echo):
                    answer += client.recv(4096)
                self.assertEqual(answer, echo)
                while not logging_rig.events_named(logging_rig.read_events(out), "unlisten"):
                    time.sleep(0.05)
                with self.assertRaises(ConnectionRefusedError):
                    socket.create_connection(("127.0.0.1", listened["port"]), timeout=5).close()
                self.assertEqual(process.wait(60), 0)
            events = logging_rig.read_events(out)
        finally:
            zor_rig.end_process(process)
            os.unlink(out)
        self.assertEqual([e["id"] for e in logging_rig.events_named(events, "accepted")], [1])
        self.assertEqual([(e["id"], e["type"], e["length"]) for e in logging_rig.events_named(events, "message")],
                         [(1, -5, 4)])
        self.assertTrue(logging_rig.events_named(events, "send")[0]["ok"])
        # The listener's end leaves the connection it accepted open.
        self.assertTrue(logging_rig.events_named(events, "open")[0]["value"])


if __name__ == "__main__":
    unittest.main()
