"""The logging thread as the launcher uses it (through the driver) against the fixture on
port 443: record contents, delivery of what was queued before acceptance, retries before the
TLS connection and none after it, and the orderly shutdown that delivers every queued record
and closes with a close notify within the drain limit."""

import time
import unittest
import uuid

import logging_rig
from logging_rig import log_server, zor_rig

ADDRESS = logging_rig.ADDRESSES["logthread"]
UNREACHABLE = "127.0.0.29"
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


if __name__ == "__main__":
    unittest.main()
