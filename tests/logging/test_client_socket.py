"""Client socket against the logging-server fixture over TLS: the handshake reply's flags,
compression both ways, the version statuses (describe, reject with its box), echoes, batches,
keep-alives, and a table of garbage and floods that each close, disconnect or are ignored."""

import os
import struct
import threading
import time
import unittest
import zlib

import logging_rig
from logging_rig import log_server, netproto, zor_rig

ADDRESS = logging_rig.ADDRESSES["client"]
ACCEPTED = 2


def compressed_past_limit():
    """A message whose run-length coded body expands beyond 4096 bytes."""
    body = b"\0\xff" * 20  # each pair: a zero equal to the one before it, then 255 more
    return netproto.pack_header(4 + len(body), 6, compressed=True) + body


class ClientSocketTest(logging_rig.PrefixTestCase):
    def run_client(self, behaviour, *options, run_ms=3000, cert="server", prefix=None):
        with log_server.LogServer(ADDRESS, 0, True) as server:
            server.behave(cert=cert, **behaviour)
            code, events = logging_rig.run_driver(prefix or self.prefix,
                                                  ["client", ADDRESS, server.port, 1, "--run", run_ms] +
                                                  list(options))
            self.assertEqual(code, 0, events)
            connections = server.wait_connections(1, timeout=10, ended=True)
            return events, connections

    def states(self, events):
        return [e["state"] for e in logging_rig.events_named(events, "state")]

    def test_reply_flags(self):
        cases = [({"hello_length": 100, "hello_flags": 7}, 8), ({"hello_flags": 0}, 8),
                 ({"hello_flags": 1}, 9), ({"hello_flags": 2}, 10), ({"hello_flags": 4}, 12),
                 ({"hello_flags": 5}, 13), ({"hello_flags": 7}, 15)]
        proof = log_server.client_proof()
        for hello, flags in cases:
            with self.subTest(hello=hello):
                events, connections = self.run_client(dict(hello, status="accept"), "--records", 3)
                reply = connections[0]["reply"]
                self.assertEqual(reply["flags"], flags)
                self.assertEqual((reply["proof"], reply["one"], reply["tail_zero"]), (proof, 1, True))
                self.assertEqual(reply["protocol_id"], netproto.LOGGING_PROTOCOL.protocol_id)
                self.assertEqual(tuple(reply["version"]), netproto.LOGGING_PROTOCOL.version_id)
                self.assertEqual(connections[0]["record_count"], 3)
                self.assertEqual(connections[0]["rle_bodies"], 3 if flags & 4 else 0)
                self.assertEqual(self.states(events)[:2], [1, ACCEPTED])

    def test_gzip_stream_is_inflated(self):
        events, connections = self.run_client({"hello_flags": 1, "compress": "gzip", "status": "accept",
                                                "after_accept": [{"batch": 3}]})
        self.assertEqual(logging_rig.events_named(events, "batch")[0]["messages"], [[6, 4]] * 3)

    def test_describe_then_accept(self):
        events, connections = self.run_client({"status": "describe"}, "--records", 1)
        self.assertEqual(connections[0]["descriptors"], {"count": 28, "equal": True})
        self.assertEqual(connections[0]["statuses_sent"], [2, 0])
        self.assertEqual(connections[0]["record_count"], 1)

    def test_echo_before_acceptance_and_batch_of_three(self):
        echo = "0102030405"
        events, connections = self.run_client({"status": "accept", "before_status": [{"echo": echo}],
                                                "after_accept": [{"batch": 3}, {"echo": "ff"}]})
        self.assertEqual(connections[0]["echoes"], [echo, "ff"])
        batches = logging_rig.events_named(events, "batch")
        self.assertEqual([b["messages"] for b in batches], [[[6, 4], [6, 4], [6, 4]]])
        self.assertEqual(batches[0]["protocol"], netproto.LOGGING_PROTOCOL.protocol_id)

    def test_send_before_acceptance_sends_nothing(self):
        events, connections = self.run_client({"status": "none"}, "--send-early", run_ms=2000)
        self.assertEqual(connections[0]["record_count"], 0)
        self.assertEqual(self.states(events), [1])

    def test_rejected_version_shows_the_box_and_disconnects(self):
        with zor_rig.Display() as display, zor_rig.WinePrefix(display) as prefix:
            result = {}

            def press():
                result["found"], result["boxes"] = zor_rig.find_boxes(prefix, exe="logdriver.exe", timeout_ms=30000)

            presser = threading.Thread(target=press)
            presser.start()
            events, connections = self.run_client({"status": "reject"}, run_ms=8000, prefix=prefix)
            presser.join()
        self.assertTrue(result["found"])
        box = result["boxes"][0]
        self.assertEqual(box["caption"], "Fatal connection error")
        self.assertEqual(box["text"], "Client version (eefaf2dd) unsupported by server (protocol 3f80898d)."
                                      "  Can not connect!")
        self.assertEqual(self.states(events)[-1], 0)
        self.assertEqual(connections[0]["end"], "close_notify")

    def test_keep_alive_after_thirty_seconds_while_waiting_for_the_status(self):
        events, connections = self.run_client({"status": "none"}, run_ms=34000)
        times = connections[0]["keepalive_times"]
        self.assertEqual(len(times), 1, times)
        self.assertGreaterEqual(times[0], 29.5)

    def test_wrong_certificates_fail_the_connection(self):
        for cert in ("rogue", "otheraddr", "othername"):
            with self.subTest(cert=cert):
                events, connections = self.run_client({"status": "accept"}, "--until-end", cert=cert)
                self.assertEqual(self.states(events)[-1], 4)
                self.assertIsNone(connections[0]["reply"])
                self.assertTrue(connections[0]["tls"].startswith("failed"))

    def test_garbage_and_floods(self):
        frame = lambda length: struct.pack("<Hh", 0x8000 | length, 6) + bytes(12)
        bad_zlib = (b"\x78\x9c" + b"\xff" * 30).hex()
        # (name, behaviour, expected: reply flags or None, accepted, connection ends)
        cases = [
            ("length 0", {"before_status": [{"raw": frame(0).hex()}], "status": "none"}, 8, False, True),
            ("length 2", {"before_status": [{"raw": frame(2).hex()}], "status": "none"}, 8, False, True),
            ("length 5000", {"before_status": [{"raw": frame(5000).hex()}], "status": "none"}, 8, False, True),
            ("random bytes", {"before_status": [{"raw": os.urandom(64).hex()}], "status": "none"}, 8, False, None),
            ("expands past 4096", {"after_accept": [{"raw": compressed_past_limit().hex()}]}, 8, True, True),
            ("bad zlib", {"hello_flags": 1, "before_status": [{"raw": bad_zlib}], "status": "none"}, 9, False, True),
            ("hello with compressed bytes", {"hello_flags": 1, "hello_with_extra": zlib.compress(b"z" * 40).hex()},
             None, False, True),
            ("hello of 4", {"hello_length": 4}, 8, True, False),
            ("hello of 27", {"hello_length": 27}, 8, True, False),
            ("status of 4", {"status_raw": netproto.make_message(-6).hex()}, 8, False, False),
            ("unknown status", {"status": "unknown"}, 8, False, False),
            ("type 12 of 4", {"after_accept": [{"type12": ""}]}, 8, True, False),
            ("type 12 of 5", {"after_accept": [{"type12": "01"}]}, 8, True, False),
            ("flood of messages", {"after_accept": [{"flood_bytes": 30 * 1024 * 1024}]}, 8, True, None),
            ("flood of echoes unread", {"after_accept": [{"flood_echo": 30 * 1024 * 1024}, {"stall": True}]},
             8, True, None),
        ]
        for name, behaviour, flags, accepted, ends in cases:
            with self.subTest(name):
                behaviour = dict({"status": "accept"}, **behaviour)
                started = time.time()
                events, connections = self.run_client(behaviour, run_ms=4000)
                self.assertLess(time.time() - started, 30)
                end = logging_rig.events_named(events, "end")
                self.assertEqual(len(end), 1, "driver did not finish: %s" % events)
                self.assertLess(end[0]["t"], 6000)
                reply = connections[0]["reply"]
                self.assertEqual(reply["flags"] if reply else None, flags)
                # The server's side: the client may see acceptance and the garbage in one Update.
                self.assertEqual(0 in connections[0]["statuses_sent"], accepted)
                if ends is True:
                    self.assertIn(self.states(events)[-1], (0, 3, 4))
                    self.assertLess(connections[0]["ended"] - connections[0]["started"], 3.5)
                elif ends is False:
                    self.assertEqual(self.states(events)[-1], ACCEPTED if accepted else 1)


if __name__ == "__main__":
    unittest.main()
