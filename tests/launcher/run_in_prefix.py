"""Runs one Windows test program under Wine in a private copy of the Wine prefix whose launcher
registry key starts empty, so that what the program reads from the registry never depends on
values left in the shared prefix; passes the program's output and exit code on.

    python3 run_in_prefix.py <program.exe> [arguments...]
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import zor_rig  # noqa: E402

PROGRAM_TIMEOUT = 600


def main():
    if len(sys.argv) < 2:
        sys.stderr.write(__doc__)
        return 2
    with zor_rig.WinePrefix() as prefix:
        result = prefix.run(sys.argv[1:], check=False, timeout=PROGRAM_TIMEOUT)
    sys.stdout.buffer.write(result.stdout)
    sys.stderr.buffer.write(result.stderr)
    return result.returncode


if __name__ == "__main__":
    sys.exit(main())
