#!/usr/bin/env python3
"""Simulated crashes: every operation kind is cut after each of its host-file writes in turn;
the archive must then open, pass the oracle (unused bytes allowed, nothing overlapping),
keep every committed member, show the member being written whole-old or whole-new
(or absent for a new one), and keep working for later stores."""

import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tool_driver as td  # noqa: E402

RNG = td.random.Random(2024)


def blob(n, text=False):
    return td.random_bytes(RNG, n, text)


A, B, C, D = blob(3000), blob(5000), blob(1000), blob(3000)
T = blob(8000, True)
FILL = [("m%04d" % i, blob(i % 7, True)) for i in range(983)]


class Scenario:
    def __init__(self, name, base, deletes, op, changed, block_fill=False):
        self.name = name
        self.base = base          # [(path, contents)] stored in order
        self.deletes = deletes    # paths deleted after the stores
        self.op = op              # ("store", path, contents) | ("delete", path) | ("compact",)
        self.changed = changed    # the member the operation writes, or None
        self.block_fill = block_fill

    def final(self):
        m = dict(self.base)
        for p in self.deletes:
            del m[p]
        return m

    def allowed(self):
        """Member -> list of acceptable contents (None: absent)."""
        before = self.final()
        out = {p: [v] for p, v in before.items()}
        if self.op[0] == "store":
            out[self.op[1]] = [before.get(self.op[1]), self.op[2]]
        elif self.op[0] == "delete":
            out[self.op[1]] = [before[self.op[1]], None]
        return out


SCENARIOS = [
    Scenario("store new into a free extent", [("a", A), ("b", B), ("c", C)], ["b"],
             ("store", "n/new.bin", blob(500)), "n/new.bin"),
    Scenario("store new at the end", [("a", A), ("t/t.txt", T)], [],
             ("store", "new.bin", blob(4000)), "new.bin"),
    Scenario("store into an exact free extent whose slot is too small", [("a", A), ("x", C), ("t", T)], ["x"],
             ("store", "dir_one/a_name_much_longer_than_the_free_slot.bin", blob(1000)),
             "dir_one/a_name_much_longer_than_the_free_slot.bin"),
    Scenario("store a member larger than the deflate buffer step", [("a", A), ("b", B)], ["a"],
             ("store", "big/member.bin", blob(300000)), "big/member.bin"),
    Scenario("rewrite with the same length", [("a", A), ("b", B)], [],
             ("store", "a", blob(3000)), "a"),
    Scenario("rewrite longer over merged free space", [("a", A), ("b", B), ("c", C)], ["b"],
             ("store", "a", blob(4000)), "a"),
    Scenario("rewrite shorter", [("a", A), ("b", B), ("c", C)], [],
             ("store", "b", blob(100)), "b"),
    Scenario("rewrite compressible text", [("t", T), ("c", C)], [],
             ("store", "t", blob(9000, True)), "t"),
    Scenario("delete between two free extents", [("a", A), ("b", B), ("c", C), ("d", D)], ["a", "c"],
             ("delete", "b"), "b"),
    Scenario("delete the last member", [("a", A), ("b", B)], [],
             ("delete", "b"), "b"),
    Scenario("compact: several moves and a cut", [("a", A), ("b", B), ("c", C), ("d", D)], ["b"],
             ("compact",), None),
    Scenario("compact: exact fit", [("a", A), ("b", D), ("c", blob(3000))], ["b"],
             ("compact",), None),
    Scenario("full compaction past a file that does not fit", [("a", A), ("b", C), ("c", blob(500)), ("d", B)],
             ["b"],
             ("compact-full",), None),
    Scenario("full compaction moving a directory block", FILL[:982] + [("big", blob(60000)), ("zz/after", C)],
             ["big"], ("compact-full",), None, block_fill=True),
    Scenario("store that opens a second block", FILL, [],
             ("store", "zz/new.bin", blob(700)), "zz/new.bin", block_fill=True),
]


def op_args(op, cwd):
    if op[0] == "store":
        td.write_host(cwd, "in/op", op[2])
        return ["store", op[1], "in/op"]
    return list(op)


def build_base(s, cwd):
    cmds = []
    for i, (path, body) in enumerate(s.base):
        td.write_host(cwd, "in/b%d" % i, body)
        cmds.append("store %s in/b%d" % (path, i))
    cmds += ["delete " + p for p in s.deletes]
    r = td.run(cwd, ["base.arc", "create"])
    if r.code != 0:
        raise td.Failure("%s: create failed" % s.name)
    r = td.run_script(cwd, "base.arc", cmds, timeout=240)
    if r.code != 0:
        raise td.Failure("%s: base script failed: %s" % (s.name, r.out[-300:]))
    a, problems = td.oracle(td.read_host(cwd, "base.arc"))
    if problems:
        raise td.Failure("%s: base archive invalid: %s" % (s.name, problems[:5]))


