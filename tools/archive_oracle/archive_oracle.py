#!/usr/bin/env python3
"""Independent checker and lister of block-chained archive files; used by tests and by hand.

Reads a whole host file into memory, walks the directory block chain and every record,
and reports every broken rule of the container format as a text line. Standard library only.

CLI:
  archive_oracle.py check <file> [--free N] [--format-only] [--allow-unused]
      exit 0 when valid, 1 when invalid (reasons on stdout); --format-only skips the rules that
      only this system's writer follows; --allow-unused accepts what an interrupted write
      leaves: bytes of no block or extent, stale bytes after an end tag, and free records
      wholly past the end of the file (not counted as free space)
  archive_oracle.py list <file> [--contents]
      one "<path>\t<size>" line per live file in listing order (with --contents also a hex dump)
"""

import struct
import sys
import zlib

HEADER_SIZE = 16
WRITTEN_BODY_SIZE = 51200
DIR_FIXED = 16   # bytes before a directory record's name
FILE_FIXED = 28  # bytes before a file record's name
STATE_FREE, STATE_DEAD = 1, 2   # any other state is a live file
SYNC_MARKER = b"\x00\x00\xff\xff"


def rule_size(fixed, name):
    """Record size the writer gives a record of this kind and name."""
    size = fixed + 1 + max(len(name) + 1, 16)
    return (size + 3) & ~3


class Block:
    def __init__(self, offset, kind, body_size, next_offset):
        self.offset = offset
        self.kind = kind
        self.body_size = body_size
        self.next = next_offset
        self.used_length = None


class DirRecord:
    def __init__(self, where, size, pad, parent, ident, reserved, name):
        self.where = where
        self.size = size
        self.pad = pad
        self.parent = parent
        self.id = ident
        self.reserved = reserved
        self.name = name


class FileRecord:
    def __init__(self, where, size, pad, parent, state, flags, level, usize, offset, length, name):
        self.where = where
        self.size = size
        self.pad = pad
        self.parent = parent
        self.state = state
        self.flags = flags
        self.level = level
        self.usize = usize
        self.offset = offset
        self.length = length
        self.name = name

    @property
    def live(self):
        return self.state not in (STATE_FREE, STATE_DEAD)

    @property
    def deflated(self):
        return bool(self.flags & 1)


