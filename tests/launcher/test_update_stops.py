"""Whole runs that stop before the game is ready, against a served build and the TLS logging
fixture: the splash closed before the archives are open (also while the logging client runs),
during the downloads, at their last bytes or while the launcher waits for the game; a second
copy while the first downloads or waits; too little disk space on a 64 MiB tmpfs; a negative
size from the size script."""

import os
import struct
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import asset_fixture  # noqa: E402
import served_install  # noqa: E402
import zor_rig  # noqa: E402

TERMINATION = "Bootstrap canceled during initialisation - terminating process"
ANOTHER_INSTANCE = "Another instance of ZOR is already running"
DISK_TEXT = ("You are very low on disk space.  ZOR requires at least %dMB more disk space free.\n"
             "Please free up some space, and then re-run ZOR.")
MIB = 1 << 20
# The asset store's named mutex, which the opening of the archives waits for.
STORE_MUTEX = "{FA747215-4F9F-4da0-88A5-25CADBCB01C3}"


def wait_for(condition, timeout=120, what="condition"):
    deadline = time.time() + timeout
    while not condition():
        if time.time() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.2)


def heartbeat(run):
    path = run.file("zorgame_alive.txt")
    if not os.path.exists(path):
        return None
    with open(path) as f:
        return f.read()


def assert_heartbeat_stopped(test, run):
    first = heartbeat(run)
    time.sleep(1.5)
    test.assertEqual(first, heartbeat(run), "the game stand-in still runs")


def float32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def shortfall_mib(download, available):
    """The MB the disk-space box asks for: a tenth more in single precision, plus 64 MiB."""
    required = int(float32(float32(download) * float32(1.1))) + 64 * MIB
    return max(1, (required - available) >> 20)


