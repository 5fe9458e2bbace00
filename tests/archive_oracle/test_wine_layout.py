#!/usr/bin/env python3
"""A Windows program that the rig starts runs without address randomisation: its Wine loader's
heap lies between the loader's image and the range that Wine keeps for its shared user data,
which the program has mapped."""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tool_driver as td  # noqa: E402

STORES = 20000
SHARED_USER_DATA = 0x7FFE0000
# What Wine keeps around the shared user data page.
RESERVED = (0x7FF00000, 0x7FFF0000)


def mappings(pid):
    """[(start, end, name)] of a live process."""
    out = []
    with open("/proc/%d/maps" % pid) as fh:
        for line in fh:
            fields = line.split(None, 5)
            start, end = (int(x, 16) for x in fields[0].split("-"))
            out.append((start, end, fields[5].strip() if len(fields) > 5 else ""))
    return out


def check(pid):
    problems = []
    with open("/proc/%d/personality" % pid) as fh:
        personality = int(fh.read(), 16)
    if not personality & td.ADDR_NO_RANDOMIZE:
        problems.append("personality %#x: address randomisation is on" % personality)
    maps = mappings(pid)
    loader = [m for m in maps if os.path.basename(m[2]) in ("wine", "wine64")]
    heap = [m for m in maps if m[2] == "[heap]"]
    if not loader or not heap:
        return problems + ["no loader image or heap among %d mappings" % len(maps)]
    image_end = max(end for _, end, _ in loader)
    if not image_end <= heap[0][0] < heap[0][1] <= RESERVED[0]:
        problems.append("heap %#x-%#x is not between the loader image's end %#x and %#x"
                        % (heap[0][0], heap[0][1], image_end, RESERVED[0]))
    if not any(start == SHARED_USER_DATA for start, _, _ in maps):
        problems.append("shared user data not mapped at %#x" % SHARED_USER_DATA)
    return problems


def main():
    failures = []
    with td.TempDir("layout") as cwd:
        tool = td.start_holder(cwd, "a.arc", STORES)
        try:
            deadline = time.time() + 60
            while not os.path.exists(os.path.join(cwd, "a.arc")) and time.time() < deadline:
                time.sleep(0.02)
            if tool.poll() is not None:
                failures.append("the tool ended (exit %d) before its layout was read" % tool.returncode)
            else:
                failures += check(tool.pid)
        finally:
            tool.kill()
            tool.wait(timeout=60)
    return td.report(failures, "wine address layout")


if __name__ == "__main__":
    td.entry(main)
