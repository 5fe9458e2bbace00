#!/usr/bin/env python3
"""Checks the archive oracle itself, without Wine: fixtures it must accept or reject, and
hand-made faults (overlaps, gaps, free-space mismatch, writer-rule breaks)."""

import os
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tool_driver import SOURCE, archive_oracle, report  # noqa: E402

sys.path.insert(0, os.path.join(SOURCE, "tools", "archive_oracle"))
import archive_build  # noqa: E402
import make_fixtures  # noqa: E402
from archive_build import Builder, deflate  # noqa: E402

ORACLE = os.path.join(SOURCE, "tools", "archive_oracle", "archive_oracle.py")


def literal_new_archive():
    """The new-archive bytes straight from the layout table."""
    root = struct.pack("<hhiii", 24, 0, -1, 0, 0) + b"!ROOT!\x00" + b"\x00"
    out = struct.pack("<iiq", 1, 51200, 0) + struct.pack("<i", 1) + root + struct.pack("<i", 0)
    return out + bytes(51216 - len(out))


def simple(build_extra):
    b = Builder()
    b.block()
    b.root()
    build_extra(b)
    return b.build()


def fault_cases():
    """(name, bytes, strict, free, expected substring of a problem, or None for valid)."""
    ok = simple(lambda b: b.file("a.txt", 0, b"alpha"))
    ok_stream = deflate(b"alpha")
    cases = [
        ("new archive", literal_new_archive(), True, 0, None),
        ("one member", ok, True, 0, None),
        ("free mismatch", ok, True, 7, "free space 7"),
        ("trailing garbage", ok + b"xx", True, None, "belong to no block"),
    ]

    def overlap(b):
        e = b.file("a.txt", 0, b"alpha")
        b.file("b.txt", 0, b"alpha", extent=e)
    cases.append(("two live extents share bytes", simple(overlap), True, None, "overlaps"))

    def free_over_live(b):
        e = b.file("a.txt", 0, b"alpha")
        b.file("", 0, state=1, flags=0, level=0, usize=0, size=48, extent=e)
    cases.append(("free extent over a live one", simple(free_over_live), True, None, "overlaps"))

    def free_over_block(b):
        b.file("", 0, state=1, flags=0, level=0, usize=0, size=48, offset=100, length=10,
               extent=b.extent(b""))
    cases.append(("free extent inside the block", simple(free_over_block), True, None, "overlaps"))

    def middle_gap(b):
        b.extent(b"lost")
        b.file("a.txt", 0, b"alpha")
    cases.append(("unused bytes before a member", simple(middle_gap), True, None, "belong to no block"))
    a, problems = archive_oracle.check(simple(middle_gap), None, True, True)
    assert not problems and a.gaps == [(51216, 51220)], (problems, a.gaps)

    def dup_names(b):
        b.file("a.txt", 0, b"one")
        b.file("a.txt", 0, b"two")
    cases.append(("duplicate names in a written archive", simple(dup_names), True, None, "used twice"))
    cases.append(("duplicate names when only reading", simple(dup_names), False, None, None))

    def dir_file_clash(b):
        b.dir("a", 1, 0)
        b.file("a", 0, b"x")
    cases.append(("file and directory share a name", simple(dir_file_clash), True, None, "used twice"))

    cases += [
        ("stored member in a written archive", simple(lambda b: b.file("s", 0, b"x", deflated=False, level=0)),
         True, None, "not deflated"),
        ("level 9 in a written archive", simple(lambda b: b.file("n", 0, b"x", level=9)), True, None, "level 9"),
        ("finished stream", simple(lambda b: b.file("f", 0, b"abc", stream=__import__("zlib").compress(b"abc", 5))),
         True, None, "sync-flush marker"),
        ("record size not a multiple of 4", simple(lambda b: b.file("odd", 0, b"x", size=49)), True, None,
         "multiple of 4"),
        ("record below its size rule", simple(lambda b: b.file("a_name_of_19_bytes_", 0, b"x", size=48)),
         True, None, "size rule"),
        ("orphan file in a written archive", simple(lambda b: b.file("o", 9, b"x")), True, None,
         "reachable by no path"),
        ("orphan file when only reading", simple(lambda b: b.file("o", 9, b"x")), False, None, None),
        ("same member, stream of another length",
         simple(lambda b: b.file("a.txt", 0, b"alpha", stream=ok_stream + b"\x00\x00\x00\xff\xff")), True,
         None, None),
    ]
    blk = Builder()
    b0 = blk.block()
    blk.root()
    b0.tail = b"\x01"
    cases.append(("bytes after the end tag", blk.build(), True, None, "after the end tag"))
    a, problems = archive_oracle.check(blk.build(), None, True, True)
    assert not problems and a.stale == [(0, 32)], (problems, a.stale)
    return cases


def main():
    failures = []
    if archive_build.new_archive() != literal_new_archive():
        failures.append("builder's new archive differs from the layout table")
    for name, data, strict, free, expect in fault_cases():
        _, problems = archive_oracle.check(data, free, strict)
        if expect is None and problems:
            failures.append("%s: expected valid, got %s" % (name, problems))
        if expect is not None and not any(expect in p for p in problems):
            failures.append("%s: expected a problem with %r, got %s" % (name, expect, problems))
    for name, data, members in make_fixtures.good_fixtures():
        a, problems = archive_oracle.check(data, None, False)
        if problems:
            failures.append("good fixture %s: %s" % (name, problems))
        elif a.members() != members:
            failures.append("good fixture %s: members %s" % (name, [p for p, _ in a.members()]))
    for name, data, member, why in make_fixtures.bad_fixtures():
        a, problems = archive_oracle.check(data, None, False)
        if not problems:
            failures.append("bad fixture %s (%s) passes the oracle" % (name, why))
        elif member and not a.fatal and not any(member in p for p in problems):
            failures.append("bad fixture %s: problems do not name %s: %s" % (name, member, problems))
    for name, data, members, why in make_fixtures.tolerated_fixtures():
        if not archive_oracle.check(data, None, False)[1]:
            failures.append("tolerated fixture %s (%s) passes the oracle" % (name, why))
    # The command line: exit codes and the listing.
    with tempfile.TemporaryDirectory() as tmp:
        good = os.path.join(tmp, "g.arc")
        bad = os.path.join(tmp, "b.arc")
        with open(good, "wb") as fh:
            fh.write(simple(lambda b: (b.dir("d", 1, 0), b.file("x.bin", 1, b"xyz"), b.file("a", 0, b""))))
        with open(bad, "wb") as fh:
            fh.write(b"\x01\x00")
        for args, code, text in [
            (["check", good], 0, "valid"),
            (["check", good, "--free", "0"], 0, "valid"),
            (["check", good, "--free", "1"], 1, "free space 1"),
            (["check", bad], 1, "does not fit"),
            (["list", good], 0, "a\t0\nd/x.bin\t3\n"),
            (["list", bad], 1, "does not fit"),
        ]:
            p = subprocess.run([sys.executable, ORACLE] + args, stdout=subprocess.PIPE, text=True)
            if p.returncode != code or text not in p.stdout:
                failures.append("oracle %s: exit %d, output %r" % (args, p.returncode, p.stdout))
    return report(failures, "oracle self-test")


if __name__ == "__main__":
    sys.exit(main())
