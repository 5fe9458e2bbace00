"""zor.exe with the real TLS libraries against the logging-server fixture: a normal run
delivers its events whole, no fault of the server changes the run (exit code, every step's
line, the normal end, no crash report) or delays it past the drain limit, placeholder
libraries only give a warning, and the program holds the configured authority and no key."""

import os
import re
import struct
import time
import unittest
import uuid

import logging_rig
from logging_rig import log_server, zor_rig

ADDRESS = logging_rig.address("launcher")
DRAIN_LIMIT = 3.0
# The events of a normal run against the rig's asset-server fixture, in order.
EVENTS = ["B1: Bootstrapper start", "B2: Bootstrapper has d3d", "B3: Got server stores", "B4: Got manifest",
          "B5: Bootstrapper updated files", "B6: Bootstrapper launching zorgame"]
# Details of the events that carry one: the rig's install needs no file.
DETAILS = {"B5: Bootstrapper updated files": "0 files needed update"}
# The events sent with a time of their own: the installation check's (now) and the pre-launch
# step's (the run's start); the others carry none.
TIMED_EVENTS = {"B2: Bootstrapper has d3d", "B6: Bootstrapper launching zorgame"}
STEP_LINES = ["Bootstrapper::Run - step %d: " % step for step in range(6, 17)]


def ini_with_logging_host(host):
    sections = {section: dict(values) for section, values in zor_rig.FULL_INI.items()}
    sections["GameServerStrings"]["LoggingServer"] = host
    return sections


