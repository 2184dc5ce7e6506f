#!/usr/bin/env python3
"""Starts the builder under Wine, the way a user meets it.

With an X display ($DISPLAY) the builder opens there, in a Wine prefix of
its own under build/wine-prefix, and runs until you close it. Sealed files
and data.txt land beside it, in build/run/.

Without a display the builder opens on a private Xvfb instead: this script
says so, waits for the main window, saves a screenshot to
build/run/builder.png, closes the window and checks the exit code.
"""
import os
import shutil
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "e2e"))

import harness  # noqa: E402

BUILDER = ROOT / "build" / "win32" / "builder.exe"
RUN_DIR = ROOT / "build" / "run"


def with_display():
    prefix = ROOT / "build" / "wine-prefix"
    environ = {k: v for k, v in os.environ.items() if not k.startswith("LC_")}
    environ.update(WINEPREFIX=str(prefix), WINEDEBUG="-all", LC_ALL="zh_CN.UTF-8",
                   WINEDLLOVERRIDES="winemenubuilder.exe=d")
    log = RUN_DIR / "wine.log"
    if not (prefix / "system.reg").exists():
        print("launch: preparing the Wine prefix (once) ...")
        prefix.mkdir(parents=True, exist_ok=True)
        with open(log, "ab") as out:
            subprocess.run(["wineboot", "-i"], env=environ, stdout=out, stderr=out, check=True, timeout=300)
            reg = prefix / "vesperin.reg"
            reg.write_bytes(b"\xff\xfe" + harness.REGISTRY.encode("utf-16-le"))
            subprocess.run(["wine", "reg", "import", str(reg)], env=environ, stdout=out, stderr=out,
                           check=True, timeout=120)
    exe = RUN_DIR / "builder.exe"
    print(f"launch: the builder is open on {os.environ['DISPLAY']}; close its window to end.")
    with open(log, "ab") as out:
        code = subprocess.run(["wine", str(exe)], cwd=RUN_DIR, env=environ, stdout=out, stderr=out).returncode
    print(f"launch: the builder ended with exit code {code}")
    return code


def without_display():
    print("launch: no $DISPLAY, so the builder runs on a private Xvfb; a screenshot of it will be saved")
    env = harness.WineEnv().start()
    try:
        app = env.program(RUN_DIR / "builder.exe", RUN_DIR / "session").start()
        main = app.window(timeout=60)
        shot = RUN_DIR / "builder.png"
        env.screenshot(shot, rect=main.rect)
        print(f"launch: the main window is up; screenshot: {shot}")
        env.driver.close(main.hwnd)
        code = app.wait(timeout=30)
        print(f"launch: closed the builder; exit code {code}")
        return code
    finally:
        env.stop()


def main():
    if not BUILDER.exists():
        print(f"launch: {BUILDER} is missing; build it first", file=sys.stderr)
        return 1
    RUN_DIR.mkdir(parents=True, exist_ok=True)
    shutil.copyfile(BUILDER, RUN_DIR / "builder.exe")
    return with_display() if os.environ.get("DISPLAY") else without_display()


if __name__ == "__main__":
    sys.exit(main())
