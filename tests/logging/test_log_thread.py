"""The logging thread as the launcher uses it (through the driver) against the fixture on
port 443: record contents, delivery of what was queued before acceptance, retries before the
TLS connection and none after it however it ended, the orderly shutdown that delivers every
queued record and closes with a close notify within the drain limit, flat memory under a
steady load of echoes and a TLS stream that stays whole under a flood of tiny ones."""

import struct
import threading
import time
import unittest
import uuid

import logging_rig
from logging_rig import log_server, zor_rig

ADDRESS = logging_rig.address("logthread")
UNREACHABLE = "127.0.0.2"  # nothing listens there
DRAIN_LIMIT_MS = 3000


class LogThreadTest(logging_rig.PrefixTestCase):
    def run_thread(self, host, *script, timeout=120):
        code, events = logging_rig.run_driver(self.prefix, ["logthread", host, 8025] + list(script), timeout=timeout)
        self.assertEqual(code, 0, events)
        return events

    def quit_event(self, events):
        quits = logging_rig.events_named(events, "quit")
        self.assertEqual(len(quits), 1, events)
        self.assertTrue(quits[0]["joined"])
        return quits[0]

    def test_record_contents(self):
        guid = "{6B29FC40-CA47-1067-B31D-00DD010662DA}"
        self.prefix.set_registry({"User": "1234abc", "UniqueId": guid})
        try:
            with log_server.LogServer(ADDRESS, 443, True) as server:
                server.behave(status="accept")
                self.run_thread(ADDRESS, "log", "first", "some detail", "logtime", "second",
                                "longtext", 300, "sleep", 1500, "quit")
                records = server.snapshot()[0]["records"]
        finally:
            self.prefix.set_registry({"User": None, "UniqueId": None})
        self.assertEqual([r["text"] for r in records[:2]], ["B1: first", "B2: second"])
        self.assertEqual(records[0]["detail"], "some detail")
        self.assertEqual([r["event_time"] for r in records[:2]], [0, 130604389193740000])
        long_record = records[2]
        self.assertEqual(long_record["text"], "B3: " + "x" * 96)
        self.assertEqual(long_record["detail"], "d" * 255)
        for record in records:
            self.assertEqual(record["user_id"], 1234)
            self.assertEqual(bytes.fromhex(record["unique_id"]), uuid.UUID(guid).bytes_le)
            self.assertEqual(record["pad"], "000000")
            self.assertTrue(record["text_rest_zero"] and record["detail_rest_zero"])
            self.assertEqual(record["length"], 400)
            # logged at: a FILETIME of today
            self.assertLess(abs(record["logged_at"] / 1e7 - 11644473600 - time.time()), 3600)

    def test_records_queued_before_acceptance_arrive_in_order(self):
        with log_server.LogServer(ADDRESS, 443, True) as server:
            server.behave(status="describe", status_delay=1.5)
            events = self.run_thread(ADDRESS, "many", 50, "sleep", 3000, "quit")
            connection = server.snapshot()[0]
        self.assertEqual([r["text"] for r in connection["records"]], ["B%d: r%d" % (i + 1, i) for i in range(50)])
        self.assertLess(self.quit_event(events)["ms"], 1000)

    def test_shutdown_delivers_every_queued_record_then_closes(self):
        for name, behaviour in (("accepted", {"status": "accept"}),
                                ("accepted during the drain", {"status": "accept", "status_delay": 0.5})):
            with self.subTest(name), log_server.LogServer(ADDRESS, 443, True) as server:
                server.behave(count_only=True, **behaviour)
                events = self.run_thread(ADDRESS, "sleep", 300, "many", 1000, "quit")
                connection = server.wait_connections(1, timeout=10, ended=True)[0]
                self.assertEqual(connection["record_count"], 1000)
                self.assertEqual(connection["end"], "close_notify")
                self.assertLess(self.quit_event(events)["ms"], DRAIN_LIMIT_MS + 500)

    def test_shutdown_ends_within_the_drain_limit_when_the_server_stalls(self):
        for stall in ("hello", "status", "read"):
            with self.subTest(stall=stall), log_server.LogServer(ADDRESS, 443, True) as server:
                server.behave(status="accept", stall=stall)
                events = self.run_thread(ADDRESS, "sleep", 500, "many", 10, "quit")
                quit_ms = self.quit_event(events)["ms"]
                self.assertLess(quit_ms, DRAIN_LIMIT_MS + 700)

    def test_shutdown_without_a_live_attempt_is_immediate(self):
        events = self.run_thread(UNREACHABLE, "sleep", 500, "log", "lost", "", "quit")
        self.assertLess(self.quit_event(events)["ms"], 400)

    def test_drop_after_the_tls_connection_ends_logging(self):
        with log_server.LogServer(ADDRESS, 443, True) as server:
            server.behave(drop="hello")
            self.run_thread(ADDRESS, "sleep", 8000, "quit")
            self.assertEqual(len(server.snapshot()), 1)

    def test_no_reconnect_once_the_tls_connection_ended(self):
        # The retry interval is 6 s: an end at 9 s would be followed by a reconnection at once,
        # one at 2 s by one 6 s after the first attempt.
        frame = (struct.pack("<Hh", 0x8000 | 5000, 6) + bytes(8)).hex()
        ends = [("FIN", lambda at: [{"close_after": at}]),
                ("close notify", lambda at: [{"sleep": at}, {"close_notify": True}]),
                ("framing failure", lambda at: [{"sleep": at}, {"raw": frame}])]
        for at in (2, 9):
            for name, actions in ends:
                with self.subTest(name, at=at), log_server.LogServer(ADDRESS, 443, True) as server:
                    server.behave(status="accept", after_accept=actions(at))
                    events = self.run_thread(ADDRESS, "sleep", 1000 * (at + 4), "log", "late", "", "quit")
                    self.assertEqual(len(server.snapshot()), 1)
                    self.assertLess(self.quit_event(events)["ms"], 200)

    def test_quit_while_the_hello_is_awaited_sends_a_close_notify(self):
        with log_server.LogServer(ADDRESS, 443, True) as server:
            server.behave(stall="hello_read")
            events = self.run_thread(ADDRESS, "sleep", 1000, "log", "waiting", "", "quit")
            connection = server.wait_connections(1, timeout=10, ended=True)[0]
        self.assertEqual(connection["end"], "close_notify")
        self.assertLess(self.quit_event(events)["ms"], DRAIN_LIMIT_MS + 700)

    def test_memory_stays_flat_under_a_steady_load_of_echoes(self):
        # 640 KB of echoes out every second and 400 KB of answers read: the client's send buffer
        # stays at its bound while it keeps sending.
        load = {"seconds": 66, "send_per_tick": 16, "read_per_tick": 40960}
        with log_server.LogServer(ADDRESS, 443, True) as server:
            server.behave(status="accept", after_accept=[{"echo_load": load}])
            events = self.run_thread(ADDRESS, "sleep", 6000, "memory", "sleep", 60000, "memory",
                                     "log", "after the load", "", "quit", timeout=180)
            connection = server.wait_connections(1, timeout=10, ended=True)[0]
        first, last = logging_rig.events_named(events, "memory")
        self.assertGreater(connection["echo_count"], 5000)
        self.assertLess(last["peak_working_set"] - first["working_set"], 4 * 1024 * 1024, (first, last))

    def test_flood_of_tiny_echoes_keeps_the_stream_whole(self):
        # 4-byte echoes the client answers in records of about 26 bytes while the server reads
        # nothing: answers past the send bound are dropped, and the TLS stream stays valid.
        with log_server.LogServer(ADDRESS, 443, True) as server:
            server.behave(status="accept", after_accept=[{"flood_tiny_echo": 3 * 1024 * 1024}, {"sleep": 2}])
            events = self.run_thread(ADDRESS, "sleep", 9000, "many", 20, "sleep", 2000, "quit", timeout=180)
            connection = server.wait_connections(1, timeout=10, ended=True)[0]
        self.assertEqual([r["text"] for r in connection["records"]], ["B%d: r%d" % (i + 1, i) for i in range(20)])
        self.assertGreater(connection["echo_count"], 0)
        self.assertEqual(connection["other"], [])
        self.assertEqual(connection["end"], "close_notify")
        self.assertTrue(self.quit_event(events)["joined"])

    def test_tls_disabled_connects_plainly_to_the_configured_port(self):
        with log_server.LogServer(ADDRESS, 0, False) as server:
            server.behave(status="accept")
            code, events = logging_rig.run_driver(self.prefix, ["logthread", "--no-tls", ADDRESS, server.port, "log",
                                                                "plain", "", "sleep", 1500, "quit"])
            connection = server.wait_connections(1, timeout=10, ended=True)[0]
        self.assertEqual(code, 0)
        self.assertIsNone(connection["tls"])
        self.assertEqual([r["text"] for r in connection["records"]], ["B1: plain"])
        self.assertEqual(connection["end"], "eof")

    def test_unreachable_server_gets_six_attempts_then_the_thread_ends(self):
        # Each attempt is dropped before TLS: it counts as failed and is retried.
        with logging_rig.RawServer(ADDRESS, lambda sock: None, port=443) as server:
            started = time.time()
            events = self.run_thread(ADDRESS, "sleep", 40000, "log", "late", "", "quit", timeout=120)
            attempts = len(server.seen)
        self.assertEqual(attempts, 6)
        quit_event = self.quit_event(events)
        self.assertLess(quit_event["ms"], 200)
        self.assertGreater(time.time() - started, 36)


class VersionRejectionTest(logging_rig.PrefixTestCase):
    """A rejected version ends logging like any other end after the TLS connection: one
    connection, closed with a close notify once the box is pressed."""

    with_display = True

    def test_rejection_ends_logging_with_a_close_notify(self):
        for at in (2, 9):
            with self.subTest(at=at), log_server.LogServer(ADDRESS, 443, True) as server:
                server.behave(status="reject", status_delay=at)
                pressed = {}

                def press():
                    pressed["found"], pressed["boxes"] = zor_rig.find_boxes(self.prefix, exe="logdriver.exe",
                                                                            timeout_ms=30000)

                presser = threading.Thread(target=press)
                presser.start()
                code, events = logging_rig.run_driver(self.prefix, ["logthread", ADDRESS, 8025, "sleep",
                                                                    1000 * (at + 4), "quit"])
                presser.join()
                self.assertTrue(pressed["found"])
                connections = server.wait_connections(1, timeout=10, ended=True)
                self.assertEqual(len(connections), 1)
                self.assertEqual(connections[0]["end"], "close_notify")


if __name__ == "__main__":
    unittest.main()
