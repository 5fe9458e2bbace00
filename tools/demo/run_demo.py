"""Runs a whole first install once: serves a build made from the build tree (throttled, so the
splash shows its progress) and a TLS logging server, both on loopback addresses, starts zor.exe
under Wine on a private display from a folder holding only zor.exe and zor.ini, presses any
message box, keeps a PNG of the splash while it downloads the game (in the build tree), then
prints the exit code, the boxes, the files served, the logging records, the game's command
line and the log.

    python3 tools/demo/run_demo.py --build <build dir> [--keep] [options for zor.exe]
"""

import argparse
import os
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(SOURCE, "tests", "launcher"))

# Bytes per second: the libraries take a few seconds, the game about eleven.
THROTTLE = 1500000
GAME_THROTTLE = 25000


def progress_shown(lines):
    bars = [c for c in lines[0]["controls"] if c["class"] == "msctls_progress32"] if lines else []
    return bool(bars) and bars[0]["visible"] and bars[0].get("pos", 0) > 0


def photograph(prefix, display, picture, status):
    """Waits for the splash to show the status text and a moving bar, then keeps it cropped
    from the screen."""
    import served_install
    code, lines = served_install.uiprobe(prefix, "--status", status, "--timeout", "120000")
    deadline = time.time() + 60
    while code == 0 and not progress_shown(lines) and time.time() < deadline:
        code, lines = served_install.uiprobe(prefix, "--timeout", "1000")
    if code != 0 or not lines:
        return False
    left, top, right, bottom = lines[0]["rect"]
    screen = picture + ".screen.png"
    display.screenshot(screen)
    subprocess.run(["convert", screen, "-crop", "%dx%d+%d+%d" % (right - left, bottom - top, left, top),
                    "+repage", picture], check=False)
    os.remove(screen)
    return os.path.exists(picture)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", required=True, help="build tree with zor.exe")
    parser.add_argument("--keep", action="store_true", help="keep the scratch install folder")
    args, options = parser.parse_known_args()

    os.environ["ZOR_BUILD"] = os.path.abspath(args.build)
    os.environ.setdefault("ZOR_SOURCE", SOURCE)
    os.environ.setdefault("ZOR_WINE_RUN", os.path.join(SOURCE, "scripts", "wine-run.sh"))
    import served_install
    import zor_rig

    with zor_rig.Display() as display, zor_rig.WinePrefix(display) as prefix:
        prefix.set_registry(zor_rig.INSTALLED)
        run = served_install.FirstInstall()
        try:
            run.build.throttle("@zorgame.exe", GAME_THROTTLE)
            run.build.throttle_all(THROTTLE)
            print("install folder: %s" % run.install.path)
            picture = os.path.join(os.path.abspath(args.build), "zor-window.png")
            if os.path.exists(picture):
                os.remove(picture)
            patching = zor_rig.translate(zor_rig.load_translations(), "TXT_MSG_PATCHING")
            taken = []
            camera = threading.Thread(target=lambda: taken.append(photograph(prefix, display, picture, patching)),
                                      daemon=True)
            camera.start()
            exit_code = zor_rig.run_to_end(prefix, run.install, run.args(*options), timeout=600)
            camera.join(60)
            print("splash picture: %s" % (picture if taken and taken[0] else "none (the splash was not found)"))
            print("exit code: %d" % exit_code)
            for box in run.install.boxes:
                print("message box %r: %s" % (box["caption"], box["text"].replace("\n", " / ")))
            for entry in run.build.requests():
                print("served: %s %s -> %s, %d bytes" % (entry["method"], entry["target"], entry["status"],
                                                         entry["bytes"]))
            for text, detail in run.records():
                print("logging record: %s%s" % (text, " (%s)" % detail if detail else ""))
            for call in run.game_calls():
                print("game command line: %s" % call["commandLine"])
            print("---- zor_log.log ----")
            log_path = run.file("zor_log.log")
            if os.path.exists(log_path):
                with open(log_path, "rb") as log:
                    sys.stdout.write(log.read().decode("utf-8", "replace").replace("\r\n", "\n"))
            for name in sorted(os.listdir(run.install.path)):
                print("file: %s" % name)
        finally:
            run.close(keep_folder=args.keep)
    return 0


if __name__ == "__main__":
    sys.exit(main())
