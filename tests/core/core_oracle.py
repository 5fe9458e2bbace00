"""Checks the core helpers against independent models written from their format descriptions.

Runs the probe program under Wine with many generated inputs (result-code hashes, percent
escaping, tokenising, splitting, GUID parsing, UTF-8 and C-locale conversions) and compares
its answers; then has it write log files and checks every line's prefix, line ends, level
filter and message cutting.
"""
import os
import random
import re
import subprocess
import sys
import tempfile
import time
import uuid

PROBE = sys.argv[1]
WINE_RUN = os.environ["ZOR_WINE_RUN"]
RNG = random.Random(20261218)
FAILURES = []


def run_once(args, cwd):
    out = subprocess.run([WINE_RUN, PROBE] + args, cwd=cwd, capture_output=True, timeout=300)
    if out.returncode != 0:
        raise RuntimeError("probe %s failed with %d: %r" % (args[0], out.returncode, out.stderr[-400:]))
    return out.stdout.decode("ascii").replace("\r", "").split("\n")[:-1]


def run(args, cwd=None, limit=16000):
    """Runs the probe on batches of arguments that keep each command line short."""
    if args[0] == "log":
        return run_once(args, cwd)
    lines, batch, size = [], [], 0
    for arg in args[1:]:
        if batch and size + len(arg) > limit:
            lines += run_once([args[0]] + batch, cwd)
            batch, size = [], 0
        batch.append(arg)
        size += len(arg) + 1
    return lines + run_once([args[0]] + batch, cwd)


def check(what, inputs, got, want):
    if len(got) != len(want):
        FAILURES.append("%s: %d answers for %d inputs" % (what, len(got), len(want)))
        return
    for i, g, w in zip(inputs, got, want):
        if g != w:
            FAILURES.append("%s: input %r gave %r, expected %r" % (what, i, g, w))


# Result codes: the byte hash with multiplier 0x7FF986A3 in wrapping 32-bit arithmetic.
def model_code(data, failure):
    if data == b"Success":
        return 0
    if data == b"Failure":
        return -1
    h = 0
    for b in data:
        h = (h * 0x7FF986A3 + b) & 0xFFFFFFFF
    if h & 0x80000000:
        h = (-h) & 0xFFFFFFFF
    if failure:
        h = (-h) & 0xFFFFFFFF
    return h - (1 << 32) if h & 0x80000000 else h


def test_hash():
    texts = [b"abc", b"a", b"Success", b"Failure", b"CreateShortcut", b"Underlying transport stream error",
             b"flonwbae", bytes(range(1, 256))]
    texts += [bytes(RNG.randrange(1, 256) for _ in range(RNG.randrange(1, 60))) for _ in range(300)]
    args, want = [], []
    for t in texts:
        for failure in (False, True):
            args.append(("f" if failure else "s") + t.hex())
            want.append(str(model_code(t, failure)))
    check("hash", args, run(["hash"] + args), want)


# Percent escaping: a lone '%' doubles, "%%" stays, a '%' and the next character go together.
def model_escape(text):
    out, i = "", 0
    while i < len(text):
        if text[i] != "%":
            out += text[i]
            i += 1
            continue
        out += "%%"
        if i + 1 < len(text) and text[i + 1] != "%":
            out += text[i + 1]
        i += 2
    return out


def test_escape():
    texts = ["".join(RNG.choice("%%%ad ") for _ in range(RNG.randrange(1, 12))) for _ in range(300)]
    args = ["x" + t.encode().hex() for t in texts]
    check("escape", texts, run(["escape"] + args), [model_escape(t).encode().hex() for t in texts])


def list_text(items):
    return " ".join([str(len(items))] + [":" + i.encode("latin-1").hex() for i in items])


SEPARATORS = " \n\r\t\v"
SPACES = " \n\r\t\v\f"


# Tokenising: skip white space; a token starting with a quote (when allowed) runs to the next
# quote of the same kind (an unclosed one gives "" and ends the list); otherwise a word runs
# to the next of the five separators.
def model_tokenize(text, quotes):
    tokens = []
    while text:
        text = text.lstrip(SPACES)
        if not text:
            break
        if quotes and text[0] in "'\"":
            close = text.find(text[0], 1)
            if close < 0:
                tokens.append("")
                break
            tokens.append(text[1:close])
            text = text[close + 1:]
        else:
            end = min([p for p in (text.find(c) for c in SEPARATORS) if p >= 0], default=len(text))
            tokens.append(text[:end])
            text = text[end:]
    return tokens


