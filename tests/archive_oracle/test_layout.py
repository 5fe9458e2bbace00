#!/usr/bin/env python3
"""Byte layout the engine writes, read by the oracle: the new archive, record sizes and slots,
in-place rewrites, first-fit placement, merging of freed extents, slot reuse, compaction's
packing and remainder records, and refused commands that must leave the host file alone."""

import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tool_driver as td  # noqa: E402

RNG = td.random.Random(77)
R1000, R3000, R4000, R5000 = (RNG.randbytes(n) for n in (1000, 3000, 4000, 5000))
FIRST_DATA = 51216   # data of the first member starts right after the first block


def new_archive_bytes():
    root = struct.pack("<hhiii", 24, 0, -1, 0, 0) + b"!ROOT!\x00\x00"
    head = struct.pack("<iiq", 1, 51200, 0) + struct.pack("<i", 1) + root + struct.pack("<i", 0)
    return head + bytes(51216 - len(head))


def live(a, name):
    found = [f for f in a.files if f.live and f.name == name.encode()]
    return found[0] if len(found) == 1 else None


def frees(a):
    return sorted((f.offset, f.length) for f in a.files if f.state == 1)


def dirs(a):
    return {d.name.decode(): (d.id, d.parent, d.size) for d in a.dirs if d.id != 0}


# Each case: name, setup [(member, contents) or "command"], operation commands, check.
# check(before, after) answers a list of problems; before/after are parsed archives.
def c_new(before, after):
    return [] if after.data == new_archive_bytes() else ["new archive of %d bytes differs from the layout table"
                                                         % len(after.data)]


def c_nested(before, after):
    errs = []
    if dirs(after) != {"a": (1, 0, 36), "b": (2, 1, 36)}:
        errs.append("directories %s" % dirs(after))
    c, d = live(after, "c.xml"), live(after, "d.xml")
    if not c or c.parent != 2 or not d or d.parent != 1:
        errs.append("c.xml or d.xml has the wrong parent")
    return errs


def c_sizes(before, after):
    errs = []
    if dirs(after) != {"fifteen_chars15": (1, 0, 36), "twenty_bytes_name_20": (2, 1, 40)}:
        errs.append("directory sizes %s" % dirs(after))
    for name, size in (("fifteen_chars15", 48), ("twenty_bytes_name_20", 52)):
        f = live(after, name)
        if not f or f.size != size:
            errs.append("file record %s: %s bytes, expected %d" % (name, f and f.size, size))
    return errs


def c_in_place(before, after):
    # The record keeps its slot; the new data never goes over the old, so a crash cannot tear it.
    old, new = live(before, "x"), live(after, "x")
    errs = []
    if old.where != new.where or old.length != new.length:
        errs.append("same-length rewrite moved its record: %s -> %s" % (old.where, new.where))
    if new.offset < old.offset + old.length and old.offset < new.offset + new.length:
        errs.append("new data [%d, +%d) written over the old extent" % (new.offset, new.length))
    if (old.offset, old.length) not in frees(after):
        errs.append("old extent not freed: %s" % frees(after))
    return errs


def c_rewrite_end(before, after):
    old, new = live(before, "a"), live(after, "a")
    errs = []
    if frees(after) != [(old.offset, old.length)]:
        errs.append("free extents %s, expected the old extent %s" % (frees(after), (old.offset, old.length)))
    if new.offset != len(before.data):
        errs.append("longer rewrite placed at %d, expected the end %d" % (new.offset, len(before.data)))
    return errs


def c_rewrite_elsewhere(before, after):
    # The new data takes the first free extent that fits, placed before the old extent is freed.
    a0, (b_off, b_len), a1 = live(before, "a"), frees(before)[0], live(after, "a")
    errs = []
    if a1.offset != b_off:
        errs.append("rewrite at %d, expected the free extent at %d" % (a1.offset, b_off))
    want = sorted([(a0.offset, a0.length), (b_off + a1.length, b_len - a1.length)])
    if frees(after) != want:
        errs.append("free extents %s, expected %s" % (frees(after), want))
    return errs


def c_exact_small_slot(before, after):
    x = [f for f in before.files if f.state == 1][0]
    new = live(after, "a_name_much_longer_than_the_slot.bin")
    errs = []
    if not new or new.offset != x.offset or new.where == x.where:
        errs.append("exact fit should take the extent %d in a new slot" % x.offset)
    old = [f for f in after.files if f.where == x.where]
    if not old or old[0].state != 2:
        errs.append("the old free record should be dead")
    return errs + ([] if not frees(after) else ["free extents left: %s" % frees(after)])


def c_delete_merge(before, after):
    (a_off, a_len), (_, c_len) = frees(before)
    want = [(a_off, a_len + live(before, "b").length + c_len)]
    errs = [] if frees(after) == want else ["free extents %s, expected %s" % (frees(after), want)]
    dead = [f for f in after.files if f.state == 2]
    return errs + ([] if len(dead) == 2 else ["%d dead records, expected 2" % len(dead)])