class Stops(zor_rig.PrefixCase):
    def start(self, run, env=None):
        return run.start(self.prefix, env=env)

    def end(self, process, timeout=120):
        try:
            return zor_rig.wait_exit(process, timeout)
        finally:
            zor_rig.end_process(process)

    def close_and_end(self, process, ready):
        """Once ready() has returned, closes the running launcher's splash; returns once the
        launcher ended with exit code 0."""
        try:
            ready()
            self.assertIsNone(process.poll())
            code, lines = served_install.uiprobe(self.prefix, "--close")
            self.assertEqual(0, code, lines)
            self.assertEqual(0, self.end(process))
        finally:
            zor_rig.end_process(process)

    def assert_user_cancel(self, run):
        texts = run.texts()
        self.assertEqual(1, texts.count("User cancelled!"), texts[-30:])
        self.assertEqual([], zor_rig.error_lines(run.install.log()))
        self.assertNotIn("Bootstrap exits normally", texts)
        return texts

    def test_closed_before_the_archives_are_open(self):
        with served_install.FirstInstall(log_name="stops") as run:
            run.build.pause("@ssleay32.dll", 100)
            process = self.start(run)
            try:
                self.assertTrue(run.build.server.paused.wait(120))
                code, lines = served_install.uiprobe(self.prefix, "--close")
                self.assertEqual(0, code, lines)
                self.assertEqual(0, self.end(process))
            finally:
                run.build.release()
            texts = run.texts()
            self.assertEqual(TERMINATION, texts[-1])
            self.assertNotIn("StartLoggingClient", " ".join(texts))
            self.assertEqual([], run.game_calls())
            self.assertFalse(os.path.exists(run.file("ssleay32.dll")))

    def test_closed_while_the_archives_wait_for_the_store(self):
        # Another program holds the store, so the launcher waits to open the archives, with its
        # logging client connected; the close ends the process from the UI thread, which stops
        # the logging client first: its connection ends with the TLS close, not a cut.
        with zor_rig.Holder(self.prefix, mutex=STORE_MUTEX), served_install.FirstInstall(log_name="stops") as run:
            process = self.start(run)
            self.close_and_end(process, lambda: self.assertTrue(run.logs.wait_records(1, timeout=120)))
            self.assertEqual(TERMINATION, run.texts()[-1])
            connections = run.logs.wait_connections(1, timeout=10, ended=True)
            self.assertEqual(["close_notify"], [c["end"] for c in connections])
            self.assertEqual(["Bootstrapper start"], served_install.event_texts(run.records()))
            self.assertEqual([], run.game_calls())

    def test_closed_during_the_downloads(self):
        with served_install.FirstInstall(log_name="stops") as run:
            # An archive that would be compacted, and a temporary file of an earlier run.
            run.prepare_archive("poker.arc", {"a-unlisted.dds": os.urandom(200000), "internal.xml": b"kept"})
            left = run.leave_temporary_file()
            # The game's download takes about 14 s; the splash is closed once it has begun.
            run.build.throttle("@zorgame.exe", 20000)
            process = self.start(run)
            wait_for(lambda: [n for n in os.listdir(run.file("cache")) if n.startswith("zorgame.exe-")],
                     what="the game's download")
            size = os.path.getsize(run.file("cache/poker.arc"))
            served_install.close_splash(self.prefix)
            self.assertEqual(0, self.end(process))
            game = [e for e in run.build.requests() if e["path"].endswith("zorgame.exe.lzma")]
            self.assertEqual(1, len(game))
            self.assertLess(game[0]["bytes"], run.build.stream_size("@zorgame.exe"))
            texts = self.assert_user_cancel(run)
            self.assertNotIn(TERMINATION, texts)
            self.assertFalse([t for t in texts if t.startswith("Compact archive")])
            self.assertEqual(size, os.path.getsize(run.file("cache/poker.arc")))
            self.assertEqual([], asset_fixture.check_archive(run.file("cache/poker.arc")))
            self.assertFalse(os.path.exists(left))
            self.assertEqual([], [n for n in os.listdir(run.file("cache")) if n.endswith(".tmp")])
            self.assertFalse(os.path.exists(run.file("zorgame.exe")))
            self.assertEqual([], run.game_calls())
            events = served_install.event_texts(run.records())
            self.assertEqual(["Updating files", "Bootstrapper cancelled"], events[-2:])

    def test_closed_at_the_last_bytes_of_the_update(self):
        # The game's download waits before its last byte; the splash is closed and the byte
        # sent at once, so the downloads end just as the close reaches the launcher.
        with served_install.FirstInstall(log_name="stops") as run:
            run.build.pause("@zorgame.exe", run.build.stream_size("@zorgame.exe") - 1)
            process = self.start(run)
            try:
                self.assertTrue(run.build.server.paused.wait(120))
                code, lines = served_install.uiprobe(self.prefix, "--close")
                self.assertEqual(0, code, lines)
            finally:
                run.build.release()
            self.assertEqual(0, self.end(process))
            self.assertEqual([], run.game_calls())
            texts = self.assert_user_cancel(run)
            self.assertNotIn("Spawning poker", texts)
            events = served_install.event_texts(run.records())
            self.assertEqual("Bootstrapper cancelled", events[-1])

    def test_closed_while_waiting_for_the_game(self):
        with served_install.FirstInstall(log_name="stops") as run:
            process = self.start(run, env={"ZOR_STANDIN_END": "never"})
            self.close_and_end(process, lambda: wait_for(lambda: heartbeat(run) is not None, what="the game stand-in"))
            texts = self.assert_user_cancel(run)
            self.assertIn("Cancelling while still waiting for poker to start", texts)
            self.assertLess(texts.index("Spawning poker"), texts.index("Cancelling while still waiting for poker to start"))
            assert_heartbeat_stopped(self, run)
            self.assertEqual(1, len(run.game_calls()))
            events = served_install.event_texts(run.records())
            self.assertEqual("Bootstrapper launching zorgame", events[-1])

    def test_second_copy_while_the_first_downloads(self):
        with served_install.FirstInstall(log_name="stops") as run:
            run.build.pause("@zorgame.exe", 1000)
            first = self.start(run)
            try:
                self.assertTrue(run.build.server.paused.wait(120))
                second = self.start(run)
                found, boxes = zor_rig.find_boxes(self.prefix, match="Another instance")
                self.assertTrue(found, boxes)
                self.assertEqual([ANOTHER_INSTANCE], [b["text"] for b in boxes])
                self.assertEqual(255, self.end(second))
            finally:
                run.build.release()
            self.assertEqual(0, self.end(first))
            self.assertIn("Bootstrap exits normally", run.texts())
            self.assertEqual(1, len(run.game_calls()))
            # A later copy runs through.
            self.assertEqual(0, run.run(self.prefix, timeout=240))
            self.assertEqual(2, len(run.game_calls()))

    def test_second_copy_while_the_first_waits_for_the_game(self):
        # The first copy gave its instance up before it started the game.
        with served_install.FirstInstall(log_name="stops") as run:
            first = self.start(run, env={"ZOR_STANDIN_END": "never"})
            try:
                wait_for(lambda: heartbeat(run) is not None, what="the game stand-in")
                self.assertEqual(0, run.run(self.prefix, timeout=240))
                self.assertEqual(2, len(run.game_calls()))
                self.assertIsNone(first.poll())
                code, lines = served_install.uiprobe(self.prefix, "--close")
                self.assertEqual(0, code, lines)
                self.assertEqual(0, self.end(first))
            finally:
                zor_rig.end_process(first)
            assert_heartbeat_stopped(self, run)

    def test_too_little_disk_space(self):
        mount = tempfile.mkdtemp(prefix="zor-tmpfs-")
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64m", "tmpfs", mount], check=True)
        try:
            with served_install.FirstInstall(log_name="stops", folder_prefix=os.path.join(mount, "zor-")) as run:
                download = 100 * MIB
                run.build.size_override(download)
                left = run.leave_temporary_file()
                self.assertEqual(0, run.run(self.prefix, timeout=240))
                texts = run.texts()
                free = [t for t in texts if t.startswith("Free disk space - 0x")]
                self.assertEqual(1, len(free), texts[-30:])
                available = int(free[0][len("Free disk space - 0x"):].split()[0], 16)
                self.assertEqual([("Not enough disk space", DISK_TEXT % shortfall_mib(download, available))],
                                 [(b["caption"], b["text"]) for b in run.install.boxes])
                self.assertEqual(1, len(run.build.script_requests("getsize.php")))
                self.assertNotIn(("system", "zorgame.exe", 200), run.build.lzma_requests())
                self.assertTrue(os.path.exists(left))
                self.assertNotIn("User cancelled!", texts)
                self.assertEqual([], zor_rig.error_lines(run.install.log()))
                self.assertEqual([], run.game_calls())
                events = served_install.event_texts(run.records())
                self.assertEqual("Bootstrapper cancelled", events[-1])
                self.assertNotIn("Updating files", events)
        finally:
            subprocess.run(["umount", mount], check=False)
            os.rmdir(mount)

    def test_negative_size_skips_the_disk_check(self):
        with served_install.FirstInstall(log_name="stops") as run:
            run.build.size_override(-1)
            self.assertEqual(0, run.run(self.prefix, timeout=240))
            texts = run.texts()
            self.assertIn("CheckDiskSpace - download size -1 is negative - skipping the check", texts)
            self.assertFalse([t for t in texts if t.startswith("Free disk space")])
            self.assertEqual([], run.install.boxes)
            self.assertEqual(1, len(run.game_calls()))


if __name__ == "__main__":
    unittest.main(verbosity=2)
