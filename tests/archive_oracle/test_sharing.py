#!/usr/bin/env python3
"""An archive that one process holds open is refused to a second process, which must neither
read nor damage it; the holder finishes and leaves a valid archive with exactly its members."""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tool_driver as td  # noqa: E402

HOLDER_STORES = 20000


def main():
    failures = []
    with td.TempDir("share") as cwd:
        td.write_host(cwd, "in/keep", b"kept contents")
        td.write_host(cwd, "in/intruder", b"must not arrive")
        r = td.run_script(cwd, "a.arc", ["store keep in/keep"])
        if r.code != 0:
            return td.report(["setup failed: %s" % r.err], "shared archive")
        start = len(td.read_host(cwd, "a.arc"))
        holder = td.start_holder(cwd, "a.arc", HOLDER_STORES, stderr=subprocess.PIPE)
        try:
            deadline = time.time() + 60
            while len(td.read_host(cwd, "a.arc")) == start and time.time() < deadline and holder.poll() is None:
                time.sleep(0.05)
            for cmd in (["list"], ["store", "intruder", "in/intruder"], ["delete", "keep"], ["free"]):
                r = td.run(cwd, ["a.arc"] + cmd)
                if r.code != 1:
                    failures.append("%s while another process holds the archive: exit %d, expected 1"
                                    % (cmd[0], r.code))
                if cmd[0] == "list" and r.out.strip():
                    failures.append("list while held printed %r" % r.out[:100])
            if holder.poll() is not None:
                failures.append("the holder ended before the second process was done; make it longer")
            code = holder.wait(timeout=120)
        finally:
            if holder.poll() is None:
                holder.kill()
        if code != 0:
            failures.append("holder exit %d: %s" % (code, holder.stderr.read()[-200:]))
        a, problems = td.oracle(td.read_host(cwd, "a.arc"))
        failures += problems[:5]
        if not problems:
            members = dict(a.members())
            want = {"m%05d" % i: b"m" for i in range(HOLDER_STORES)}
            want["keep"] = b"kept contents"
            if members != want:
                failures.append("members after both processes: %d, expected %d; intruder present: %s"
                                % (len(members), len(want), "intruder" in members))
    return td.report(failures, "shared archive")


if __name__ == "__main__":
    td.entry(main)
