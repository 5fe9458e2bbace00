"""Wire format of the logging connection, written from its description alone.

Standard library only. Used by the tests as an independent reference for the C++
messaging code and by test servers that need to speak the protocol:

- message header: pack_header / unpack_header;
- run-length coding of message bodies: rle_compress / rle_expand;
- cutting whole messages out of a byte stream: FrameSplitter / split_frames;
- the descriptors of the two protocols and the descriptor messages that describe a
  protocol: build_descriptor_messages, parse_descriptor_message.

Every multi-byte value is little-endian; layouts are packed.
"""

import collections
import itertools
import struct

HEADER_SIZE = 4
MAX_MESSAGE_LENGTH = 4096
LENGTH_MASK = 0x3FFF
COMPRESSED_BIT = 0x4000
END_OF_BATCH_BIT = 0x8000


class ProtocolError(ValueError):
    """Input from the peer that breaks the wire format."""


# --- header -------------------------------------------------------------------------

def pack_header(length, msg_type, compressed=False, end_of_batch=True):
    """Four header bytes: 14-bit total length (header included), flags, signed type."""
    if not 0 <= length <= LENGTH_MASK:
        raise ValueError("length does not fit in 14 bits: %d" % length)
    word = length
    if compressed:
        word |= COMPRESSED_BIT
    if end_of_batch:
        word |= END_OF_BATCH_BIT
    return struct.pack("<Hh", word, msg_type)


def unpack_header(data):
    """(length, type, compressed, end_of_batch) from the first four bytes."""
    if len(data) < HEADER_SIZE:
        raise ProtocolError("header needs 4 bytes, got %d" % len(data))
    word, msg_type = struct.unpack_from("<Hh", data, 0)
    return (word & LENGTH_MASK, msg_type, bool(word & COMPRESSED_BIT),
            bool(word & END_OF_BATCH_BIT))


def make_message(msg_type, body=b"", end_of_batch=True):
    """A whole uncompressed message: header and body."""
    return pack_header(HEADER_SIZE + len(body), msg_type, False, end_of_batch) + bytes(body)


def _with_length(message, length, compressed):
    word = struct.unpack_from("<H", message, 0)[0]
    word = (word & END_OF_BATCH_BIT) | length | (COMPRESSED_BIT if compressed else 0)
    return struct.pack("<H", word) + bytes(message[2:4])


# --- run-length coding --------------------------------------------------------------

def rle_encode_body(body):
    """Run-length code of a body, whatever its length, worked out run by run.

    The body is taken as maximal runs of one byte value. A run opens with that byte as a
    plain literal, because it differs from the byte before it; only a run of zeros at the
    very start has no literal, since a zero counts as preceding the body. Every further
    copy of the run's value is a repeat: the copy itself, then how many copies follow it
    in one go (at most 255). A repeat that is the last byte of the body has no count;
    one that ends its run elsewhere has the count 0.
    """
    out = bytearray()
    runs = [(value, len(list(group))) for value, group in itertools.groupby(body)]
    for number, (value, length) in enumerate(runs):
        last_run = number == len(runs) - 1
        left = length
        if number > 0 or value != 0:
            out.append(value)
            left -= 1
        while left > 0:
            out.append(value)
            left -= 1
            if left == 0 and last_run:
                break
            extra = min(left, 255)
            out.append(extra)
            left -= extra
    return bytes(out)


def rle_decode_body(data, limit=MAX_MESSAGE_LENGTH - HEADER_SIZE):
    """Inverse of rle_encode_body; ProtocolError when the result would exceed limit."""
    out = bytearray()
    previous = 0
    i = 0
    n = len(data)
    while i < n:
        b = data[i]
        i += 1
        if len(out) >= limit:
            raise ProtocolError("expansion exceeds %d body bytes" % limit)
        out.append(b)
        if b == previous and i < n:
            count = data[i]
            i += 1
            if len(out) + count > limit:
                raise ProtocolError("expansion exceeds %d body bytes" % limit)
            out.extend(bytes([b]) * count)
        previous = b
    return bytes(out)


def rle_compress(message):
    """The message to send: compressed when that is strictly shorter, else unchanged."""
    message = bytes(message)
    length = unpack_header(message)[0]
    if length <= HEADER_SIZE:
        return message
    encoded = rle_encode_body(message[HEADER_SIZE:length])
    if HEADER_SIZE + len(encoded) >= length:
        return message
    return _with_length(message, HEADER_SIZE + len(encoded), True) + encoded


def rle_expand(message):
    """The message as its body was before compression.

    ProtocolError past 4096 bytes, and for a length field below the header or beyond the
    bytes given."""
    message = bytes(message)
    length, _, compressed, _ = unpack_header(message)
    if not compressed:
        return message
    if length < HEADER_SIZE or length > len(message):
        raise ProtocolError("compressed message with length field %d in %d bytes"
                            % (length, len(message)))
    body = rle_decode_body(message[HEADER_SIZE:length])
    return _with_length(message, HEADER_SIZE + len(body), False) + body


