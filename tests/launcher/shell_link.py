"""Reads a shell link's target from its item list, standard library only: the volume item's
path followed by the long (UTF-16) names that the file-entry items carry after their short
ones, in an extension block that the item's last 16-bit word points at. The link information
block holds the target in the system code page only, so it cannot show names beyond it."""

import struct

HAS_ITEM_LIST = 0x01
VOLUME = 0x20
FILE_ENTRY = 0x30


def long_name(item):
    """The UTF-16 name that ends just before the item's last word, or the short name."""
    extension = struct.unpack_from("<H", item, len(item) - 2)[0]
    end = len(item) - 4
    start = end
    while start - 2 >= extension + 4 and item[start - 2:start] != b"\0\0":
        start -= 2
    if 4 <= extension < len(item) and start < end and item[end:end + 2] == b"\0\0":
        return item[start:end].decode("utf-16-le")
    return item[14:].split(b"\0", 1)[0].decode("latin-1")


def link_target(path):
    with open(path, "rb") as link:
        data = link.read()
    if struct.unpack_from("<I", data, 0)[0] != 0x4C or not struct.unpack_from("<I", data, 20)[0] & HAS_ITEM_LIST:
        raise ValueError("%s: no shell link with an item list" % path)
    size = struct.unpack_from("<H", data, 0x4C)[0]
    offset, end = 0x4E, 0x4E + size
    parts = []
    while offset + 2 <= end:
        length = struct.unpack_from("<H", data, offset)[0]
        if length == 0:
            break
        item = data[offset:offset + length]
        kind = item[2] & 0x70
        if kind == VOLUME:
            parts.append(item[3:].split(b"\0", 1)[0].decode("ascii").rstrip("\\"))
        elif kind == FILE_ENTRY:
            parts.append(long_name(item))
        offset += length
    return "\\".join(parts)
