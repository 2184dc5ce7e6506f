#!/usr/bin/env python3
"""Prints how long `vesperin open` takes against loopback servers: a strong
letter (without and with a password) against a loopback relay of the test
chain, and a classic letter against the loopback time server, natively and,
with --wine, as vesperin.exe under Wine. Runs are interleaved, so a busy
machine slows every kind alike; the figures are medians, and each strong
kind is also given as a ratio to the classic one.

    python3 scripts/open_timing.py [RUNS] [--wine]

Needs build/native/vesperin and, with --wine, build/win32/vesperin.exe
(scripts/test.sh builds both) and the test peers (scripts/setup.sh).
WINEPREFIX is used when set; otherwise a fresh prefix is made in a
temporary folder (about 10 s) and removed at the end, its wineserver
ended first.
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "e2e"))

from relay import TEST_CHAIN_PATH, Relay, first_round_at_or_after  # noqa: E402
from timeserver import Reply, TimeServer  # noqa: E402

NATIVE = ROOT / "build" / "native" / "vesperin"
WINDOWS = ROOT / "build" / "win32" / "vesperin.exe"
OPENS_SECONDS = 1748779200  # 2025-06-01T12:00:00Z, a round's time on the test chain
ROUND = first_round_at_or_after(OPENS_SECONDS)


def environ(extra=None):
    env = {k: v for k, v in os.environ.items() if not k.lower().endswith("_proxy")}
    env.update(extra or {})
    return env


def timed(argv, cwd, env):
    started = time.perf_counter()
    done = subprocess.run(argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    took = time.perf_counter() - started
    if done.returncode != 0:
        raise SystemExit(f"open_timing: {' '.join(map(str, argv))} ended with {done.returncode}: "
                         f"{done.stderr.decode(errors='replace')}")
    return took


def start_wine(env, work):
    """Makes the prefix when it is new, and starts a wineserver and Wine's
    helper processes that outlive each run, their output away from any
    pipe: started by a measured run, they would hold its output open (and
    its end back) until they end. Right before the Wine runs: idle for long,
    they would be started anew by the runs."""
    if not (Path(env["WINEPREFIX"]) / "system.reg").exists():
        subprocess.run(["wineboot", "-i"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
    # It stays 30 s after the last run, then ends by itself.
    subprocess.run(["wineserver", "-p30"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    subprocess.run(["wine", str(WINDOWS), "--version"], cwd=work, env=env, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)


def main():
    args = [a for a in sys.argv[1:] if a != "--wine"]
    wine = "--wine" in sys.argv[1:]
    runs = int(args[0]) if args else 10
    if not NATIVE.is_file() or (wine and not WINDOWS.is_file()):
        raise SystemExit("open_timing: build vesperin first (bash scripts/test.sh, or see the README)")
    work = Path(tempfile.mkdtemp(prefix="vesperin-open-timing-"))
    prefix = None
    try:
        (work / "letter.txt").write_text("亲爱的小雨：\n银行卡在书架第二层。\n", encoding="utf-8")
        (work / "pw.txt").write_text("Zq7wx口令\n", encoding="utf-8")
        with Relay(latest=ROUND, lifetime=3600) as relay, \
                TimeServer(Reply.date("Sun, 01 Jun 2025 12:00:00 GMT"), lifetime=3600) as server:
            seal = [str(NATIVE), "seal", "letter.txt", "--opens", "2025-06-01T12:00:00Z", "-o"]
            strong = ["--strong", "--chain-info", str(TEST_CHAIN_PATH), "--relay", relay.url]
            env = environ()
            timed(seal + ["classic.exe"], work, env)
            timed(seal + ["strong.exe"] + strong, work, env)
            timed(seal + ["strong-pw.exe", "--password-file", "pw.txt"] + strong, work, env)
            kinds = {
                "classic (time server)": ["open", "classic.exe", "--time-server", server.url],
                "strong, no password": ["open", "strong.exe"],
                "strong, password (scrypt 2^18)": ["open", "strong-pw.exe", "--password-file", "pw.txt"],
            }
            programs = [("native", [str(NATIVE)], env, None)]
            if wine:
                wine_env = environ({"WINEDEBUG": "-all"})
                if not wine_env.get("WINEPREFIX"):
                    prefix = wine_env["WINEPREFIX"] = str(work / "prefix")
                programs.append(("vesperin.exe under Wine", ["wine", str(WINDOWS)], wine_env, start_wine))
            for name, program, program_env, start in programs:
                if start:
                    start(program_env, work)
                for command in kinds.values():  # once each before measuring
                    timed(program + command, work, program_env)
                times = {kind: [] for kind in kinds}
                for _ in range(runs):
                    for kind, command in kinds.items():
                        times[kind].append(timed(program + command, work, program_env))
                classic = statistics.median(times["classic (time server)"])
                print(f"{name}, {runs} runs each, median:")
                for kind, values in times.items():
                    median = statistics.median(values)
                    print(f"  {kind:32s} {median * 1000:8.1f} ms   ({min(values) * 1000:.1f} to "
                          f"{max(values) * 1000:.1f}; {median / classic:.2f} x classic)")
    finally:
        if prefix:
            # The prefix made here goes with its wineserver.
            subprocess.run(["wineserver", "-k"], env={**os.environ, "WINEPREFIX": prefix}, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