def count_writes(s, cwd):
    shutil.copy(os.path.join(cwd, "base.arc"), os.path.join(cwd, "count.arc"))
    r = td.run(cwd, ["--count-writes", "count.arc"] + op_args(s.op, cwd))
    lines = [l for l in r.lines() if l.startswith("writes=")]
    if r.code != 0 or not lines:
        raise td.Failure("%s: counting writes failed: %d %r" % (s.name, r.code, r.out[-200:]))
    return int(lines[-1].split("=")[1])


def crash_at(s, base_dir, k):
    label = "%s, crash after %d write(s)" % (s.name, k)
    with td.TempDir("crash") as cwd:
        shutil.copy(os.path.join(base_dir, "base.arc"), os.path.join(cwd, "a.arc"))
        r = td.run(cwd, ["--crash-after-writes", str(k), "a.arc"] + op_args(s.op, cwd))
        if r.code != 3:
            return ["%s: exit %d, expected 3 (simulated crash)" % (label, r.code)]
        data = td.read_host(cwd, "a.arc")
        a, problems = td.oracle(data, allow_unused=True)
        if problems:
            return ["%s: %s" % (label, p) for p in problems[:6]]
        errors = []
        seen = dict(a.members())
        for path, allowed in s.allowed().items():
            got = seen.get(path)
            if got not in allowed:
                what = "absent" if got is None else "%d bytes matching neither version" % len(got)
                errors.append("%s: member %s is %s" % (label, path, what))
        extra = set(seen) - set(s.allowed())
        if extra:
            errors.append("%s: unexpected members %s" % (label, sorted(extra)))
        # Reopen through the engine, read back, then keep using the archive.
        check = [p for p in dict.fromkeys(([s.changed] if s.changed else []) + sorted(s.final())[:6])
                 if p in seen]
        # Later use: a store larger than any free extent goes to the end of the file, then
        # a small one may take a free extent; neither may land on the other or on old data.
        # The big member gets a record slot of its own; the small one is stored by a new process,
        # which reads the whole archive again.
        big, after = blob(30000), blob(2500)
        big_path = "after/a_member_name_longer_than_any_free_record_slot_holds.bin"
        td.write_host(cwd, "in/big", big)
        td.write_host(cwd, "in/after", after)
        cmds = td.readback_commands(check) + ["store %s in/big" % big_path]
        r = td.run_script(cwd, "a.arc", cmds, timeout=120)
        if r.code != 0:
            return errors + ["%s: reopening failed, exit %d: %s" % (label, r.code, r.err[-300:])]
        free, listed = td.parse_readback(r)
        if free != a.free_space():
            errors.append("%s: engine reports free %s, free extents sum to %d" % (label, free, a.free_space()))
        if listed != [(p, len(v)) for p, v in a.members()]:
            errors.append("%s: engine lists %d members, oracle %d" % (label, len(listed), len(seen)))
        for i, p in enumerate(check):
            if td.read_host(cwd, "out/%d" % i) != seen[p]:
                errors.append("%s: engine reads %s differently from the oracle" % (label, p))
        r2 = td.run_script(cwd, "a.arc", ["store after/later.bin in/after", "compact"], timeout=120)
        if r2.code != 0:
            errors.append("%s, then two stores and a compaction: exit %d: %s" % (label, r2.code, r2.err[-300:]))
        a2, problems = td.oracle(td.read_host(cwd, "a.arc"), allow_unused=True)
        errors += ["%s, then two stores and a compaction: %s" % (label, p) for p in problems[:6]]
        if not problems:
            expected = dict(seen)
            expected[big_path] = big
            expected["after/later.bin"] = after
            if dict(a2.members()) != expected:
                wrong = sorted(p for p in set(expected) | set(dict(a2.members()))
                               if dict(a2.members()).get(p) != expected.get(p))
                errors.append("%s, then two stores and a compaction: members differ: %s" % (label, wrong))
        return errors


def main():
    failures = []
    work = []
    bases = []
    try:
        def prepare(s):
            tmp = td.TempDir("base")
            bases.append(tmp)
            build_base(s, tmp.path)
            return [(s, tmp.path, count_writes(s, tmp.path))]
        for s, path, n in td.parallel(prepare, SCENARIOS):
            print("%s: %d writes" % (s.name, n))
            if n < 1:
                failures.append("%s: no writes counted" % s.name)
            # K writes happen, then the process dies as the next one would begin.
            work += [(s, path, k) for k in range(n)]
        failures += td.parallel(lambda w: crash_at(*w), work)
    finally:
        for t in bases:
            t.__exit__()
    return td.report(failures, "simulated crashes")


if __name__ == "__main__":
    td.entry(main)