# --- framing ------------------------------------------------------------------------

class FrameSplitter:
    """Cuts whole messages out of a byte stream fed in arbitrary pieces."""

    def __init__(self):
        self.buffer = bytearray()

    def feed(self, data):
        """Appends data; returns the list of whole messages now complete.

        ProtocolError for a length field below 4 or above 4096 (the connection must
        then be closed; the splitter keeps the bad bytes).
        """
        self.buffer.extend(data)
        messages = []
        while len(self.buffer) >= HEADER_SIZE:
            length = unpack_header(self.buffer)[0]
            if length < HEADER_SIZE or length > MAX_MESSAGE_LENGTH:
                raise ProtocolError("bad frame length %d" % length)
            if len(self.buffer) < length:
                break
            messages.append(bytes(self.buffer[:length]))
            del self.buffer[:length]
        return messages


def split_frames(data):
    """(whole messages, remaining bytes) of one byte string."""
    splitter = FrameSplitter()
    messages = splitter.feed(data)
    return messages, bytes(splitter.buffer)


# --- descriptor model ---------------------------------------------------------------

BOOL, CHAR, WIDE_CHAR, S8, U8, S16, U16, S32, U32, S64, U64 = range(11)
STRUCT = 4096

ELEMENT_SIZES = {BOOL: 1, CHAR: 1, WIDE_CHAR: 2, S8: 1, U8: 1, S16: 2, U16: 2,
                 S32: 4, U32: 4, S64: 8, U64: 8}


class Field:
    def __init__(self, kind, field_id, offset, count=1, element=None, count_field=-1):
        self.kind = kind
        self.field_id = field_id
        self.offset = offset
        self.count = count
        self.element = element
        self.count_field = count_field


class Struct:
    def __init__(self, words, name, size, fields):
        self.struct_id = tuple(words)
        self.name = name
        self.size = size
        self.fields = fields


class Protocol:
    def __init__(self, protocol_id, name, version_words, max_type, types):
        self.protocol_id = protocol_id
        self.name = name
        self.version_id = tuple(version_words)
        self.max_type = max_type
        self.types = dict(types)


def pack_id(words):
    """16 bytes of a 128-bit id given as four 32-bit words, word 0 first."""
    return struct.pack("<4I", *words)


# element structs
STRING16 = Struct((0x8b721bb9, 0xf018526a, 0xf73d7058, 0x6990f0ca), "string16", 17,
                  [Field(CHAR, "983cc1f95963", 0, 17)])
STRING64 = Struct((0xb2050d64, 0xd77c0412, 0x69698e6d, 0xb81e8f2c), "string64", 65,
                  [Field(CHAR, "983cc1f95963", 0, 65)])
PROTOCOL_VERSION_ID = Struct((0x1f16ec61, 0xef605fa1, 0x8f8cb84f, 0x6292b178),
                             "ProtocolVersionID", 16, [Field(U32, "7cf30464b288", 0, 4)])
STRUCT_DESCRIPTOR_ID = Struct((0xb762f1dd, 0x3d30a051, 0x1d0b6ffb, 0x845b27af),
                              "StructDescriptorID", 16, [Field(U32, "7cf30464b288", 0, 4)])
U128 = Struct((0x9014f341, 0x804a094e, 0xef39d7a5, 0x7635795a), "u128", 16,
              [Field(U32, "4269e825060e", 0, 4)])
CLIENT_ACTION_MESSAGE = Struct((0xcd5c8a13, 0xaa852e33, 0x72e50905, 0x04676505),
                               "ClientActionMessage", 101,
                               [Field(CHAR, "983cc1f95963", 0, 101)])
CLIENT_ACTION_MESSAGE_DETAIL = Struct((0x39d77674, 0xf41cc11e, 0x0871220a, 0xc6f9bb36),
                                      "ClientActionMessageDetail", 256,
                                      [Field(CHAR, "983cc1f95963", 0, 256)])
PACKED_TIME = Struct((0x8bc5e355, 0xcb1902d6, 0x014a1fa1, 0x5f6a7fdb), "PackedTime", 8,
                     [Field(U64, "1d389afd4276", 0, 1)])

# type-descriptor protocol
FIELD_DESCRIPTOR_MESSAGE = Struct(
    (0x20c59a30, 0x2dc0b853, 0x720537cb, 0x92e7b226), "FieldDescriptorMessage", 41,
    [Field(S32, "61b4a7e19449", 4), Field(STRUCT, "2c9b5be5a9c2", 8, 1, STRING16),
     Field(U32, "358428ec9461", 25), Field(U32, "8572c2ede537", 29),
     Field(S32, "0e46f3aad640", 33), Field(U32, "bb30a09be794", 37)])
