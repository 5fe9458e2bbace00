#!/usr/bin/env python3
"""Seeded random sequences of stores, rewrites, deletions and compactions through the archive
tool, on new archives and on copies of the good fixtures; after every batch the oracle checks
the host file and the members against a Python model."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tool_driver as td  # noqa: E402

sys.path.insert(0, os.path.join(td.SOURCE, "tools", "archive_oracle"))
import make_fixtures  # noqa: E402

SEEDS = [11, 23, 37, 41, 59, 61, 71, 83, 97, 101]
ROUNDS = 12
OPS_PER_ROUND = 10
NAMES = ["a.txt", "b.bin", "c/d.xml", "c/e.xml", "c/f/g.dat", "c/f/h.dat", "h/i", "h/j.lua", "Kk", "kk",
         "m/n/o/p/q.txt", "r.bin", "s/t", "\u00e9t\u00e9/caf\u00e9.txt",
         "long_directory_name_x/a_file_name_longer_than_twenty.bin"]


def pick_size(rng):
    return rng.choice([0, 1, 3, 17, 100, 1000, 4096, 20000, 70000, 140000]) + rng.randrange(4)


def run_sequence(seed, compact_full, start=None, rounds=ROUNDS):
    """Random rounds on a new archive, or on a copy of a fixture (name, bytes, members)."""
    rng = td.random.Random(seed)
    model = dict(start[2]) if start else {}
    strict = start is None
    errors = []
    host_n = 0
    with td.TempDir("rand%d" % seed) as cwd:
        if start:
            td.write_host(cwd, "s.arc", start[1])
            seed = "%d on %s" % (seed, start[0])
        else:
            r = td.run(cwd, ["s.arc", "create"])
            if r.code != 0:
                return ["seed %d: create failed: %d %s" % (seed, r.code, r.out)]
        for rnd in range(rounds):
            cmds = []
            for _ in range(OPS_PER_ROUND):
                op = rng.choice(["store", "store", "store", "same", "other", "delete", "compact"] +
                                (["compact-full"] if compact_full else []))
                if op in ("same", "other", "delete") and not model:
                    op = "store"
                if op == "store":
                    path = rng.choice(NAMES)
                    body = td.random_bytes(rng, pick_size(rng), rng.random() < 0.6)
                elif op in ("same", "other"):
                    path = rng.choice(sorted(model))
                    old = model[path]
                    # Same length with incompressible data keeps the stored length too.
                    size = len(old) if op == "same" else pick_size(rng)
                    body = td.random_bytes(rng, size, op == "other" and rng.random() < 0.5)
                elif op == "delete":
                    path = rng.choice(sorted(model))
                    cmds.append("delete " + path)
                    del model[path]
                    continue
                else:
                    cmds.append(op)
                    continue
                # A path whose directory part is a file, or a file where a directory is, is skipped.
                if any(p.startswith(path + "/") for p in model) or \
                        any(path.startswith(p + "/") for p in model):
                    continue
                host_n += 1
                td.write_host(cwd, "in/%d" % host_n, body)
                cmds.append("store %s in/%d" % (path, host_n))
                model[path] = body
            paths = td.listing_order(model)
            r = td.run_script(cwd, "s.arc", cmds + td.readback_commands(paths, "out"))
            label = "seed %s round %d" % (seed, rnd)
            if r.code != 0:
                errors.append("%s: script exit %d: %s %s" % (label, r.code, r.out[-300:], r.err[-300:]))
                break
            free, listed = td.parse_readback(r)
            data = td.read_host(cwd, "s.arc")
            a, problems = td.oracle(data, free, strict)
            errors += ["%s: %s (ops %s)" % (label, p, cmds) for p in problems]
            if problems:
                break
            expected = [(p, model[p]) for p in paths]
            if a.members() != expected:
                errors.append("%s: oracle members %s, model %s" % (label, [p for p, _ in a.members()], paths))
            if listed != [(p, len(model[p])) for p in paths]:
                errors.append("%s: tool lists %s, model %s" % (label, listed, paths))
            for i, p in enumerate(paths):
                if td.read_host(cwd, "out/%d" % i) != model[p]:
                    errors.append("%s: %s extracted wrongly" % (label, p))
            if errors:
                break
        print("seed %s: %d rounds, %d members, %d-byte archive" % (seed, rnd + 1, len(model),
                                                                 len(td.read_host(cwd, "s.arc"))))
    return errors


def many_members():
    """More records than one block holds: a second block appears, dead slots are reused."""
    errors = []
    rng = td.random.Random(5)
    model = {}
    with td.TempDir("many") as cwd:
        td.run(cwd, ["m.arc", "create"])
        td.write_host(cwd, "in/x", b"x")
        cmds = []
        for i in range(1100):
            path = "d%02d/member%04d" % (i % 13, i)
            body = td.random_bytes(rng, rng.randrange(40), True)
            td.write_host(cwd, "in/%d" % i, body)
            cmds.append("store %s in/%d" % (path, i))
            model[path] = body
        phases = [(cmds, dict(model))]
        gone = sorted(model)[::3]
        more = []
        for i, path in enumerate(gone):
            more.append("delete " + path)
            del model[path]
        for i in range(150):
            path = "e/new%03d" % i
            more.append("store %s in/x" % path)
            model[path] = b"x"
        more.append("compact")
        phases.append((more, dict(model)))
        for n, (phase, model) in enumerate(phases):
            paths = td.listing_order(model)
            r = td.run_script(cwd, "m.arc", phase + td.readback_commands(paths, "out"), timeout=240)
            if r.code != 0:
                return ["many members phase %d: exit %d %s" % (n, r.code, r.err[-300:])]
            free, listed = td.parse_readback(r)
            a, problems = td.oracle(td.read_host(cwd, "m.arc"), free)
            errors += ["many members phase %d: %s" % (n, p) for p in problems[:10]]
            if len(a.blocks) < 2:
                errors.append("many members phase %d: only %d block(s)" % (n, len(a.blocks)))
            if not problems and a.members() != [(p, model[p]) for p in paths]:
                errors.append("many members phase %d: oracle members differ from the model" % n)
            if [p for p, _ in listed] != paths:
                errors.append("many members phase %d: tool list differs from the model" % n)
            bad = [p for i, p in enumerate(paths) if td.read_host(cwd, "out/%d" % i) != model[p]]
            if bad:
                errors.append("many members phase %d: %d members extracted wrongly, first %s"
                              % (n, len(bad), bad[0]))
    return errors


def main():
    full = td.has_compact_full()
    print("full compaction %s" % ("available" if full else "not available; quick form only"))
    # Fixtures with shadowed records are left out: deleting a name shows the older record again.
    starts = [f for f in make_fixtures.good_fixtures() if f[0] != "later_records_win"]
    jobs = [lambda s=s: run_sequence(s, full) for s in SEEDS] + [many_members]
    jobs += [lambda f=f, i=i: run_sequence(500 + i, full, f, 4) for i, f in enumerate(starts)]
    failures = td.parallel(lambda job: job(), jobs)
    return td.report(failures, "random archive operations")


if __name__ == "__main__":
    td.entry(main)