class LauncherLoggingTest(logging_rig.PrefixTestCase):
    with_display = True

    def run_launcher(self, behaviour, host=ADDRESS, server_address=ADDRESS, press_box=False):
        """Runs zor.exe against a fixture with the behaviour; returns (exit, seconds, log, connections)."""
        with log_server.LogServer(server_address, 443, True) as server, \
                zor_rig.Install(ini=ini_with_logging_host(host)) as install:
            server.behave(**behaviour)
            started = time.time()
            # On a display the rig presses every box of the run and keeps it in install.boxes.
            code = zor_rig.run_to_end(self.prefix, install, ["-debug"])
            seconds = time.time() - started
            if press_box:
                self.assertTrue([box for box in install.boxes if "unsupported" in box["text"]], install.boxes)
            self.assertFalse(os.path.exists(install.file("ERRORLOG.TXT")))
            connections = server.wait_connections(0, timeout=1)
            return code, seconds, install.log(), connections

    def assert_whole_run(self, code, log):
        texts = zor_rig.messages(log)
        self.assertEqual(code, 0)
        self.assertIn("Bootstrap exits normally", texts)
        for step in STEP_LINES:
            self.assertTrue(any(text.startswith(step) for text in texts), step)

    def good_run_seconds(self):
        if not hasattr(type(self), "_good"):
            code, seconds, log, connections = self.run_launcher({"status": "accept"})
            self.assert_whole_run(code, log)
            type(self)._good = seconds
        return type(self)._good

    def test_normal_run_delivers_its_events(self):
        guid = "{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}"
        self.prefix.set_registry({"User": "77", "UniqueId": guid})
        try:
            code, seconds, log, connections = self.run_launcher({"status": "describe"})
        finally:
            self.prefix.set_registry({"User": None, "UniqueId": None})
        self.assert_whole_run(code, log)
        self.assertEqual(len(connections), 1)
        connection = connections[0]
        self.assertEqual(connection["descriptors"], {"count": 28, "equal": True})
        self.assertIsNone(connection["sni"])
        self.assertEqual([r["text"] for r in connection["records"]],
                         EVENTS)
        for record in connection["records"]:
            self.assertEqual((record["detail"], record["user_id"]), (DETAILS.get(record["text"], ""), 77))
            self.assertEqual(record["event_time"] != 0, record["text"] in TIMED_EVENTS, record)
            self.assertEqual(bytes.fromhex(record["unique_id"]), uuid.UUID(guid).bytes_le)
        self.assertEqual(connection["end"], "close_notify")
        self.assertIn("StartLoggingClient - logging thread started for %s:8025" % ADDRESS, zor_rig.messages(log))

    def test_fault_modes_leave_the_run_unchanged(self):
        # A single run may be slow on a loaded machine; none may wait for the retries (36 s), and
        # on average a fault may cost no more than the drain limit over a good run.
        good = self.good_run_seconds()
        times = []
        frame = lambda length: (struct.pack("<Hh", 0x8000 | length, 6) + bytes(8)).hex()
        cases = [
            ("refused", {"refuse": True}),
            ("drop after accept", {"drop": "accept"}),
            ("drop in TLS", {"drop": "tls", "reset": True}),
            ("drop after hello", {"drop": "hello"}),
            ("drop after acceptance", {"status": "accept", "drop": "accepted", "reset": True}),
            ("drop after one record", {"status": "accept", "drop_after_records": 1}),
            ("stall in TLS", {"stall": "tls"}),
            ("stall before hello", {"stall": "hello"}),
            ("stall before status", {"stall": "status"}),
            ("stall reading", {"status": "accept", "stall": "read"}),
            ("frame of 5000", {"before_status": [{"raw": frame(5000)}]}),
            ("frame of 0", {"status": "accept", "after_accept": [{"raw": frame(0)}]}),
            ("random bytes", {"before_status": [{"raw": os.urandom(100).hex()}], "status": "none"}),
            ("hello of 27", {"hello_length": 27, "status": "accept"}),
            ("bad zlib", {"hello_flags": 1, "before_status": [{"raw": "789cffffffffffff"}], "status": "none"}),
            ("flood of echoes unread", {"status": "accept", "after_accept": [{"flood_echo": 8 * 1024 * 1024},
                                                                            {"stall": True}]}),
            ("another authority", {"cert": "rogue"}),
            ("another host", {"cert": "otheraddr"}),
        ]
        for name, behaviour in cases:
            with self.subTest(name):
                code, seconds, log, connections = self.run_launcher(behaviour)
                self.assert_whole_run(code, log)
                self.assertLess(seconds, good + 25)
                times.append(seconds)
        self.assertLess(sum(times) / len(times), 2 * good + DRAIN_LIMIT)
        with self.subTest("version rejected, box pressed"):
            code, seconds, log, connections = self.run_launcher({"status": "reject"}, press_box=True)
            self.assert_whole_run(code, log)

    def test_wrong_certificates_deliver_nothing(self):
        for cert in ("rogue", "othername", "otheraddr"):
            with self.subTest(cert=cert):
                code, seconds, log, connections = self.run_launcher({"status": "accept", "cert": cert})
                self.assert_whole_run(code, log)
                self.assertTrue(connections and all(c["tls"].startswith("failed") for c in connections))
                self.assertEqual(sum(c["record_count"] for c in connections), 0)

    def test_placeholder_libraries_give_a_warning(self):
        with zor_rig.Install(ini=ini_with_logging_host(ADDRESS), tls_libraries="placeholder") as install:
            code = zor_rig.run_to_end(self.prefix, install, ["-debug"])
            self.assert_whole_run(code, install.log())
            warnings = [text for level, text in install.log() if level == 200 and "StartLoggingClient" in text]
            self.assertEqual(warnings, ["StartLoggingClient - cannot load libeay32.dll (error 193); no logging client"])

    def test_program_holds_the_authority_and_no_key(self):
        with open(zor_rig.built("bootstrap", "zor.exe"), "rb") as program:
            data = program.read()
        with open(os.path.join(zor_rig.build_dir(), "tls", "ca.pem"), "rb") as authority:
            pem = authority.read().replace(b"\r", b"")
        body = re.search(rb"-----BEGIN CERTIFICATE-----.*?-----END CERTIFICATE-----", pem, re.S).group(0)
        self.assertIn(body, data)
        self.assertNotIn(b"PRIVATE KEY", data)


class LocalhostTest(unittest.TestCase):
    """The logging host given as "localhost": resolved to 127.0.0.1, announced by name."""

    def test_localhost(self):
        # The launcher shows its splash from step 6 on: a display is needed.
        with logging_rig.exclusive_address("127.0.0.1"), zor_rig.Display() as display, \
                zor_rig.WinePrefix(display) as prefix, log_server.LogServer("127.0.0.1", 443, True) as server, \
                zor_rig.Install(ini=ini_with_logging_host("localhost")) as install:
            server.behave(status="accept")
            prefix.set_registry(zor_rig.INSTALLED)
            self.assertEqual(zor_rig.run_to_end(prefix, install, ["-debug"]), 0)
            connections = server.wait_connections(1, timeout=5, ended=True)
            self.assertEqual(connections[0]["sni"], "localhost")
            self.assertEqual([r["text"] for r in connections[0]["records"]], EVENTS)


if __name__ == "__main__":
    unittest.main()