def test_tokenize():
    texts = ["".join(RNG.choice("ab  '\"\t\n\f") for _ in range(RNG.randrange(1, 16))) for _ in range(400)]
    args, want = [], []
    for t in texts:
        for quotes in (True, False):
            args.append(("q" if quotes else "p") + t.encode().hex())
            want.append(list_text(model_tokenize(t, quotes)))
    check("tokenize", args, run(["tokenize"] + args), want)


def test_split():
    cases = [("", " "), ("abc", " "), ("a  b ", " "), ("x<>y<><>", "<>")]
    cases += [("".join(RNG.choice("ab,;") for _ in range(RNG.randrange(1, 12))), RNG.choice([",", ";", ",;", "aa"]))
              for _ in range(300)]
    args = [d.encode().hex() + "/" + t.encode().hex() for t, d in cases]
    want = [list_text(t.split(d) if t else []) for t, d in cases]
    check("split", cases, run(["split"] + args), want)


def guid_text(g):
    return "%08x %04x %04x %s" % (g.fields[0], g.fields[1], g.fields[2], g.bytes[8:].hex())


# GUID text: hex digits in pairs (anything outside the digit set counts 0, '-', '{', '}'
# skipped, a last unpaired digit dropped); exactly 16 bytes fill the GUID, else all zero.
def model_guid(text):
    digits = [("0123456789ABCDEF".find(c) if c in "0123456789ABCDEF" else 0)
              for c in text.upper() if c not in "-{}"]
    data = bytes(digits[i] * 16 + digits[i + 1] for i in range(0, len(digits) - 1, 2))
    return guid_text(uuid.UUID(bytes=data)) if len(data) == 16 else "00000000 0000 0000 0000000000000000"


def test_guid():
    texts = []
    for _ in range(100):
        g = uuid.UUID(bytes=bytes(RNG.randrange(256) for _ in range(16)))
        texts += ["{%s}" % str(g).upper(), g.hex, str(g)]
    texts += ["".join(RNG.choice("0123456789abcdefXYZ-{} ") for _ in range(RNG.randrange(28, 36))) for _ in range(200)]
    args = [t.encode("utf-16-le").hex() for t in texts]
    want = [model_guid(t) for t in texts]
    for i in range(0, 300, 3):
        want[i] = want[i + 1] = want[i + 2] = guid_text(uuid.UUID(texts[i + 1]))
    check("guid", texts, run(["guid"] + args), want)


def random_text():
    ranges = [(0x20, 0x7E), (0xA0, 0xFF), (0x100, 0x7FF), (0x800, 0xD7FF), (0xE000, 0xFFFD), (0x10000, 0x10FFFF)]
    out = ""
    for _ in range(RNG.randrange(1, 12)):
        lo, hi = RNG.choice(ranges)
        out += chr(RNG.randrange(lo, hi + 1))
    return out


# UTF-8 and UTF-16 as Python encodes them; the "C" locale maps code units up to 255 to the
# byte of the same value and puts '?' for every other code unit (each half of a pair).
def model_narrow(text):
    units = text.encode("utf-16-le")
    out = b""
    for i in range(0, len(units), 2):
        u = units[i] | units[i + 1] << 8
        out += bytes([u]) if u < 256 else b"?"
    return out


def test_conversions():
    texts = [random_text() for _ in range(300)]
    check("utf8", texts, run(["utf8"] + [t.encode("utf-8").hex() for t in texts]),
          [t.encode("utf-16-le").hex() for t in texts])
    check("wide", texts, run(["wide"] + [t.encode("utf-16-le").hex() for t in texts]),
          ["%s %s" % (t.encode("utf-8").hex(), model_narrow(t).hex()) for t in texts])


PREFIX = re.compile(rb"\[(.{6,})\] \[0x([0-9a-f]{8})\] ([A-Z][a-z]{2} [0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}) (.*?) - ")


