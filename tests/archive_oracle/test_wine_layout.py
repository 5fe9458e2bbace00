#!/usr/bin/env python3
"""A Windows program that the rig starts runs through Wine's preloader, which reserves the
Windows address ranges before Linux places anything: without it Linux starts the loader's heap at
a random point up to 1 GiB above the loader, which about one start in ten thousand puts on the
page of the shared user data, and that start fails before the program runs (exit 1, the error
hidden by WINEDEBUG). The program has the shared user data mapped and its heap clear of the range
that Wine keeps around it."""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tool_driver as td  # noqa: E402

STORES = 20000
SHARED_USER_DATA = 0x7FFE0000
RESERVED = (0x7FF00000, 0x7FFF0000)
PRELOADERS = ("wine-preloader", "wine64-preloader")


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
    maps = mappings(pid)
    if not any(os.path.basename(name).split(".")[0] in PRELOADERS for _, _, name in maps):
        problems.append("the program was started without Wine's preloader")
    for start, end, _ in (m for m in maps if m[2] == "[heap]"):
        if start < RESERVED[1] and end > RESERVED[0]:
            problems.append("heap %#x-%#x lies in the range %#x-%#x" % (start, end, RESERVED[0], RESERVED[1]))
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
