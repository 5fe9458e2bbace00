#!/usr/bin/env python3
"""Archive fixtures that a reader must read exactly (good) or refuse cleanly (bad).

good_fixtures() -> [(name, host bytes, [(path, contents)] in listing order)]
bad_fixtures()  -> [(name, host bytes, member to extract or None, why)]
    With a member, the archive may open but extracting that member must fail;
    without one, opening (listing) the archive must fail.
tolerated_fixtures() -> [(name, host bytes, [(path, contents)], why)]
    Broken but harmless: refused, or read showing exactly those members.
CLI: make_fixtures.py <out dir> writes good/, bad/ and tolerated/<name>.arc.
"""

import os
import random
import struct
import sys

from archive_build import BODY_SIZE, Builder, deflate, new_archive

HERE = os.path.dirname(os.path.abspath(__file__))


def _rand(seed, n):
    return random.Random(seed).randbytes(n)


def _text(seed, n):
    r = random.Random(seed)
    words = [b"alpha", b"beta", b"gamma", b"delta", b"table", b"chip", b"deck"]
    out = bytearray()
    while len(out) < n:
        out += r.choice(words) + b" "
    return bytes(out[:n])


def _listing(members):
    """Listing order: byte order of names at each level, directories entered in place."""
    return sorted(members, key=lambda m: [p.encode("utf-8") for p in m[0].split("/")])


def fx_new_empty():
    return new_archive(), []


def fx_stored_members():
    b = Builder()
    b.block()
    b.root()
    b.dir("d", 1, 0)
    plain, big = b"hello, stored", _rand(1, 3000)
    b.file("plain.txt", 0, plain, deflated=False, level=0)
    b.file("empty.bin", 0, b"", deflated=False, level=0)
    b.file("x.dat", 1, big, deflated=False, level=0)
    # A stored member's length is its stored length; the size field is not used.
    b.file("sizeless.txt", 0, b"five!", deflated=False, level=0, usize=0)
    return b.build(), [("d/x.dat", big), ("empty.bin", b""), ("plain.txt", plain),
                       ("sizeless.txt", b"five!")]


def fx_small_first_block():
    b = Builder()
    b0 = b.block(body_size=256)
    b.root(b0)
    b.dir("a", 1, 0, b0)
    one = _text(2, 5000)
    b.file("one.txt", 1, one, block=b0)
    b1 = b.block(body_size=1024)
    two, three = _rand(3, 700), _text(4, 100)
    # The file comes before its directory's record in the chain.
    b.file("two.bin", 2, two, block=b1)
    b2 = b.block()
    b.dir("late", 2, 1, b2)
    b.file("three.txt", 0, three, block=b2)
    return b.build(), _listing([("a/one.txt", one), ("a/late/two.bin", two), ("three.txt", three)])


def fx_many_blocks():
    b = Builder()
    members = []
    blocks = []
    for i in range(5):
        blk = b.block(body_size=180 if i < 4 else BODY_SIZE)
        blocks.append(blk)
        if i == 0:
            b.root(blk)
        b.dir("d%d" % i, i + 1, 0 if i == 0 else i, blk)
        for j in range(2):
            data = _text(10 * i + j, 300 * (j + 1) + i)
            name = "f%d.txt" % j
            b.file(name, i + 1, data, block=blk)
            members.append(("/".join("d%d" % k for k in range(i + 1)) + "/" + name, data))
    return b.build(), _listing(members)


def fx_stale_free_names():
    b = Builder()
    b.block()
    b.root()
    keep = _text(5, 400)
    b.free(120, name="gone.txt")
    b.free(64, name="keep.txt")
    b.file("keep.txt", 0, keep)
    b.dead(48, fill=0)
    b.free(200, name="keep.txt", parent=77)
    b.dead(80, fill=0)
    b.free(36, name="", size=52)
    return b.build(), [("keep.txt", keep)]


def fx_slots_without_names():
    # Only the size of a dead record and the extent of a free one carry meaning.
    b = Builder()
    b.block()
    b.root()
    b.dead(48, fill=0x5a)
    b.file("a_free_record_name_that_fills_it", 0, stream=b"\xee" * 64, flags=0, level=0, usize=0,
           state=1, size=48, terminate=False)
    body = _text(23, 99)
    b.file("after.txt", 0, body)
    return b.build(), [("after.txt", body)]


