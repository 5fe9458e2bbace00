#!/usr/bin/env python3
"""Fixture archives through the archive tool: good ones read back exactly and stay sound when
written to; broken ones are refused with exit code 1, never a crash or a hang, and left unchanged; harmless
broken ones are refused or read with only their reachable members."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tool_driver as td  # noqa: E402

sys.path.insert(0, os.path.join(td.SOURCE, "tools", "archive_oracle"))
import make_fixtures  # noqa: E402


def check_readback(cwd, arc, members, label, prefix="out"):
    """Reads every member back through the tool and compares with the expected contents."""
    paths = [p for p, _ in members]
    r = td.run_script(cwd, arc, td.readback_commands(paths, prefix))
    errors = []
    if r.code != 0:
        return ["%s: readback exit %d: %s %s" % (label, r.code, r.out[-400:], r.err[-400:])]
    free, listed = td.parse_readback(r)
    a, _ = td.oracle(td.read_host(cwd, arc), strict=False)
    if free != a.free_space():
        errors.append("%s: tool reports free %s, free extents sum to %d" % (label, free, a.free_space()))
    if [p for p, _ in listed] != paths:
        errors.append("%s: tool lists %s, expected %s" % (label, [p for p, _ in listed], paths))
    records = dict(a.walk())
    for (path, size), (_, body) in zip(listed, members):
        rec = records.get(path)
        if rec is not None and (rec.deflated or rec.usize == len(body)) and size != len(body):
            errors.append("%s: %s listed with size %d, holds %d bytes" % (label, path, size, len(body)))
    for i, (path, body) in enumerate(members):
        got = td.read_host(cwd, "%s/%d" % (prefix, i))
        if got != body:
            errors.append("%s: %s extracted as %s bytes, expected %d"
                          % (label, path, None if got is None else len(got), len(body)))
    return errors


def good_case(item):
    name, data, members = item
    errors = []
    with td.TempDir("good") as cwd:
        td.write_host(cwd, "g.arc", data)
        errors += check_readback(cwd, "g.arc", members, "good " + name)
        if td.read_host(cwd, "g.arc") != data:
            errors.append("good %s: reading changed the host file" % name)
        # Write into the fixture: a new member, a rewrite, a deletion, a quick compaction.
        model = dict(members)
        cmds = []
        added = b"added by the engine " * 50
        td.write_host(cwd, "in/added", added)
        cmds.append("store fresh/added.bin in/added")
        model["fresh/added.bin"] = added
        if members:
            first = members[0][0]
            other = b"rewritten " + first.encode("utf-8") * 7
            td.write_host(cwd, "in/other", other)
            cmds.append("store %s in/other" % first)
            model[first] = other
            last = members[-1][0]
            if last != first:
                cmds.append("delete %s" % last)
                del model[last]
        cmds.append("compact")
        r = td.run_script(cwd, "g.arc", cmds)
        if r.code != 0:
            errors.append("good %s: writing failed, exit %d: %s" % (name, r.code, r.out[-300:]))
            return errors
        a, problems = td.oracle(td.read_host(cwd, "g.arc"), strict=False)
        errors += ["good %s after writing: %s" % (name, p) for p in problems]
        expected = [(p, model[p]) for p in td.listing_order(model)]
        if not problems and a.members() != expected:
            errors.append("good %s after writing: oracle sees %s" % (name, [p for p, _ in a.members()]))
        errors += check_readback(cwd, "g.arc", expected, "good %s after writing" % name, "out2")
        if errors:
            return errors
        # Then every member but one goes and the full form compacts, moving blocks where it can.
        keep = expected[-1][0]
        cmds = ["delete %s" % p for p, _ in expected if p != keep] + ["compact-full"]
        r = td.run_script(cwd, "g.arc", cmds)
        if r.code != 0:
            return errors + ["good %s: full compaction failed, exit %d: %s" % (name, r.code, r.err[-300:])]
        a, problems = td.oracle(td.read_host(cwd, "g.arc"), strict=False)
        errors += ["good %s after full compaction: %s" % (name, p) for p in problems]
        if problems:
            return errors
        # A record that an earlier one of the same name shadowed shows again once that one is gone.
        seen = a.members()
        if dict(seen).get(keep) != model[keep]:
            errors.append("good %s after full compaction: %s lost" % (name, keep))
        errors += check_readback(cwd, "g.arc", seen, "good %s after full compaction" % name, "out3")
    return errors


def bad_case(item):
    name, data, member, why = item
    cmds = ["list"] + (["extract %s out/bad" % member] if member else [])
    with td.TempDir("bad") as cwd:
        td.write_host(cwd, "b.arc", data)
        try:
            r = td.run_script(cwd, "b.arc", cmds, timeout=30)
        except td.Failure as e:
            return ["bad %s (%s): %s" % (name, why, e)]
        errors = []
        if r.code != 1:
            errors.append("bad %s (%s): exit %d, expected 1; output %r" % (name, why, r.code, r.out[-300:]))
        if not member and any("\t" in l for l in r.lines()):
            errors.append("bad %s (%s): listed members of a corrupt archive" % (name, why))
        if td.read_host(cwd, "b.arc") != data:
            errors.append("bad %s (%s): the host file was changed" % (name, why))
        return errors


def tolerated_case(item):
    name, data, members, why = item
    with td.TempDir("odd") as cwd:
        td.write_host(cwd, "t.arc", data)
        try:
            r = td.run_script(cwd, "t.arc", ["list"], timeout=30)
        except td.Failure as e:
            return ["tolerated %s (%s): %s" % (name, why, e)]
        if r.code == 1:
            return []
        if r.code != 0:
            return ["tolerated %s (%s): exit %d" % (name, why, r.code)]
        return check_readback(cwd, "t.arc", members, "tolerated " + name)


def main():
    failures = td.parallel(good_case, make_fixtures.good_fixtures())
    failures += td.parallel(bad_case, make_fixtures.bad_fixtures())
    failures += td.parallel(tolerated_case, make_fixtures.tolerated_fixtures())
    return td.report(failures, "fixtures through the archive tool")


if __name__ == "__main__":
    td.entry(main)