class Archive:
    """Parsed view of one host file; `problems` lists every broken rule found."""

    def __init__(self, data, strict=True, allow_unused=False):
        self.data = data
        self.strict = strict
        self.allow_unused = allow_unused
        self.stale = []      # (block offset, body offset) of non-zero bytes after an end tag
        self.beyond = []     # free records wholly past the end of the file
        self.blocks = []
        self.dirs = []
        self.files = []      # every FileRecord, any state, in reading order
        self.problems = []
        self.gaps = []
        self.fatal = False
        self._read_chain()
        if not self.fatal:
            self._build_tree()

    def problem(self, text):
        self.problems.append(text)

    # ---- reading ---------------------------------------------------------

    def _read_chain(self):
        data = self.data
        seen = set()
        offset = 0
        while True:
            if offset in seen:
                self.problem("block chain loops back to offset %d" % offset)
                self.fatal = True
                return
            seen.add(offset)
            if offset < 0 or offset + HEADER_SIZE > len(data):
                self.problem("block header at %d does not fit in the %d-byte file" % (offset, len(data)))
                self.fatal = True
                return
            kind, body_size, next_offset = struct.unpack_from("<iiq", data, offset)
            block = Block(offset, kind, body_size, next_offset)
            where = "block at %d" % offset
            if body_size < 0 or offset + HEADER_SIZE + body_size > len(data):
                self.problem("%s: body size %d does not fit in the file" % (where, body_size))
                self.fatal = True
                return
            if self.strict and kind != 1:
                self.problem("%s: kind %d, not 1" % (where, kind))
            if self.strict and body_size != WRITTEN_BODY_SIZE:
                self.problem("%s: body size %d, not %d" % (where, body_size, WRITTEN_BODY_SIZE))
            if not self._read_body(block):
                self.fatal = True
                return
            self.blocks.append(block)
            if next_offset == 0:
                return
            if next_offset < 0 or next_offset >= len(data):
                self.problem("%s: next %d points outside the file" % (where, next_offset))
                self.fatal = True
                return
            offset = next_offset

    def _read_body(self, block):
        data = self.data
        base = block.offset + HEADER_SIZE
        size = block.body_size
        pos = 0
        while True:
            if pos + 4 > size:
                self.problem("block at %d: body ends without an end tag" % block.offset)
                return False
            (tag,) = struct.unpack_from("<i", data, base + pos)
            tag_pos = pos
            pos += 4
            if tag == 0:
                block.used_length = tag_pos
                rest = data[base + pos:base + size]
                if self.strict and rest.count(0) != len(rest):
                    if self.allow_unused:
                        self.stale.append((block.offset, pos))
                    else:
                        self.problem("block at %d: non-zero bytes after the end tag" % block.offset)
                return True
            where = "block at %d, body offset %d" % (block.offset, pos)
            if tag not in (1, 2):
                self.problem("%s: unknown tag %d" % (where, tag))
                return False
            if pos + 2 > size:
                self.problem("%s: record size field past the body" % where)
                return False
            (rsize,) = struct.unpack_from("<h", data, base + pos)
            if rsize < 0 or rsize > size - pos:
                self.problem("%s: record size %d runs past the body" % (where, rsize))
                return False
            rec = data[base + pos:base + pos + rsize]
            if self.strict and rsize % 4:
                self.problem("%s: record size %d is not a multiple of 4" % (where, rsize))
            ok = self._read_dir(rec, where) if tag == 1 else self._read_file(rec, where)
            if not ok:
                return False
            pos += rsize

    def _name(self, rec, fixed, where):
        end = rec.find(b"\x00", fixed)
        if end < 0:
            self.problem("%s: name has no terminator inside the record" % where)
            return None
        return rec[fixed:end]

    def _read_dir(self, rec, where):
        if len(rec) < DIR_FIXED + 1:
            self.problem("%s: directory record of %d bytes is shorter than its fields" % (where, len(rec)))
            return False
        _, pad, parent, ident, reserved = struct.unpack_from("<hhiii", rec, 0)
        name = self._name(rec, DIR_FIXED, where)
        if name is None:
            return False
        d = DirRecord(where, len(rec), pad, parent, ident, reserved, name)
        if self.strict:
            if len(rec) < rule_size(DIR_FIXED, name) and not (ident == 0 and len(rec) == 24):
                self.problem("%s: directory record of %d bytes is below its size rule" % (where, len(rec)))
            if pad != 0 or reserved != 0:
                self.problem("%s: directory record has non-zero padding fields" % where)
        d.seq = len(self.dirs) + len(self.files)
        self.dirs.append(d)
        return True

    def _read_file(self, rec, where):
        if len(rec) < 2:
            self.problem("%s: file record of %d bytes" % (where, len(rec)))
            return False
        (state,) = struct.unpack_from("<B", rec, 8) if len(rec) > 8 else (None,)
        if state == STATE_DEAD:
            self._add_file(FileRecord(where, len(rec), 0, 0, STATE_DEAD, 0, 0, 0, 0, 0, b""))
            return True
        need = FILE_FIXED if state == STATE_FREE else FILE_FIXED + 1
        if len(rec) < need:
            self.problem("%s: file record of %d bytes is shorter than its fields" % (where, len(rec)))
            return False
        _, pad, parent, state, flags, level, usize, offset, length = struct.unpack_from("<hhiBBhiqi", rec, 0)
        if state == STATE_FREE:
            end = rec.find(b"\x00", FILE_FIXED)
            name = rec[FILE_FIXED:end] if end >= 0 else rec[FILE_FIXED:]
        else:
            name = self._name(rec, FILE_FIXED, where)
            if name is None:
                return False
        f = FileRecord(where, len(rec), pad, parent, state, flags, level, usize, offset, length, name)
        if self.strict and state != STATE_FREE:
            if len(rec) < rule_size(FILE_FIXED, name):
                self.problem("%s: file record of %d bytes is below its size rule" % (where, len(rec)))
            if pad != 0:
                self.problem("%s: file record has a non-zero padding field" % where)
        self._add_file(f)
        return True

    def _add_file(self, f):
        f.seq = len(self.dirs) + len(self.files)
        self.files.append(f)

    # ---- tree ------------------------------------------------------------

    def _build_tree(self):
        by_id = {}
        for d in self.dirs:
            if d.id in by_id:
                self.problem("directory id %d used twice (%s and %s)" % (d.id, by_id[d.id].where, d.where))
            else:
                by_id[d.id] = d
        self.by_id = by_id
        root = by_id.get(0)
        if root is None:
            self.problem("no root directory (id 0)")
            self.fatal = True
            return
        if root.parent != -1:
            self.problem("root directory has parent %d, not -1" % root.parent)
        for d in self.dirs:
            if self.strict and d.id != 0 and (d.parent == -1 or d.id < 0):
                self.problem("%s: directory id %d with parent %d" % (d.where, d.id, d.parent))
        # Every directory must reach the root through its parents without a loop.
        for d in by_id.values():
            seen = set()
            cur = d
            while cur.id != 0:
                if cur.id in seen:
                    self.problem("directory tree has a cycle through id %d" % cur.id)
                    self.fatal = True
                    break
                seen.add(cur.id)
                parent = by_id.get(cur.parent)
                if parent is None:
                    if self.strict:
                        self.problem("directory id %d (%r) does not reach the root: parent %d is missing"
                                     % (cur.id, cur.name, cur.parent))
                    break
                cur = parent
        if self.fatal:
            return
        # Names per directory: later records win; this system's writer never repeats one.
        self.tables = {i: {} for i in by_id}
        entries = [(d, "dir") for d in self.dirs if d.id != 0] + [(f, "file") for f in self.files if f.live]
        entries.sort(key=lambda e: e[0].seq)
        for rec, kind in entries:
            table = self.tables.get(rec.parent)
            if table is None:
                if self.strict:
                    self.problem("%s: %s %r has missing parent %d" % (rec.where, kind, rec.name, rec.parent))
                continue
            if rec.name in table and self.strict:
                self.problem("%s: name %r used twice in directory %d" % (rec.where, rec.name, rec.parent))
            if not rec.name:
                self.problem("%s: empty %s name" % (rec.where, kind))
            if b"/" in rec.name:
                self.problem("%s: %s name %r holds '/'" % (rec.where, kind, rec.name))
            table[rec.name] = (kind, rec)

    # ---- contents ----------------------------------------------------------

    def read_member(self, f):
        """Contents of a live file record, or raises ValueError with the reason."""
        if f.offset < 0 or f.length < 0 or f.offset + f.length > len(self.data):
            raise ValueError("extent [%d, +%d) lies outside the file" % (f.offset, f.length))
        raw = self.data[f.offset:f.offset + f.length]
        if not f.deflated:
            return raw
        if f.usize < 0:
            raise ValueError("negative uncompressed size %d" % f.usize)
        try:
            out = zlib.decompressobj(15).decompress(raw)
        except zlib.error as e:
            raise ValueError("deflate data is damaged: %s" % e)
        if len(out) != f.usize:
            raise ValueError("inflates to %d bytes, not %d" % (len(out), f.usize))
        return out

    def walk(self):
        """(path, FileRecord) of every reachable live file, in listing order."""
        out = []

        def visit(dir_id, prefix, depth):
            if depth > len(self.dirs):
                return
            for name in sorted(self.tables.get(dir_id, {})):
                kind, rec = self.tables[dir_id][name]
                path = prefix + name
                if kind == "file":
                    out.append((path.decode("utf-8", "replace"), rec))
                else:
                    visit(rec.id, path + b"/", depth + 1)

        if not self.fatal:
            visit(0, b"", 0)
        return out

    def members(self):
        """Ordered list of (path, contents) of every reachable live file."""
        return [(path, self.read_member(rec)) for path, rec in self.walk()]

    def free_space(self):
        return sum(f.length for f in self.files if f.state == STATE_FREE and f not in self.beyond)

    # ---- whole-file checks ---------------------------------------------------

    def check_extents(self, allow_gaps=False):
        """Blocks, live and free extents must be disjoint and, unless allow_gaps, cover the file."""
        spans = []
        for b in self.blocks:
            spans.append((b.offset, b.offset + HEADER_SIZE + b.body_size, "block at %d" % b.offset))
        live = [f for f in self.files if f.live]
        for f in self.files:
            if f.state == STATE_DEAD:
                continue
            what = "%s record %r" % ("live" if f.live else "free", f.name)
            if allow_gaps and not f.live and f.offset >= len(self.data) and f.length >= 0:
                # An interrupted cut of the file's free end leaves its record behind.
                self.beyond.append(f)
                continue
            if f.offset < 0 or f.length < 0 or f.offset + f.length > len(self.data):
                self.problem("%s: extent [%d, +%d) lies outside the %d-byte file"
                             % (what, f.offset, f.length, len(self.data)))
                continue
            if f.length:
                spans.append((f.offset, f.offset + f.length, what))
        spans.sort()
        pos = 0
        last = None
        for start, end, what in spans:
            if start < pos:
                self.problem("%s [%d, %d) overlaps %s (ends at %d)" % (what, start, end, last, pos))
            elif start > pos:
                self.gaps.append((pos, start))
                if not allow_gaps:
                    self.problem("bytes [%d, %d) belong to no block or extent" % (pos, start))
            if end > pos:
                pos, last = end, what
        if pos < len(self.data):
            self.gaps.append((pos, len(self.data)))
            if not allow_gaps:
                self.problem("bytes [%d, %d) at the end belong to no block or extent" % (pos, len(self.data)))
        return live

    def check_members(self):
        reachable = {id(rec) for _, rec in self.walk()}
        for f in self.files:
            if not f.live:
                continue
            if id(f) not in reachable and self.strict:
                self.problem("live record %r (parent %d) is reachable by no path" % (f.name, f.parent))
            if self.strict:
                if not f.deflated:
                    self.problem("live record %r is not deflated" % f.name)
                elif f.level != 5:
                    self.problem("live record %r has level %d, not 5" % (f.name, f.level))
            try:
                self.read_member(f)
            except ValueError as e:
                self.problem("live record %r: %s" % (f.name, e))
                continue
            if self.strict and f.deflated and not self.data[f.offset:f.offset + f.length].endswith(SYNC_MARKER):
                self.problem("live record %r: deflate data does not end with the sync-flush marker" % f.name)


