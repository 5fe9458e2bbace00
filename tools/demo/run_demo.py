"""Runs the launcher end to end once: prepares a scratch install folder from a build tree
(zor.exe, the user-interface library when it was built, stand-ins for the game client and the
crash report program), copies the Wine prefix, runs zor.exe under Wine on a private display,
reports and presses any message box it shows, keeps a PNG of the launcher's splash window
(in the build tree) and prints its path, then prints the exit code and the log.

    python3 tools/demo/run_demo.py --build <build dir> [--keep] [options for zor.exe, e.g. -debug]
"""

import argparse
import json
import os
import subprocess
import sys
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(SOURCE, "tests", "launcher"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", required=True, help="build tree with zor.exe")
    parser.add_argument("--keep", action="store_true", help="keep the scratch install folder")
    args, options = parser.parse_known_args()

    os.environ["ZOR_BUILD"] = os.path.abspath(args.build)
    os.environ.setdefault("ZOR_SOURCE", SOURCE)
    os.environ.setdefault("ZOR_WINE_RUN", os.path.join(SOURCE, "scripts", "wine-run.sh"))
    import zor_rig

    install = zor_rig.Install(tls_libraries=True)
    print("install folder: %s" % install.path)
    with zor_rig.Display() as display, zor_rig.WinePrefix(display) as prefix:
        process = prefix.start([install.exe()] + options, cwd=install.path)
        boxes = []

        def watch():
            while process.poll() is None:
                found, seen = zor_rig.find_boxes(prefix, timeout_ms=2000, press="ok")
                if found:
                    boxes.extend(seen)

        picture = os.path.join(os.path.abspath(args.build), "zor-window.png")
        pictures = []

        def photograph():
            result = prefix.run([zor_rig.built("tools", "uiprobe", "uiprobe.exe"), "--exe", "zor.exe",
                                 "--timeout", "60000"], check=False, timeout=120)
            lines = [json.loads(line) for line in result.stdout.decode("utf-8").splitlines() if line.strip()]
            if result.returncode != 0 or not lines:
                return
            left, top, right, bottom = lines[0]["rect"]
            screen = picture + ".screen.png"
            display.screenshot(screen)
            subprocess.run(["convert", screen, "-crop", "%dx%d+%d+%d" % (right - left, bottom - top, left, top),
                            "+repage", picture], check=False)
            os.remove(screen)
            pictures.append(picture)

        watcher = threading.Thread(target=watch, daemon=True)
        photographer = threading.Thread(target=photograph, daemon=True)
        photographer.start()
        watcher.start()
        exit_code = zor_rig.wait_exit(process, timeout=600)
        watcher.join(30)
        photographer.join(30)
        print("window picture: %s" % (pictures[0] if pictures else "none (the window was not found)"))
        for box in boxes:
            print("message box %r: %s" % (box["caption"], box["text"].replace("\n", " / ")))
        print("exit code: %d" % exit_code)
        print("---- zor_log.log ----")
        log_path = install.file("zor_log.log")
        if os.path.exists(log_path):
            with open(log_path, "rb") as log:
                sys.stdout.write(log.read().decode("utf-8", "replace").replace("\r\n", "\n"))
        for name in sorted(os.listdir(install.path)):
            print("file: %s" % name)
    if not args.keep:
        install.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