def c_first_fit(before, after):
    # Freed in this order within one run, c comes before a in the free list.
    c = live(before, "c")
    new = live(after, "n")
    if not new or new.offset != c.offset:
        return ["new member at %s, expected the first free extent in list order at %d"
                % (new and new.offset, c.offset)]
    return []


def c_reading_order(before, after):
    # After reopening, the free list is in reading order: a's record comes first.
    a = [f for f in before.files if f.state == 1 and f.name == b"a"][0]
    new = live(after, "n")
    if not new or new.offset != a.offset:
        return ["new member at %s, expected a's extent at %d" % (new and new.offset, a.offset)]
    return []


def c_free_space(before, after):
    f = live(before, "f")
    if after.free_space() - before.free_space() != f.length:
        return ["free space rose by %d, the stored length is %d" % (after.free_space() - before.free_space(),
                                                                    f.length)]
    return []


def c_unchanged(before, after):
    return [] if after.data == before.data else ["host file changed"]


def c_packed(before, after):
    a, d, c = live(after, "a"), live(after, "d"), live(after, "c")
    errs = []
    if frees(after):
        errs.append("free extents left: %s" % frees(after))
    if (a.offset, d.offset, c.offset) != (FIRST_DATA, FIRST_DATA + a.length, FIRST_DATA + a.length + d.length):
        errs.append("not packed: a %d, d %d, c %d" % (a.offset, d.offset, c.offset))
    if len(after.data) != c.offset + c.length:
        errs.append("file of %d bytes does not end after c" % len(after.data))
    return errs


def c_remainder(before, after):
    x = [f for f in before.files if f.state == 1][0]
    d, c = live(after, "d"), live(after, "c")
    rest = [f for f in after.files if f.state == 1]
    errs = []
    if d.offset != x.offset:
        errs.append("d at %d, expected the free extent at %d" % (d.offset, x.offset))
    if [(f.offset, f.length, f.size, f.name) for f in rest] != [(x.offset + d.length, x.length - d.length, 48, b"")]:
        errs.append("remainder records %s" % [(f.offset, f.length, f.size, f.name) for f in rest])
    if len(after.data) != c.offset + c.length:
        errs.append("file does not end after c")
    return errs


def c_dead_slot_for_dir(before, after):
    dead = [f for f in before.files if f.state == 2]
    d = [x for x in after.dirs if x.name == b"newdir"]
    if not dead or not d or d[0].where != dead[0].where or d[0].size != dead[0].size:
        return ["directory record should take the dead slot %s and keep its size"
                % (dead and (dead[0].where, dead[0].size))]
    return []


def c_new_block(before, after):
    # 983 file records of 48 bytes leave 51144 used: another 48 would meet the limit exactly.
    errs = []
    if len(after.blocks) != 2 or after.blocks[1].offset != len(before.data):
        return ["expected a second block at the old end %d: %s"
                % (len(before.data), [(b.offset, b.next) for b in after.blocks])]
    b0, b1 = after.blocks
    if b0.next != b1.offset:
        errs.append("first block's next %d" % b0.next)
    f = live(after, "new.bin")
    if not f or not f.where.startswith("block at %d," % b1.offset) or f.offset != b1.offset + 51216:
        errs.append("new.bin should sit in the new block with its data right after it")
    d = [x for x in after.dirs if x.name == b"zz"]
    if not d or not d[0].where.startswith("block at 0,") or b0.used_length != 51144 + 40:
        errs.append("directory zz should still fit the first block (used %d)" % b0.used_length)
    return errs


def c_empty_member(before, after):
    e = live(after, "empty")
    raw = after.data[e.offset:e.offset + e.length]
    if not e.deflated or e.usize != 0 or e.length > 8 or not raw.endswith(b"\x00\x00\xff\xff"):
        return ["empty member stored as %r (usize %d)" % (raw, e.usize)]
    return []


