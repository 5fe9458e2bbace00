"""Runs the archive tool under Wine for the archive tests and checks its results with the oracle.

Each test works in its own temporary directory and passes paths relative to it. Each test
process runs Wine in its own copy of the prefix with a server of its own, kept up until the
process exits, so other tests' Wine servers can neither slow nor end its runs.
"""

import atexit
import os
import random
import shutil
import subprocess
import sys
import tempfile
import threading
from concurrent.futures import ThreadPoolExecutor

SOURCE = os.environ.get("ZOR_SOURCE", os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..")))
sys.path.insert(0, os.path.join(SOURCE, "tools", "archive_oracle"))
sys.path.insert(0, os.path.join(SOURCE, "tests", "launcher"))

import archive_oracle  # noqa: E402
import zor_rig  # noqa: E402

BUILD = os.environ.get("ZOR_BUILD", "")
WINE_RUN = os.environ.get("ZOR_WINE_RUN", os.path.join(SOURCE, "scripts", "wine-run.sh"))
TOOL = os.path.join(BUILD, "tools", "archive_tool", "archive_tool.exe")
TIMEOUT = 60


class Failure(Exception):
    pass


class Result:
    def __init__(self, code, out, err):
        self.code = code
        self.out = out
        self.err = err

    def lines(self):
        return [l.rstrip("\r") for l in self.out.splitlines()]


def require_tool():
    if not os.path.isfile(TOOL):
        raise Failure("archive tool not built: %s" % TOOL)


def wine_command(*args):
    """The command line that runs a Windows program (args[0]) with args[1:] under Wine."""
    return [WINE_RUN] + list(args)


_prefix_lock = threading.Lock()
_prefix = []


def wine_env():
    """The environment for Wine runs, with the private prefix (made on first use)."""
    with _prefix_lock:
        if not _prefix:
            _prefix.append(zor_rig.KeptPrefix(TOOL, "arc_wine_", timeout=120))
            atexit.register(_prefix[0].close)
        return dict(os.environ, WINEPREFIX=_prefix[0].path)


def run(cwd, args, timeout=TIMEOUT):
    """archive_tool.exe args... in cwd; a timeout is a failure, never a pass."""
    try:
        p = subprocess.run(wine_command(TOOL, *args), cwd=cwd, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, timeout=timeout, env=wine_env())
    except subprocess.TimeoutExpired:
        raise Failure("timed out after %d s: %s" % (timeout, " ".join(args)))
    return Result(p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace"))


def start_holder(cwd, archive, stores, stderr=subprocess.DEVNULL):
    """Starts the tool on a script of `stores` stores of one-byte members m00000...; the process."""
    write_host(cwd, "in/m", b"m")
    with open(os.path.join(cwd, "hold.txt"), "w") as fh:
        fh.write("".join("store m%05d in/m\n" % i for i in range(stores)))
    return subprocess.Popen(wine_command(TOOL, archive, "script", "hold.txt"), cwd=cwd,
                            stdout=subprocess.DEVNULL, stderr=stderr, env=wine_env())


def run_script(cwd, archive, commands, options=(), timeout=TIMEOUT, name="cmds.txt"):
    for sub in ("out", "out2", "out3", "in"):
        os.makedirs(os.path.join(cwd, sub), exist_ok=True)
    with open(os.path.join(cwd, name), "w", newline="\n", encoding="utf-8") as fh:
        fh.write("".join(c + "\n" for c in commands))
    return run(cwd, list(options) + [archive, "script", name], timeout)


def parse_list(lines):
    out = []
    for line in lines:
        if "\t" in line:
            path, size = line.rsplit("\t", 1)
            out.append((path, int(size)))
    return out


def write_host(cwd, name, data):
    path = os.path.join(cwd, name)
    os.makedirs(os.path.dirname(path) or cwd, exist_ok=True)
    with open(path, "wb") as fh:
        fh.write(data)
    return name


def read_host(cwd, name):
    path = os.path.join(cwd, name)
    if not os.path.exists(path):
        return None
    with open(path, "rb") as fh:
        return fh.read()


def readback_commands(paths, prefix="out"):
    """Script lines that print free space and the list, then extract every path to prefix/<i>."""
    cmds = ["free", "list"]
    for i, p in enumerate(paths):
        cmds.append("extract %s %s/%d" % (p, prefix, i))
    return cmds


def parse_readback(result):
    """(free, [(path, size)]) from a readback script's output."""
    lines = result.lines()
    free = None
    for line in lines:
        if line.strip().isdigit():
            free = int(line.strip())
            break
    return free, parse_list(lines)


def oracle(data, free=None, strict=True, allow_unused=False):
    a, problems = archive_oracle.check(data, free, strict, allow_unused)
    return a, problems


def listing_order(paths):
    return sorted(paths, key=lambda p: [n.encode("utf-8") for n in p.split("/")])


def random_bytes(rng, n, compressible):
    if not compressible:
        return rng.randbytes(n)
    words = [b"ace", b"king", b"queen", b"jack", b"ten", b"nine", b"pot", b"river"]
    out = bytearray()
    while len(out) < n:
        out += rng.choice(words) + b" "
    return bytes(out[:n])


class TempDir:
    def __init__(self, tag):
        self.path = tempfile.mkdtemp(prefix="arc_%s_" % tag)

    def __enter__(self):
        return self.path

    def __exit__(self, *exc):
        shutil.rmtree(self.path, ignore_errors=True)


def report(failures, label):
    for f in failures:
        print("FAIL:", f)
    if failures:
        print("%s: %d failure(s)" % (label, len(failures)))
        return 1
    print("%s: all passed" % label)
    return 0


def parallel(fn, items):
    """fn(item) -> list of problems, run on four threads; all problems in item order."""
    with ThreadPoolExecutor(4) as pool:
        return [p for problems in pool.map(fn, items) for p in problems]


def has_compact_full():
    with TempDir("probe") as cwd:
        run(cwd, ["p.arc", "create"])
        return run(cwd, ["p.arc", "compact-full"]).code in (0, 1)


def entry(main):
    """Runs a test's main with the tool required; a Failure ends it with exit code 1."""
    try:
        require_tool()
        sys.exit(main())
    except Failure as e:
        print("FAIL:", e)
        sys.exit(1)