STRUCT_DESCRIPTOR_MESSAGE = Struct(
    (0xcb9f926c, 0x024c6cc4, 0x9fb72bc1, 0x3064b3a9), "StructDescriptorMessage", 97,
    [Field(S32, "5d9fac63a360", 4), Field(STRUCT, "02aa45bbddd9", 8, 1, STRUCT_DESCRIPTOR_ID),
     Field(STRUCT, "2c9b5be5a9c2", 24, 1, STRING64), Field(U32, "493dc7cff434", 89),
     Field(U32, "6eb07cece826", 93)])
PROTOCOL_DESCRIPTOR_MESSAGE = Struct(
    (0xdca18ee9, 0xa4c0eb8a, 0xe4319b6d, 0x76d38a3e), "ProtocolDescriptorMessage", 32,
    [Field(STRUCT, "b20e54d9cafd", 4, 1, PROTOCOL_VERSION_ID), Field(U32, "323fb642e392", 20),
     Field(U32, "b0207ccc6c42", 24), Field(U32, "e55cdae6f5a2", 28)])

TYPE_DESCRIPTOR_PROTOCOL = Protocol(
    0xe9e5f4fd, "TypeDescriptorMessage", (0x782b3c7a, 0x9d3e9226, 0xfe50fc21, 0xe1ab7727), 5,
    {3: FIELD_DESCRIPTOR_MESSAGE, 4: STRUCT_DESCRIPTOR_MESSAGE, 5: PROTOCOL_DESCRIPTOR_MESSAGE})

# logging-server protocol
CLIENT_ACTION_LOG = Struct(
    (0xcc9f4a20, 0x1b6d897a, 0xf6242ce5, 0x186358e5), "ClientActionLog", 400,
    [Field(U32, "a8e74c981c63", 4), Field(STRUCT, "e85a3c5bbdd9", 8, 1, U128),
     Field(STRUCT, "dcb8afc539c0", 24, 1, CLIENT_ACTION_MESSAGE),
     Field(STRUCT, "53a221bc522b", 125, 1, CLIENT_ACTION_MESSAGE_DETAIL),
     Field(STRUCT, "81965d74ca4e", 384, 1, PACKED_TIME),
     Field(STRUCT, "1f3d0c5728b4", 392, 1, PACKED_TIME)])
LOGGING_DUMMY = Struct((0xfd21b338, 0x70a24da1, 0xfb83fc66, 0x20f4ca7c), "loggingdummy", 4, [])
CRASH_DUMP_DATA = Struct(
    (0xa07b75a3, 0x80ea289d, 0xe1b30156, 0x2ca93054), "ClientAction_CrashDumpData", 4016,
    [Field(U32, "a8e74c981c63", 4), Field(U32, "4370dd21d80e", 8), Field(U32, "7276b20feff2", 12),
     Field(CHAR, "d64294e37598", 16, 4000)])
CRASH_DUMP_REQUEST = Struct(
    (0x8576f5b0, 0xa09e65f8, 0x6a83e53f, 0xba3446b3), "ClientAction_CrashDumpRequest", 20,
    [Field(U32, "a8e74c981c63", 4), Field(U32, "7276b20feff2", 8),
     Field(STRUCT, "dbc7c865063e", 12, 1, PACKED_TIME)])
CRASH_DUMP_RESPONSE = Struct(
    (0x9481a5da, 0x247f47d2, 0x77edb12f, 0x5bf6122b), "ClientAction_CrashDumpResponse", 6,
    [Field(BOOL, "9ddd78f53c78", 4)])

LOGGING_PROTOCOL = Protocol(
    0x3f80898d, "LoggingServerMessage", (0xeefaf2dd, 0x985d9020, 0xad99f767, 0xe8160ff8), 12,
    {5: CLIENT_ACTION_LOG, 6: LOGGING_DUMMY, 10: CRASH_DUMP_DATA, 11: CRASH_DUMP_REQUEST,
     12: CRASH_DUMP_RESPONSE})

PROTOCOLS = {"logging": LOGGING_PROTOCOL, "typedescriptor": TYPE_DESCRIPTOR_PROTOCOL}

FIELD_DESCRIPTOR_TYPE = 3
STRUCT_DESCRIPTOR_TYPE = 4
PROTOCOL_DESCRIPTOR_TYPE = 5
FIELD_DESCRIPTOR_LENGTH = 41
STRUCT_DESCRIPTOR_LENGTH = 97
PROTOCOL_DESCRIPTOR_LENGTH = 32


# --- descriptor messages ------------------------------------------------------------

