"""Runs one Windows test program under Wine in a private copy of the Wine prefix whose launcher
registry key starts empty, so that what the program reads from the registry never depends on
values left in the shared prefix; passes the program's output and exit code on. With
--display the prefix gets a private X display, for programs that need the screen.

    python3 run_in_prefix.py [--display] <program.exe> [arguments...]
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import zor_rig  # noqa: E402

PROGRAM_TIMEOUT = 600


def main():
    arguments = sys.argv[1:]
    with_display = arguments[:1] == ["--display"]
    if with_display:
        arguments = arguments[1:]
    if not arguments:
        sys.stderr.write(__doc__)
        return 2
    display = zor_rig.Display() if with_display else None
    try:
        with zor_rig.WinePrefix(display) as prefix:
            result = prefix.run(arguments, check=False, timeout=PROGRAM_TIMEOUT)
    finally:
        if display is not None:
            display.close()
    sys.stdout.buffer.write(result.stdout)
    sys.stderr.buffer.write(result.stderr)
    return result.returncode


if __name__ == "__main__":
    sys.exit(main())
