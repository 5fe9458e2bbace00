#!/usr/bin/env python3
"""Seeded random operations, each cut at a random one of its host-file writes (or left whole),
one after another on the same archive (new, or a copy of a good fixture), so later operations
run on what earlier crashes left.
After every step the oracle checks the host file, and every few steps the tool reads it back."""

import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tool_driver as td  # noqa: E402

sys.path.insert(0, os.path.join(td.SOURCE, "tools", "archive_oracle"))
import make_fixtures  # noqa: E402

SEEDS = [3, 14, 15, 92, 65, 35, 89, 79]
STEPS = 30
FIXTURE_STARTS = {"stale_free_names", "large_slots", "many_blocks", "slots_without_names", "stored_members",
                  "small_first_block"}
NAMES = ["a", "b.bin", "c/d.txt", "c/e", "f/g/h.dat", "a_long_file_name_for_a_record_slot_of_its_own.xml"]


def run_seed(seed, full, start=None, steps=STEPS):
    """Random cut operations on a new archive, or on a copy of a fixture (name, bytes, members)."""
    rng = td.random.Random(seed)
    model = dict(start[2]) if start else {}
    strict = start is None
    errors = []
    with td.TempDir("fuzz%d" % seed) as cwd:
        if start:
            td.write_host(cwd, "f.arc", start[1])
            seed = "%d on %s" % (seed, start[0])
        else:
            td.run(cwd, ["f.arc", "create"])
        for step in range(steps):
            label = "seed %s step %d" % (seed, step)
            kinds = ["store", "store", "store", "delete", "compact"] + (["compact-full"] if full else [])
            kind = rng.choice(kinds)
            if kind == "delete" and not model:
                kind = "store"
            target = None
            if kind == "store":
                target = rng.choice([n for n in NAMES if not any(p.startswith(n + "/") for p in model)])
                size = rng.choice([0, 10, 700, 3000, 12000, 40000]) + rng.randrange(3)
                body = td.random_bytes(rng, size, rng.random() < 0.5)
                td.write_host(cwd, "in/op", body)
                args = ["store", target, "in/op"]
                allowed = [model.get(target), body]
            elif kind == "delete":
                target = rng.choice(sorted(model))
                args = ["delete", target]
                allowed = [model[target], None]
            else:
                args = [kind]
            shutil.copy(os.path.join(cwd, "f.arc"), os.path.join(cwd, "count.arc"))
            r = td.run(cwd, ["--count-writes", "count.arc"] + args)
            counted = [l for l in r.lines() if l.startswith("writes=")]
            if r.code != 0 or not counted:
                errors.append("%s: %s failed: exit %d %s" % (label, args, r.code, r.err[-200:]))
                break
            n = int(counted[-1].split("=")[1])
            k = rng.randrange(n + 1)
            r = td.run(cwd, (["--crash-after-writes", str(k)] if k < n else []) + ["f.arc"] + args)
            want = 3 if k < n else 0
            if r.code != want:
                errors.append("%s: %s cut after %d of %d writes: exit %d, expected %d"
                              % (label, args, k, n, r.code, want))
                break
            a, problems = td.oracle(td.read_host(cwd, "f.arc"), strict=strict, allow_unused=True)
            if problems:
                errors += ["%s: %s cut after %d of %d writes: %s" % (label, args, k, n, p) for p in problems[:5]]
                break
            seen = dict(a.members())
            for path in set(model) | set(seen):
                if path == target:
                    if seen.get(path) not in allowed:
                        errors.append("%s: %s cut after %d of %d writes: %s is torn" % (label, args, k, n, path))
                elif seen.get(path) != model.get(path):
                    errors.append("%s: %s cut after %d of %d writes: %s changed" % (label, args, k, n, path))
            if errors:
                break
            model = seen
            if step % 4 == 3 or step == steps - 1:
                paths = [p for p, _ in a.members()]
                r = td.run_script(cwd, "f.arc", td.readback_commands(paths))
                free, listed = td.parse_readback(r)
                if r.code != 0:
                    errors.append("%s: readback exit %d: %s" % (label, r.code, r.err[-200:]))
                    break
                if free != a.free_space() or [p for p, _ in listed] != paths:
                    errors.append("%s: engine sees free %s and %d members, oracle %d and %d"
                                  % (label, free, len(listed), a.free_space(), len(paths)))
                for i, p in enumerate(paths):
                    if td.read_host(cwd, "out/%d" % i) != model[p]:
                        errors.append("%s: engine reads %s differently" % (label, p))
                if errors:
                    break
    return errors


def main():
    full = td.has_compact_full()
    jobs = [lambda s=s: run_seed(s, full) for s in SEEDS]
    starts = [f for f in make_fixtures.good_fixtures() if f[0] in FIXTURE_STARTS]
    jobs += [lambda f=f, i=i: run_seed(700 + i, full, f, 10) for i, f in enumerate(starts)]
    failures = td.parallel(lambda job: job(), jobs)
    return td.report(failures, "random operations with simulated crashes")


if __name__ == "__main__":
    td.entry(main)
