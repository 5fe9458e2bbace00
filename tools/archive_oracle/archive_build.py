"""Byte-level builder of archive host files for test fixtures, good and deliberately broken.

A Builder holds directory blocks (in chain order) and data extents; both are laid out in the
order they were added, so a fixture chooses where its blocks and data go. Every field can be
overridden to make a broken file. Standard library only.
"""

import struct
import zlib

HEADER_SIZE = 16
BODY_SIZE = 51200


def deflate(data, level=5):
    """One deflate pass with the sync flush, never finished (no final block, no Adler-32)."""
    c = zlib.compressobj(level, zlib.DEFLATED, 15, 8, zlib.Z_DEFAULT_STRATEGY)
    return c.compress(data) + c.flush(zlib.Z_SYNC_FLUSH)


def rule_size(fixed, name):
    return (fixed + 1 + max(len(name) + 1, 16) + 3) & ~3


def _with_name(head, name, size, pad_byte=0, terminate=True):
    body = head + name + (b"\x00" if terminate else b"")
    if size is None:
        size = len(body)
    if len(body) > size:
        return body[:size]
    return body + bytes([pad_byte]) * (size - len(body))


class Extent:
    def __init__(self, data):
        self.data = data
        self.offset = None


class BlockSpec:
    def __init__(self, body_size, kind):
        self.body_size = body_size
        self.kind = kind
        self.entries = []      # callables giving tag + record bytes once offsets are known
        self.next = None       # None: chain to the following block (0 for the last)
        self.end_tag = True
        self.tail = b""        # bytes after the end tag (zero-filled otherwise)
        self.offset = None


class Builder:
    def __init__(self):
        self.blocks = []
        self.layout = []       # BlockSpec and Extent objects in host-file order
        self.trailer = b""

    # ---- layout --------------------------------------------------------

    def block(self, body_size=BODY_SIZE, kind=1):
        b = BlockSpec(body_size, kind)
        self.blocks.append(b)
        self.layout.append(b)
        return b

    def extent(self, data):
        e = Extent(data)
        self.layout.append(e)
        return e

    # ---- records ---------------------------------------------------------

    def dir(self, name, ident, parent, block=None, size=None, pad=0, reserved=0,
            pad_byte=0, terminate=True):
        block = block or self.blocks[0]
        name = name.encode("utf-8") if isinstance(name, str) else name
        if size is None:
            size = 24 if ident == 0 and parent == -1 else rule_size(16, name)

        def encode():
            head = struct.pack("<hhiii", size, pad, parent, ident, reserved)
            return struct.pack("<i", 1) + _with_name(head, name, size, pad_byte, terminate)
        block.entries.append(encode)

    def root(self, block=None):
        self.dir("!ROOT!", 0, -1, block)

    def file(self, name, parent, data=b"", block=None, deflated=True, level=5, state=0,
             flags=None, usize=None, size=None, offset=None, length=None, stream=None,
             extent=None, pad_byte=0, terminate=True, pad=0):
        """A file record; its data goes into a new extent at the current end of the layout."""
        block = block or self.blocks[0]
        name = name.encode("utf-8") if isinstance(name, str) else name
        if stream is None:
            stream = deflate(data, level) if deflated else data
        if extent is None:
            extent = self.extent(stream)
        if flags is None:
            flags = 1 if deflated else 0
        if usize is None:
            usize = len(data)
        if size is None:
            size = rule_size(28, name)

        def encode():
            off = extent.offset if offset is None else offset
            ln = len(extent.data) if length is None else length
            head = struct.pack("<hhiBBhiqi", size, pad, parent, state, flags, level, usize, off, ln)
            return struct.pack("<i", 2) + _with_name(head, name, size, pad_byte, terminate)
        block.entries.append(encode)
        return extent

    def free(self, length, name="", block=None, size=48, parent=0, fill=b"\xee"):
        """A free record over a new extent of `length` bytes."""
        return self.file(name, parent, block=block, stream=(fill * length)[:length], flags=0,
                         level=0, usize=0, state=1, size=size)

    def dead(self, size=48, block=None, fill=0x5a):
        block = block or self.blocks[0]

        def encode():
            rec = struct.pack("<hh", size, 0) + bytes([fill]) * 4 + b"\x02" + bytes([fill]) * (size - 9)
            return struct.pack("<i", 2) + rec
        block.entries.append(encode)

    def raw(self, data, block=None):
        """Bytes entered into a body as they are (a tag and whatever follows)."""
        block = block or self.blocks[0]
        block.entries.append(lambda: data)

    # ---- output --------------------------------------------------------

    def build(self):
        pos = 0
        for item in self.layout:
            item.offset = pos
            pos += HEADER_SIZE + item.body_size if isinstance(item, BlockSpec) else len(item.data)
        out = bytearray()
        for item in self.layout:
            if isinstance(item, Extent):
                out += item.data
                continue
            i = self.blocks.index(item)
            nxt = item.next
            if nxt is None:
                nxt = self.blocks[i + 1].offset if i + 1 < len(self.blocks) else 0
            body = b"".join(e() for e in item.entries)
            if item.end_tag:
                body += struct.pack("<i", 0) + item.tail
            if len(body) < item.body_size:
                body += bytes(item.body_size - len(body))
            out += struct.pack("<iiq", item.kind, item.body_size, nxt) + body[:max(item.body_size, 0)]
        return bytes(out) + self.trailer


def new_archive():
    """The host file of a newly created, empty archive."""
    b = Builder()
    b.block()
    b.root()
    return b.build()
