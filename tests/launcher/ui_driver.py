"""Runs launcher_ui_driver.exe with a recording stand-in library (or another library, such as
the real one) in a scratch folder and reads back what the stand-in recorded, what the driver
printed and the launcher's log."""

import json
import os
import shutil
import tempfile

import zor_rig

DRIVER_TIMEOUT = 120


class DriverRun:
    def __init__(self, prefix, lines=None, variant="", args=(), timeout=DRIVER_TIMEOUT, folder_prefix="zor-ui-",
                 library=None):
        """library: a library path used in place of the stand-in."""
        self.folder = tempfile.mkdtemp(prefix=folder_prefix)
        try:
            name = "zorui_record%s.dll" % ("_" + variant if variant else "")
            if library is not None:
                name = os.path.basename(library)
            shutil.copy(zor_rig.built("tests", "launcher", "launcher_ui_driver.exe"), self.folder)
            shutil.copy(library or zor_rig.standin_exe(name), self.folder)
            self.stem = os.path.join(self.folder, os.path.splitext(name)[0])
            command = [zor_rig.windows_path(os.path.join(self.folder, "launcher_ui_driver.exe")),
                       zor_rig.windows_path(os.path.join(self.folder, name))]
            if lines is not None:
                with open(os.path.join(self.folder, "lines.txt"), "wb") as out:
                    out.write(b"".join(line + b"\n" for line in lines))
                command += ["--lines", zor_rig.windows_path(os.path.join(self.folder, "lines.txt"))]
            result = prefix.run(command + list(args), check=False, timeout=timeout)
            self.code = result.returncode & 0xFF
            self.printed = {}
            for line in result.stdout.decode("utf-8").splitlines():
                if line.strip():
                    self.printed.update(json.loads(line))
            self.calls = []
            if os.path.exists(self.stem + "_calls.jsonl"):
                with open(self.stem + "_calls.jsonl", encoding="utf-8") as calls:
                    self.calls = [json.loads(line) for line in calls if line.strip()]
            log_path = os.path.join(self.folder, "zor_log.log")
            self.log = []
            if os.path.exists(log_path):
                with open(log_path, "rb") as log:
                    self.log = zor_rig.parse_log(log.read())
        finally:
            shutil.rmtree(self.folder, ignore_errors=True)

    def names(self):
        return [call["call"] for call in self.calls]

    def pairs(self):
        return [(call["call"], call["args"]) for call in self.calls]

    def after_start(self):
        """The calls after the start sequence (after the four captions) and before Destroy."""
        pairs = self.pairs()
        start = 0
        for i, (name, args) in enumerate(pairs):
            if name == "ZORUI_MainDlg_SetElementValueString" and args[0] == 8:
                start = i + 1
                break
        end = next((i for i, (name, _) in enumerate(pairs) if name == "ZORUI_MainDlg_Destroy"), len(pairs))
        return [pair for pair in pairs[start:end] if not pair[0].startswith("request ")]