CASES = [
    ("new archive", [], ["create"], c_new, 0),
    ("nested directories, then a sibling", [], ["store a/b/c.xml in/s0", "store a/d.xml in/s0"], c_nested, 0),
    ("record sizes for 15- and 20-byte names", [],
     ["store fifteen_chars15/twenty_bytes_name_20/twenty_bytes_name_20 in/s0",
      "store fifteen_chars15/fifteen_chars15 in/s0"], c_sizes, 0),
    ("same stored length rewrites in place", [("x", R3000), ("y", R1000)], ["store x in/o3000"], c_in_place, 0),
    ("longer rewrite frees the old extent and goes to the end", [("a", R3000), ("b", R3000)],
     ["store a in/o5000"], c_rewrite_end, 0),
    ("rewrite goes to a free extent before its old one is freed",
     [("a", R3000), ("b", R5000), ("c", R1000), "delete b"], ["store a in/o4000"], c_rewrite_elsewhere, 0),
    ("exact fit with a slot too small for the name", [("x", R1000), ("t", R3000), "delete x"],
     ["store a_name_much_longer_than_the_slot.bin in/o1000"], c_exact_small_slot, 0),
    ("delete between two free extents merges all three",
     [("a", R1000), ("b", R3000), ("c", R1000), ("d", R1000), "delete a", "delete c"], ["delete b"],
     c_delete_merge, 0),
    ("first free extent in list order wins over a later exact fit",
     [("a", R1000), ("b", R1000), ("c", R5000), ("d", R1000)], ["delete c", "delete a", "store n in/o1000"],
     c_first_fit, 0),
    ("a reopened archive lists free records in reading order",
     [("a", R5000), ("b", R1000), ("c", R1000), ("d", R1000), "delete c", "delete a"], ["store n in/o1000"],
     c_reading_order, 0),
    ("free space rises by the stored length", [("e", R1000), ("f", R3000), ("g", R1000)], ["delete f"],
     c_free_space, 0),
    ("compaction without free extents changes nothing", [("a", R1000), ("b", R3000)], ["compact"],
     c_unchanged, 0),
    ("quick compaction stops at the last file that does not fit",
     [("a", R3000), ("x", R1000), ("b", R5000), "delete x"], ["compact"], c_unchanged, 0),
    ("full compaction passes files that lie before every free extent",
     [("a", R3000), ("x", R1000), ("b", R5000), "delete x"], ["compact-full"], c_unchanged, 0),
    ("quick compaction packs the files", [("a", R3000), ("x", R5000), ("c", R1000), ("d", R3000), "delete x"],
     ["compact"], c_packed, 0),
    ("a move into a longer extent leaves a 48-byte remainder record",
     [("a", R3000), ("x", R5000), ("c", R4000), ("d", R3000), "delete x"], ["compact"], c_remainder, 0),
    ("a dead slot takes a smaller directory record and keeps its size",
     [("x", R1000), ("t", R3000), "delete x", ("a_name_much_longer_than_the_slot.bin", RNG.randbytes(1000))],
     ["store newdir/file_name_of_twenty_bytes.bin in/s0"], c_dead_slot_for_dir, 0),
    ("an empty member is a short deflate stream", [], ["store empty in/empty"], c_empty_member, 0),
    ("a full first block: the file record opens a new block at the end, the directory still fits",
     [("m%04d" % i, b"") for i in range(983)], ["store zz/new.bin in/s0"], c_new_block, 0),
    ("reading commands leave the host file alone", [("d/x", R1000), ("y", R3000), ("z", R1000), "delete y"],
     ["list", "free", "extract d/x out/x", "extract z out/z"], c_unchanged, 0),
    ("delete of a directory path", [("d/x", R1000)], ["delete d"], c_unchanged, 1),
    ("delete of a missing member", [("x", R1000)], ["delete y"], c_unchanged, 1),
    ("extract of a missing member", [("x", R1000)], ["extract y out/y"], c_unchanged, 1),
    ("extract of a directory", [("d/x", R1000)], ["extract d out/d"], c_unchanged, 1),
]


def run_case(case):
    name, setup, op, check, want_code = case
    with td.TempDir("layout") as cwd:
        td.write_host(cwd, "in/s0", b"small")
        td.write_host(cwd, "in/empty", b"")
        # Other incompressible contents of the same lengths: same stored lengths.
        for n in (1000, 3000, 4000, 5000):
            td.write_host(cwd, "in/o%d" % n, bytes(reversed(R5000[:n])))
        cmds = []
        for i, item in enumerate(setup):
            if isinstance(item, str):
                cmds.append(item)
            else:
                td.write_host(cwd, "in/p%d" % i, item[1])
                cmds.append("store %s in/p%d" % (item[0], i))
        if cmds:
            r = td.run_script(cwd, "l.arc", cmds)
            if r.code != 0:
                return ["%s: setup failed: %s" % (name, r.err[-200:])]
        before = td.read_host(cwd, "l.arc")
        r = td.run_script(cwd, "l.arc", op, name="op.txt")
        if r.code != want_code:
            return ["%s: exit %d, expected %d: %s" % (name, r.code, want_code, r.err[-200:])]
        after = td.read_host(cwd, "l.arc")
        a_after, problems = td.oracle(after)
        if problems:
            return ["%s: %s" % (name, p) for p in problems]
        a_before = td.oracle(before)[0] if before is not None else None
        return ["%s: %s" % (name, e) for e in check(a_before, a_after)]


def main():
    failures = td.parallel(run_case, CASES)
    return td.report(failures, "archive layout")


if __name__ == "__main__":
    td.entry(main)
