"""Test streams in the ".lzma" container: good ones from the host encoder (known size with or
without an end marker, unknown size) and from Python (unknown size with marker), damaged ones
built from them, and trees of files to serve. Standard library plus the built encoder."""

import lzma
import os
import random
import struct
import subprocess
import tempfile

HEADER = 13
UNKNOWN_SIZE = b"\xff" * 8


def encoder_path():
    """The host encoder: $ZOR_LZMA_ENCODE, else tools/lzma_fixture/lzma_encode in $ZOR_BUILD."""
    path = os.environ.get("ZOR_LZMA_ENCODE") or os.path.join(os.environ.get("ZOR_BUILD", "build"),
                                                            "tools", "lzma_fixture", "lzma_encode")
    if not os.path.isfile(path):
        raise FileNotFoundError(path)
    return path


def encode(data, marker=False, unknown_size=False, dictionary=1 << 20, level=5):
    """A stream of data from the host encoder; known size without marker by default."""
    with tempfile.TemporaryDirectory(prefix="lzma_fix_") as folder:
        source = os.path.join(folder, "in")
        target = os.path.join(folder, "out")
        with open(source, "wb") as f:
            f.write(data)
        args = [encoder_path(), "--dict", str(dictionary), "--level", str(level)]
        if marker:
            args.append("--marker")
        if unknown_size:
            args.append("--unknown-size")
        subprocess.run(args + [source, target], check=True)
        with open(target, "rb") as f:
            return f.read()


def encode_file(source, target, **options):
    """Encodes a file to a file without holding either in memory (for large benchmarks)."""
    args = [encoder_path(), "--dict", str(options.get("dictionary", 1 << 20)),
            "--level", str(options.get("level", 5))]
    if options.get("marker"):
        args.append("--marker")
    if options.get("unknown_size"):
        args.append("--unknown-size")
    subprocess.run(args + [source, target], check=True)


def python_stream(data):
    """Python's own ".lzma" writer: unknown size, end marker, 8 MiB dictionary."""
    return lzma.compress(data, format=lzma.FORMAT_ALONE)


def unpacked_size(stream):
    """The header's size, or None when it is not given."""
    field = stream[5:HEADER]
    return None if field == UNKNOWN_SIZE else struct.unpack("<Q", field)[0]


def cut(stream, k):
    """The first k bytes."""
    return stream[:k]


def with_size(stream, size):
    """The header's size field replaced (None: not given)."""
    field = UNKNOWN_SIZE if size is None else struct.pack("<Q", size)
    return stream[:5] + field + stream[HEADER:]


def appended(stream, extra=b"\0\0\0\0"):
    return stream + extra


def with_dictionary(stream, size):
    return stream[:1] + struct.pack("<I", size) + stream[5:]


def with_properties(stream, byte):
    """The lc/lp/pb byte replaced; 225 and above is refused by every decoder."""
    return bytes([byte]) + stream[1:]


def flipped(stream, offset):
    """One bit flipped at offset (counted from the start of the LZMA data)."""
    data = bytearray(stream)
    data[HEADER + offset] ^= 0x10
    return bytes(data)


def reference_decode(stream):
    """Python's decode, or None when it refuses the stream."""
    try:
        decoder = lzma.LZMADecompressor(format=lzma.FORMAT_ALONE)
        out = decoder.decompress(stream)
        size = unpacked_size(stream)
        if size is None and not decoder.eof:
            return None
        if size is not None and len(out) != size:
            return None
        return out
    except lzma.LZMAError:
        return None


def xz_decode(stream):
    """The decode of `xz --format=lzma -d`, or None when it fails."""
    result = subprocess.run(["xz", "--format=lzma", "-dc"], input=stream, capture_output=True)
    return result.stdout if result.returncode == 0 else None


def sample(size, seed=1):
    """Compressible bytes: words and runs mixed with noise, the same for the same seed."""
    rng = random.Random(seed)
    words = [bytes(rng.choice(b"abcdefghijklmnop") for _ in range(rng.randint(2, 9))) for _ in range(64)]
    out = bytearray()
    while len(out) < size:
        pick = rng.random()
        if pick < 0.7:
            out += rng.choice(words) + b" "
        elif pick < 0.85:
            out += bytes([rng.randrange(256)]) * rng.randint(1, 40)
        else:
            out += bytes(rng.randrange(256) for _ in range(rng.randint(1, 30)))
    return bytes(out[:size])


def tree(sizes, seed=1):
    """{name: bytes} for a small tree of files of the given sizes."""
    names = ["textures/t%d.dds" % i if i % 2 else "sounds/s %d+x.wav" % i for i in range(len(sizes))]
    return {name: sample(size, seed + i) for i, (name, size) in enumerate(zip(names, sizes))}
