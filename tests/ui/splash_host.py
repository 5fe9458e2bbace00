"""Runs ui_host.exe with a script of export calls in a prefix with a display, and lets a test
look at the splash between steps: the script's "pause" lines become marker-file handshakes."""

import json
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "launcher"))
import zor_rig  # noqa: E402

STEP_TIMEOUT = 60


def library_path(name="zorui_win.dll"):
    return zor_rig.built("zorui", name)


class HostRun:
    """One ui_host.exe process running steps; pause() waits until the host got there."""

    def __init__(self, prefix, lines, library=None):
        self.prefix = prefix
        self.work = tempfile.mkdtemp(prefix="zor-ui-")
        self.pauses = 0
        script = []
        for line in lines:
            if line == "pause":
                self.pauses += 1
                script.append("signal " + zor_rig.windows_path(self._marker("up", self.pauses)))
                script.append("await " + zor_rig.windows_path(self._marker("go", self.pauses)))
            else:
                script.append(line)
        self.output = os.path.join(self.work, "output.jsonl")
        with open(os.path.join(self.work, "script.txt"), "w", encoding="utf-8") as out:
            out.write("\n".join(script) + "\n")
        self.process = prefix.start([zor_rig.built("tests", "ui", "ui_host.exe"),
                                     zor_rig.windows_path(library or library_path()),
                                     zor_rig.windows_path(os.path.join(self.work, "script.txt")),
                                     zor_rig.windows_path(self.output)])
        self.reached = 0

    def _marker(self, kind, number):
        return os.path.join(self.work, "%s%d" % (kind, number))

    def pause(self):
        """Waits until the host stands at its next pause."""
        self.reached += 1
        deadline = time.time() + STEP_TIMEOUT
        while not os.path.exists(self._marker("up", self.reached)):
            if self.process.poll() is not None:
                raise AssertionError("host ended (%d) before pause %d: %r" % (
                    self.process.returncode, self.reached, self.results()))
            if time.time() > deadline:
                raise AssertionError("host did not reach pause %d" % self.reached)
            time.sleep(0.05)

    def resume(self):
        open(self._marker("go", self.reached), "w").close()

    def finish(self):
        """Lets the host run to its end; returns its results."""
        if self.reached and not os.path.exists(self._marker("go", self.reached)):
            self.resume()
        code = zor_rig.wait_exit(self.process, STEP_TIMEOUT)
        if code != 0:
            raise AssertionError("host exit code %d" % code)
        return self.results()

    def results(self):
        if not os.path.exists(self.output):
            return []
        with open(self.output, encoding="utf-8") as lines:
            return [json.loads(line) for line in lines if line.strip()]

    def close(self):
        zor_rig.end_process(self.process)
        shutil.rmtree(self.work, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def probe(prefix, *args):
    """uiprobe's JSON lines about the splash of ui_host.exe."""
    result = prefix.run([zor_rig.built("tools", "uiprobe", "uiprobe.exe"), "--exe", "ui_host.exe",
                         "--timeout", "20000"] + list(args), check=False, timeout=120)
    lines = [json.loads(line) for line in result.stdout.decode("utf-8").splitlines() if line.strip()]
    if result.returncode != 0 or not lines:
        raise AssertionError("uiprobe found no splash (%d)" % result.returncode)
    return lines


def control(state, identifier):
    for item in state["controls"]:
        if item["id"] == identifier:
            return item
    raise AssertionError("no control %d in %r" % (identifier, state))


def bands(runs_by_row):
    """Rows of equal runs merged into bands, the way a region keeps its rectangles."""
    result = []
    previous = None
    start = 0
    for y, runs in enumerate(runs_by_row + [None]):
        if runs != previous:
            if previous is not None:
                result.extend([a, start, b, y] for a, b in previous)
            previous = runs
            start = y
    return result
