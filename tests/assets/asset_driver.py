"""Runs the asset tool under Wine for the asset tests, next to the stream and asset-server
fixtures. Each test process has a private Wine prefix (the archive tests' driver makes it);
each test works in its own temporary folder."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.environ.get("ZOR_SOURCE", os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..")))
for folder in (("tests", "archive_oracle"), ("tools", "asset_server"), ("tools", "lzma_fixture"),
               ("tools", "archive_oracle")):
    sys.path.insert(0, os.path.join(SOURCE, *folder))

import archive_oracle  # noqa: E402,F401
import asset_server  # noqa: E402,F401
import lzma_streams  # noqa: E402,F401
import tool_driver  # noqa: E402

BUILD = os.environ.get("ZOR_BUILD", "")
TOOL = os.path.join(BUILD, "tools", "asset_tool", "asset_tool.exe")
TIMEOUT = 120


class ToolError(Exception):
    pass


def run_tool(cwd, *args, timeout=TIMEOUT):
    """asset_tool.exe args... in cwd; its JSON answer. A time-out or a usage error raises."""
    try:
        p = subprocess.run([tool_driver.WINE_RUN, TOOL] + [str(a) for a in args], cwd=cwd,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout,
                           env=tool_driver.wine_env())
    except subprocess.TimeoutExpired:
        raise ToolError("timed out after %d s: %s" % (timeout, " ".join(map(str, args))))
    out = p.stdout.decode("utf-8", "replace").strip()
    if p.returncode != 0 or not out:
        raise ToolError("exit %d: %s\n%s" % (p.returncode, out, p.stderr.decode("utf-8", "replace")[-2000:]))
    return json.loads(out.splitlines()[-1])


def read_log(cwd, name="zor_log.log"):
    """The message parts of the tool's log lines (after the category's " - ")."""
    path = os.path.join(cwd, name)
    if not os.path.exists(path):
        return []
    with open(path, "rb") as f:
        lines = f.read().decode("latin-1").split("\r\n")
    return [line.split(" - ", 1)[1] for line in lines if " - " in line]


class AssetToolTest(unittest.TestCase):
    """A temporary folder per test (self.cwd) and helpers to run the tool in it."""

    def setUp(self):
        if not os.path.isfile(TOOL):
            self.fail("asset tool not built: %s" % TOOL)
        self.cwd = tempfile.mkdtemp(prefix="asset_test_")

    def tearDown(self):
        shutil.rmtree(self.cwd, ignore_errors=True)

    def tool(self, *args, **kwargs):
        return run_tool(self.cwd, *args, **kwargs)

    def write(self, name, data):
        path = os.path.join(self.cwd, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        return name

    def read(self, name):
        path = os.path.join(self.cwd, name)
        if not os.path.exists(path):
            return None
        with open(path, "rb") as f:
            return f.read()