def parse_log(data):
    """Splits a log file into (level text, thread, time, category, message) by its prefixes."""
    entries = []
    starts = [m for m in PREFIX.finditer(data)]
    for i, m in enumerate(starts):
        end = starts[i + 1].start() if i + 1 < len(starts) else len(data)
        entries.append((m.group(1), m.group(2), m.group(3), m.group(4), data[m.end():end]))
    if starts and starts[0].start() != 0:
        FAILURES.append("log: bytes before the first prefix: %r" % data[:starts[0].start()])
    return entries


def test_log():
    entries, expected = [], []
    minimum = 100
    words = ["plain", "100%", "%%d", "a\nb", "x\r\ny", "tab\tend", "\xe9t\xe9"]
    for _ in range(60):
        level = RNG.choice([0, 99, 100, 101, 200, 999, 1000, 4294967295])
        category = RNG.choice(["bootstrap", "AssetInternet", "Download", "c%s"])
        text = " ".join(RNG.choice(words) for _ in range(RNG.randrange(1, 5)))
        formatted = RNG.random() < 0.5
        if RNG.random() < 0.1:
            text = "L" * RNG.choice([4094, 4095, 4096, 5000]) + text
        raw = text.encode("latin-1")
        # A formatted entry passes the text as its format with every '%' doubled.
        written = raw.replace(b"%", b"%%") if formatted else raw
        entries.append("%s%d:%s:%s" % ("F" if formatted else "", level, category.encode().hex(), written.hex()))
        if level >= minimum:
            expected.append((level, category.encode(), raw[:4095] if formatted else raw))
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "zor_log.log"), "wb") as f:
            f.write(b"kept line\r\n")
        before = time.time()
        with open(os.path.join(folder, "entries.txt"), "w") as f:
            f.write("\n".join(entries) + "\n")
        thread = run(["log", "zor_log.log", "append", str(minimum), "entries.txt"], cwd=folder)[0]
        after = time.time()
        data = open(os.path.join(folder, "zor_log.log"), "rb").read()
    if not data.startswith(b"kept line\r\n"):
        FAILURES.append("log: append mode lost the earlier line")
    data = data[len(b"kept line\r\n"):]
    if re.search(rb"(?<!\r)\n", data):
        FAILURES.append("log: a line feed without a carriage return")
    got = parse_log(data)
    if len(got) != len(expected):
        FAILURES.append("log: %d lines for %d expected" % (len(got), len(expected)))
        return
    stamps = {time.strftime("%b %d %H:%M:%S", time.localtime(t)).encode() for t in range(int(before) - 1, int(after) + 2)}
    for (level_text, tid, stamp, category, message), (level, want_category, want_message) in zip(got, expected):
        signed = level - (1 << 32) if level >= 1 << 31 else level
        if level_text != b"%6d" % signed:
            FAILURES.append("log: level field %r for %d" % (level_text, level))
        if tid.decode() != thread:
            FAILURES.append("log: thread %r, probe says %r" % (tid, thread))
        if stamp not in stamps:
            FAILURES.append("log: time %r outside the run" % stamp)
        if category != want_category:
            FAILURES.append("log: category %r for %r" % (category, want_category))
        if message != want_message.replace(b"\n", b"\r\n") + b"\r\n":
            FAILURES.append("log: message %r for %r" % (message[:80], want_message[:80]))

    # Without append the file is emptied first.
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "fresh.log"), "wb") as f:
            f.write(b"old\r\n")
        with open(os.path.join(folder, "entries.txt"), "w") as f:
            f.write("0:%s:%s\n" % (b"t".hex(), b"new".hex()))
        run(["log", "fresh.log", "truncate", "0", "entries.txt"], cwd=folder)
        data = open(os.path.join(folder, "fresh.log"), "rb").read()
        got = parse_log(data)
        if len(got) != 1 or got[0][4] != b"new\r\n" or got[0][0] != b"     0":
            FAILURES.append("log: truncating open gave %r" % data)


for test in (test_hash, test_escape, test_tokenize, test_split, test_guid, test_conversions, test_log):
    test()
shown = {}
for failure in FAILURES:
    kind = failure.split(":")[0]
    shown[kind] = shown.get(kind, 0) + 1
    if shown[kind] <= 5:
        print(failure)
for kind, count in sorted(shown.items()):
    print("%s: %d failures" % (kind, count))
print("%d failures" % len(FAILURES))
sys.exit(1 if FAILURES else 0)