def check(data, free=None, strict=True, allow_unused=False):
    """Returns (Archive, list of problems); an empty list means valid."""
    a = Archive(data, strict, allow_unused)
    if not a.fatal:
        a.check_extents(allow_unused)
        a.check_members()
        if free is not None and a.free_space() != free:
            a.problem("reported free space %d differs from the free extents' sum %d" % (free, a.free_space()))
    return a, a.problems


def load(path):
    with open(path, "rb") as fh:
        return fh.read()


def main(argv):
    if len(argv) < 3 or argv[1] not in ("check", "list"):
        sys.stderr.write(__doc__)
        return 2
    data = load(argv[2])
    opts = argv[3:]
    if argv[1] == "check":
        free = None
        if "--free" in opts:
            free = int(opts[opts.index("--free") + 1])
        a, problems = check(data, free, "--format-only" not in opts, "--allow-unused" in opts)
        for p in problems:
            print(p)
        if "--allow-unused" in opts:
            for start, end in a.gaps:
                print("note: bytes [%d, %d) are unused" % (start, end))
            for f in a.beyond:
                print("note: free record %r lies past the end of the file at %d" % (f.name, f.offset))
            for block, pos in a.stale:
                print("note: block at %d holds stale bytes after its end tag at %d" % (block, pos))
        if not problems:
            print("valid: %d blocks, %d directories, %d live files, %d free bytes"
                  % (len(a.blocks), len(a.dirs), len(a.walk()), a.free_space()))
        return 1 if problems else 0
    a = Archive(data, strict=False)
    if a.fatal:
        for p in a.problems:
            print(p)
        return 1
    status = 0
    for path, rec in a.walk():
        try:
            body = a.read_member(rec)
        except ValueError as e:
            print("%s\t!%s" % (path, e))
            status = 1
            continue
        print("%s\t%d" % (path, len(body)))
        if "--contents" in opts:
            print("  " + body.hex())
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