def _fixed_text(text, capacity):
    """Zero-terminated text in capacity bytes: at most capacity - 1 characters."""
    raw = text.encode("latin-1")[:capacity - 1]
    return raw + b"\0" * (capacity - len(raw))


def protocol_descriptor_message(version_words, type_count, struct_count, message_count):
    body = pack_id(version_words) + struct.pack("<3I", type_count, struct_count, message_count)
    return make_message(PROTOCOL_DESCRIPTOR_TYPE, body)


def struct_descriptor_message(msg_type, struct_words, name, size, field_count):
    body = (struct.pack("<i", msg_type) + pack_id(struct_words) + _fixed_text(name, 65)
            + struct.pack("<2I", size & 0xFFFFFFFF, field_count))
    return make_message(STRUCT_DESCRIPTOR_TYPE, body)


def field_descriptor_message(kind, field_id, offset, count, count_field, element_index):
    body = (struct.pack("<i", kind) + _fixed_text(field_id, 17)
            + struct.pack("<IIiI", offset & 0xFFFFFFFF, count & 0xFFFFFFFF, count_field,
                          element_index))
    return make_message(FIELD_DESCRIPTOR_TYPE, body)


def _described_structs(protocol):
    """[(message type or -1, struct)] in description order and {struct id: index}.

    Message-type structs are numbered 0 upward in ascending type order and are not
    looked up as elements; element structs get the following numbers breadth-first,
    each the first time a field refers to it.
    """
    order = [(t, protocol.types[t]) for t in sorted(protocol.types)]
    element_index = {}
    waiting = collections.deque(s for _, s in order)
    while waiting:
        for f in waiting.popleft().fields:
            if f.element is not None and f.element.struct_id not in element_index:
                element_index[f.element.struct_id] = len(order)
                order.append((-1, f.element))
                waiting.append(f.element)
    return order, element_index


def build_descriptor_messages(protocol):
    """The descriptor messages that describe a protocol, in sending order: the protocol
    message, then every described struct followed by its fields."""
    order, element_index = _described_structs(protocol)
    total = 1 + sum(1 + len(s.fields) for _, s in order)
    out = [protocol_descriptor_message(protocol.version_id, len(protocol.types), len(order),
                                       total)]
    for msg_type, s in order:
        out.append(struct_descriptor_message(msg_type, s.struct_id, s.name, s.size,
                                             len(s.fields)))
        for f in s.fields:
            index = element_index[f.element.struct_id] if f.element is not None else 0
            out.append(field_descriptor_message(f.kind, f.field_id, f.offset, f.count,
                                                f.count_field, index))
    return out


def _text_field(data, offset, capacity):
    raw = bytes(data[offset:offset + capacity])
    end = raw.find(b"\0")
    return (raw if end < 0 else raw[:end]).decode("latin-1")


def parse_descriptor_message(message):
    """A dict of the fields of one descriptor message.

    ProtocolError for a message whose length field and size differ from its type's
    layout (truncated or padded), and for a type that is not a descriptor type.
    """
    message = bytes(message)
    length, msg_type, compressed, _ = unpack_header(message)
    expected = {PROTOCOL_DESCRIPTOR_TYPE: PROTOCOL_DESCRIPTOR_LENGTH,
                STRUCT_DESCRIPTOR_TYPE: STRUCT_DESCRIPTOR_LENGTH,
                FIELD_DESCRIPTOR_TYPE: FIELD_DESCRIPTOR_LENGTH}.get(msg_type)
    if expected is None:
        raise ProtocolError("not a descriptor message type: %d" % msg_type)
    if compressed:
        raise ProtocolError("descriptor messages are never compressed")
    if length != expected or len(message) != expected:
        raise ProtocolError("descriptor message of type %d has %d bytes, wants %d"
                            % (msg_type, len(message), expected))
    if msg_type == PROTOCOL_DESCRIPTOR_TYPE:
        words = struct.unpack_from("<4I", message, 4)
        types, structs, messages = struct.unpack_from("<3I", message, 20)
        return {"type": msg_type, "version_id": words, "type_count": types,
                "struct_count": structs, "message_count": messages}
    if msg_type == STRUCT_DESCRIPTOR_TYPE:
        (struct_type,) = struct.unpack_from("<i", message, 4)
        words = struct.unpack_from("<4I", message, 8)
        size, fields = struct.unpack_from("<2I", message, 89)
        return {"type": msg_type, "message_type": struct_type, "struct_id": words,
                "name": _text_field(message, 24, 65), "size": size, "field_count": fields}
    (kind,) = struct.unpack_from("<i", message, 4)
    offset, count, count_field, element = struct.unpack_from("<IIiI", message, 25)
    return {"type": msg_type, "kind": kind, "field_id": _text_field(message, 8, 17),
            "offset": offset, "count": count, "count_field": count_field,
            "element_index": element}