def fx_large_slots():
    b = Builder()
    b.block()
    b.root()
    b.dir("dir", 1, 0, size=48, pad_byte=0x41)
    short, exact, wide = _text(6, 50), _text(7, 60), _rand(8, 90)
    b.file("s", 1, short, size=128, pad_byte=0x7f)
    b.file("fifteen_chars15", 0, exact, size=48)
    b.file("a_name_of_20_bytes__", 1, wide, size=52)
    return b.build(), _listing([("dir/a_name_of_20_bytes__", wide), ("dir/s", short),
                                ("fifteen_chars15", exact)])


def fx_odd_states_flags():
    b = Builder()
    b.block()
    b.root()
    seven, high, plain, nine = _text(9, 222), _text(10, 333), b"raw bytes", _text(11, 444)
    b.file("seven.txt", 0, seven, state=7)
    b.file("high.txt", 0, high, flags=0x81)
    b.file("plain.txt", 0, plain, deflated=False, flags=0x80, level=0)
    b.file("nine.txt", 0, nine, level=9)
    return b.build(), [("high.txt", high), ("nine.txt", nine), ("plain.txt", plain), ("seven.txt", seven)]


def fx_sizes():
    b = Builder()
    b.block()
    b.root()
    big_text, big_rand = _text(12, 200000), _rand(13, 70000)
    b.file("empty.txt", 0, b"")
    b.file("big.txt", 0, big_text)
    b.file("noise.bin", 0, big_rand)
    b.file("one.txt", 0, b"1")
    return b.build(), [("big.txt", big_text), ("empty.txt", b""), ("noise.bin", big_rand), ("one.txt", b"1")]


def fx_case_and_depth():
    b = Builder()
    b.block()
    b.root()
    b.dir("A", 1, 0)
    b.dir("a", 2, 0)
    for i, name in enumerate(["b", "c", "d"]):
        b.dir(name, 3 + i, 2 + i if i else 2)
    b.dir("\u00fc", 6, 0)
    upper, lower, deep, utf = b"upper", b"lower", _text(14, 77), "\u00f1".encode("utf-8")
    b.file("x.txt", 1, upper)
    b.file("x.txt", 2, lower)
    b.file("e.txt", 5, deep)
    b.file("\u00f1.txt", 6, utf)
    return b.build(), _listing([("A/x.txt", upper), ("a/x.txt", lower), ("a/b/c/d/e.txt", deep),
                                ("\u00fc/\u00f1.txt", utf)])


def fx_root_later():
    b = Builder()
    b0 = b.block(body_size=512)
    data = _text(15, 123)
    b.dir("sub", 4, 0, b0)
    b.file("f.txt", 4, data, block=b0)
    b1 = b.block()
    b.root(b1)
    return b.build(), [("sub/f.txt", data)]


def fx_orphans_hidden():
    b = Builder()
    b.block()
    b.root()
    seen = _text(16, 55)
    b.file("orphan.txt", 55, b"nobody reaches me")
    b.file("seen.txt", 0, seen)
    return b.build(), [("seen.txt", seen)]


def fx_later_records_win():
    b = Builder()
    b.block()
    b.root()
    b.file("x", 0, b"first")
    b.file("x", 0, b"second")
    b.dir("y", 1, 0)
    b.file("y", 0, b"the file read last")
    b.file("z", 0, b"the directory read last")
    b.dir("z", 2, 0)
    b.file("in_z", 2, b"inside")
    return b.build(), [("x", b"second"), ("y", b"the file read last"), ("z/in_z", b"inside")]


def good_fixtures():
    out = []
    for name, fn in sorted(globals().items()):
        if name.startswith("fx_"):
            data, members = fn()
            out.append((name[3:], data, members))
    return out


# ---- broken files ----------------------------------------------------------

def _base(extra=None):
    """A valid two-block archive with two members; `extra` may add records first."""
    b = Builder()
    b0 = b.block(body_size=400)
    b.root(b0)
    if extra:
        extra(b, b0)
    b.file("ok.txt", 0, b"fine", block=b0)
    b1 = b.block(body_size=400)
    b.file("two.txt", 0, b"second", block=b1)
    return b


def _patch(data, offset, fmt, *values):
    buf = bytearray(data)
    struct.pack_into(fmt, buf, offset, *values)
    return bytes(buf)


def _second_header(data):
    return struct.unpack_from("<q", data, 8)[0]


def _member_fault(**kw):
    """An archive whose 'bad.bin' record carries the given field values."""
    b = Builder()
    b.block()
    b.root()
    b.file("ok.txt", 0, b"fine")
    content = kw.pop("content", _text(20, 3000))
    b.file("bad.bin", 0, content, **kw)
    return b.build()


def _filled_body():
    """A 64-byte body that records fill completely, so no end tag fits."""
    b = Builder()
    blk = b.block(body_size=4 + 24 + 4 + 36)
    b.root(blk)
    blk.end_tag = False
    b.dir("x", 1, 0, blk)
    return b.build()


def bad_fixtures():
    good = _base().build()
    second = _second_header(good)
    size = len(good)
    stream = deflate(_text(21, 3000))
    out = [
        ("empty_file", b"", None, "no header at all"),
        ("short_header", good[:10], None, "fewer than 16 header bytes"),
        ("body_past_eof", good[:300], None, "body longer than the file"),
        ("body_size_negative", _patch(good, 4, "<i", -8), None, "negative body size"),
        ("body_size_huge", _patch(good, 4, "<i", 0x7fffffff), None, "body size beyond the file"),
        ("chain_loop_self", _patch(good, second + 8, "<q", second), None, "block points at itself"),
        ("next_past_eof", _patch(good, 8, "<q", size + 100), None, "next beyond the file"),
        ("next_at_eof", _patch(good, 8, "<q", size), None, "next header exactly at the end"),
        ("next_negative", _patch(good, 8, "<q", -16), None, "negative next"),
        ("next_wraps_32", _patch(good, 8, "<q", 1 << 32), None, "next whose low 32 bits are 0"),
        ("body_size_zero", _patch(good, 4, "<i", 0), None, "empty body: no room for an end tag"),
        ("bad_tag", _patch(good, 16 + 28, "<i", 3), None, "tag 3"),
        ("no_end_tag", _filled_body(), None, "records fill the body, no end tag"),
        ("record_size_negative", _patch(good, 16 + 28 + 4, "<h", -4), None, "negative record size"),
        ("record_past_body", _patch(good, 16 + 28 + 4, "<h", 380), None, "record runs past the body"),
    ]
    # Three blocks where the third leads back to the second.
    b = _base()
    b3 = b.block(body_size=100)
    b.file("three.txt", 0, b"3", block=b3)
    three = b.build()
    third = struct.unpack_from("<q", three, _second_header(three) + 8)[0]
    out.append(("chain_loop_three", _patch(three, third + 8, "<q", _second_header(three)), None,
                "third block leads back to the second"))

    def unterminated_dir(b, blk):
        b.dir("abcdefghijklmnopqrst", 1, 0, blk, terminate=False, size=36)
    out.append(("dir_name_unterminated", _base(unterminated_dir).build(), None,
                "directory name without terminator inside its record"))

    def unterminated_file(b, blk):
        b.file("abcdefghijklmnopqrstuvwxyz", 0, b"x", block=blk, terminate=False, size=48)
    out.append(("file_name_unterminated", _base(unterminated_file).build(), None,
                "file name without terminator inside its record"))

    short = Builder()
    blk = short.block(body_size=24 + 4 + 4 + 8 + 4)
    short.root(blk)
    short.raw(struct.pack("<ihhi", 2, 8, 0, 0), blk)
    out.append(("record_shorter_than_fields", short.build(), None,
                "an 8-byte file record whose fields would run past the body"))

    noroot = Builder()
    noroot.block()
    noroot.dir("top", 1, -1)
    noroot.file("f.txt", 1, b"f")
    out.append(("no_root", noroot.build(), None, "no directory with id 0"))

    def dup_ids(b, blk):
        b.dir("one", 1, 0, blk)
        b.dir("other", 1, 0, blk)
    out.append(("duplicate_dir_ids", _base(dup_ids).build(), None, "directory id 1 twice"))

    def root_loop(b, blk):
        b.dir("a", 1, 0, blk)
        b.dir("b", 0, 1, blk)
    out.append(("reachable_cycle", _base(root_loop).build(), None,
                "a second id 0 under a: the tree leads back to the root"))

    selfroot = Builder()
    selfroot.block()
    selfroot.dir("!ROOT!", 0, 0)
    selfroot.file("f.txt", 0, b"f")
    out.append(("root_inside_itself", selfroot.build(), None, "the root names itself as its parent"))


    # Overlaps: a later store into a free extent, or a deletion, would destroy a member's data.
    def shared_extent(b, blk):
        e = b.file("x", 0, b"hello", block=blk)
        b.file("y", 0, b"hello", block=blk, extent=e)

    def free_over_live(b, blk):
        e = b.file("x", 0, b"hello", block=blk)
        b.file("", 0, block=blk, state=1, flags=0, level=0, usize=0, size=48, extent=e)

    def live_over_block(b, blk):
        b.file("x", 0, b"x", block=blk, offset=40, length=10, extent=b.extent(b""))

    def free_over_block(b, blk):
        b.file("", 0, block=blk, state=1, flags=0, level=0, usize=0, size=48, offset=100, length=50,
               extent=b.extent(b""))

    def free_length_negative(b, blk):
        b.file("", 0, block=blk, state=1, flags=0, level=0, usize=0, size=48, offset=500, length=-5,
               extent=b.extent(b""))

    def free_offset_negative(b, blk):
        b.file("", 0, block=blk, state=1, flags=0, level=0, usize=0, size=48, offset=-100, length=50,
               extent=b.extent(b""))
    for name, fn, why in [
        ("shared_extent", shared_extent, "two members on the same bytes"),
        ("free_over_live", free_over_live, "a free extent over a member"),
        ("live_over_block", live_over_block, "a member inside the directory block"),
        ("free_over_block", free_over_block, "a free extent inside the directory block"),
        ("free_length_negative", free_length_negative, "a free extent of negative length"),
        ("free_offset_negative", free_offset_negative, "a free extent at a negative offset"),
    ]:
        out.append((name, _base(fn).build(), None, why))

    out += [
        ("extent_past_eof", _member_fault(offset=10 ** 6), "bad.bin", "extent beyond the file"),
        ("extent_negative_offset", _member_fault(offset=-100), "bad.bin", "negative extent offset"),
        ("stored_length_negative", _member_fault(length=-1), "bad.bin", "negative stored length"),
        ("stored_length_huge", _member_fault(length=0x7fffffff), "bad.bin", "stored length beyond the file"),
        ("usize_negative", _member_fault(usize=-1), "bad.bin", "negative uncompressed size"),
        ("usize_huge", _member_fault(usize=0x7fffffff), "bad.bin", "uncompressed size far beyond the stream"),
        ("usize_too_small", _member_fault(usize=2999), "bad.bin", "stream inflates to more than the size"),
        ("usize_too_large", _member_fault(usize=3001), "bad.bin", "stream inflates to less than the size"),
        ("deflate_garbage", _member_fault(stream=_rand(22, 900)), "bad.bin", "not a zlib stream"),
        ("deflate_truncated", _member_fault(stream=stream[:len(stream) // 2]), "bad.bin",
         "stream cut in the middle"),
        ("deflate_bad_header", _member_fault(stream=b"\x78\x5f" + stream[2:]), "bad.bin",
         "zlib header check fails"),
        ("deflate_flipped", _member_fault(stream=stream[:40] + bytes([stream[40] ^ 0x55]) + stream[41:]),
         "bad.bin", "one damaged byte inside the stream"),
    ]
    return out


def tolerated_fixtures():
    """Broken files a reader may refuse or read; when read, only the given members show."""
    def cycle(b, blk):
        b.dir("p", 1, 2, blk)
        b.dir("q", 2, 1, blk)
        b.file("in.txt", 1, b"loop", block=blk)
    def past_end(b, blk):
        b.file("", 0, block=blk, state=1, flags=0, level=0, usize=0, size=48, offset=10 ** 6, length=3000,
               extent=b.extent(b""))

    partly = _base()
    partly.file("", 0, state=1, flags=0, level=0, usize=0, size=48, length=3000, extent=partly.extent(b"\0" * 10))
    both = [("ok.txt", b"fine"), ("two.txt", b"second")]
    return [("unreachable_cycle", _base(cycle).build(), both,
             "directories 1 and 2 are each other's parent; no path reaches them"),
            ("free_past_end", _base(past_end).build(), both,
             "a free extent wholly past the end, as a cut interrupted before its record was rewritten"),
            ("free_partly_past_end", partly.build(), both,
             "a free extent that runs past the end of the file")]


def write_all(out_dir):
    for sub, items in (("good", good_fixtures()), ("bad", bad_fixtures()), ("tolerated", tolerated_fixtures())):
        os.makedirs(os.path.join(out_dir, sub), exist_ok=True)
        for item in items:
            with open(os.path.join(out_dir, sub, item[0] + ".arc"), "wb") as fh:
                fh.write(item[1])


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.stderr.write(__doc__)
        sys.exit(2)
    write_all(sys.argv[1])
