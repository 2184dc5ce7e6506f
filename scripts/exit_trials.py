#!/usr/bin/env python3
"""Counts how the programs end when they leave a request running: each run
opens a letter whose first server never answers, so the request exchange's
worker is still inside the system's HTTP component when the program ends.
Prints every outcome with its count: the exit code (Wine reports a process
killed by a signal as its negative number, -11 for a crash), "hung" for a
run that had not ended RUN_LIMIT s after its start, and whether the output
was right. tests/e2e/test_exit.py checks the same ends in a few runs.

    python3 scripts/exit_trials.py [--runs N] [--viewer-runs N] [--bin DIR] [--parallel N]

- vesperin.exe, N runs (200 by default, 2 at a time): `open` of a strong
  letter whose first relay is silent and whose other three answer; the
  letter must come out whole on standard output and the code be 0.
- --viewer-runs N (0 by default): N runs of the strong viewer on the same
  letter (its letter window shows and is closed) and N of the classic
  viewer against a silent time server (its two messages show after its
  12 s wait and are dismissed); each must end with 0. A viewer run takes
  15 s or more.
- --bin DIR: the programs of DIR (e.g. a copy of an earlier build) instead
  of build/win32. The letters are sealed by build/native/vesperin, which
  carries build/win32's viewers; their heads are replaced by DIR's viewers
  (a sealed file starts with its viewer's bytes, and the rest does not
  depend on them), which must have the same sizes.

Needs build/win32 (and e2e_driver.exe for the viewers), build/native/vesperin
(bash scripts/e2e.sh builds it) and the test peers (scripts/setup.sh). Runs
in a Wine prefix and Xvfb display of its own (tests/e2e/harness.py), removed
at the end; every server it starts is on loopback and ends with it, and a
hung run is ended by its process group, which it leads.
"""

import argparse
import collections
import concurrent.futures
import os
import shutil
import signal
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "e2e"))

import harness  # noqa: E402
from relay import TEST_CHAIN_PATH, Relay, first_round_at_or_after  # noqa: E402
from timeserver import Reply, TimeServer  # noqa: E402

BUILD = ROOT / "build" / "win32"
NATIVE = ROOT / "build" / "native" / "vesperin"
OPENS = "2025-06-01T12:00:00Z"
ROUND = first_round_at_or_after(1748779200)
LETTER = "亲爱的小雨：\n银行卡在书架第二层。\n".encode("utf-8")
# A relay's turn is an even share of the 15 s among those left, at least
# 4 s: with four relays the silent first one holds the run for 4 s.
RELAYS = 4
# A run takes the silent relay's 4 s and Wine's start; one not over in this
# time hangs (it would until the silent server gives up, minutes later).
RUN_LIMIT = 60


def options():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=200)
    parser.add_argument("--viewer-runs", type=int, default=0)
    parser.add_argument("--bin", type=Path, default=BUILD)
    parser.add_argument("--parallel", type=int, default=2)
    return parser.parse_args()


def console_run(env, work, sealed):
    """(exit code or "hung", whether the letter came out whole, the end of
    standard error)."""
    proc = subprocess.Popen(["wine", str(work / "vesperin.exe"), "open", sealed.name], cwd=work, env=env.environ,
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            start_new_session=True)
    try:
        out, err = proc.communicate(timeout=RUN_LIMIT)
        code = proc.returncode
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        out, err = proc.communicate(timeout=30)
        code = "hung"
    return code, out == LETTER, err.decode("utf-8", "replace")[-300:]


def viewer_run(env, work, sealed, index, silent_server):
    """One viewer run from a folder of its own, its windows answered until
    it ends: (exit code, "hung" or "stuck", whether it showed what it
    should, a note)."""
    program = env.program(sealed, work / f"{sealed.stem}-{index:04d}")
    program.start(env={"http_proxy": silent_server} if silent_server else None)
    driver = env.driver
    try:
        if silent_server:
            # The classic viewer: "取网络时间失败！", then too early.
            for _ in range(2):
                driver.dismiss(program.msgbox(timeout=40))
            shown = True
        else:
            window = program.window_after_wait(timeout=40)
            shown = LETTER.decode("utf-8").split("\n")[0] in driver.wtext(window.hwnd, harness.IDC_MAIN_EDIT)
            driver.close(window.hwnd)
    except Exception as error:  # counted as an outcome; the series goes on
        program.kill()
        return "stuck", False, str(error)[-300:]
    try:
        code = program.wait(RUN_LIMIT)
    except TimeoutError:
        return "hung", shown, ""
    return code, shown and not program.crashed(), ""


def report(name, outcomes, took):
    print(f"{name}: {sum(outcomes.values())} runs in {took:.0f} s", flush=True)
    for (code, good), count in sorted(outcomes.items(), key=lambda item: str(item[0])):
        print(f"  exit {code!s:>6}  {'right output' if good else 'WRONG OUTPUT'}  {count}", flush=True)
    return sum(n for (code, good), n in outcomes.items() if code != 0 or not good)


def with_viewer(sealed, viewer, built):
    """The sealed file with its head, `built`'s bytes, replaced by `viewer`'s."""
    data, head, new = sealed.read_bytes(), built.read_bytes(), viewer.read_bytes()
    if not data.startswith(head) or len(new) != len(head):
        raise SystemExit(f"exit_trials: {viewer} cannot take the place of {built} in {sealed.name}")
    sealed.write_bytes(new + data[len(head):])


def main():
    args = options()
    programs = [args.bin / "vesperin.exe"]
    if args.viewer_runs:
        programs += [args.bin / "viewer.exe", args.bin / "strong_viewer.exe"]
    missing = [str(p) for p in programs + [NATIVE] if not p.is_file()]
    if missing:
        raise SystemExit(f"exit_trials: build first ({', '.join(missing)})")
    print(f"programs from {args.bin}", flush=True)
    env = harness.WineEnv().start()
    failed = 0
    try:
        work = env.root / "trials"
        work.mkdir()
        (work / "letter.txt").write_bytes(LETTER)
        shutil.copy(args.bin / "vesperin.exe", work / "vesperin.exe")
        with Relay(latest=ROUND, mode="hang", lifetime=36000) as silent, \
                Relay(latest=ROUND, lifetime=36000) as good:
            seal = [str(NATIVE), "seal", "letter.txt", "--strong", "--opens", OPENS, "--chain-info",
                    str(TEST_CHAIN_PATH), "-o", "strong.exe"]
            for url in [silent.url] + [good.url] * (RELAYS - 1):
                seal += ["--relay", url]
            subprocess.run(seal, cwd=work, check=True, capture_output=True, timeout=60)
            subprocess.run([str(NATIVE), "seal", "letter.txt", "--opens", "2099-01-01T00:00:00Z", "-o",
                            "classic.exe"], cwd=work, check=True, capture_output=True, timeout=60)
            if args.viewer_runs and args.bin.resolve() != BUILD.resolve():
                with_viewer(work / "strong.exe", args.bin / "strong_viewer.exe", BUILD / "strong_viewer.exe")
                with_viewer(work / "classic.exe", args.bin / "viewer.exe", BUILD / "viewer.exe")
            # Wine's own processes start once, outside the runs.
            subprocess.run(["wine", str(work / "vesperin.exe"), "--version"], cwd=work, env=env.environ,
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=120)

            if args.runs:
                started = time.monotonic()
                outcomes = collections.Counter()
                notes = collections.Counter()
                with concurrent.futures.ThreadPoolExecutor(args.parallel) as pool:
                    runs = pool.map(lambda _: console_run(env, work, work / "strong.exe"), range(args.runs))
                    for n, (code, good_output, err) in enumerate(runs, 1):
                        outcomes[(code, good_output)] += 1
                        if code != 0 or not good_output:
                            notes[err] += 1
                        if n % 25 == 0:
                            print(f"  {n} runs: {dict(outcomes)}", flush=True)
                failed += report("vesperin.exe open (first relay silent)", outcomes, time.monotonic() - started)
                for err, count in notes.most_common(3):
                    print(f"  {count} x standard error ends: {err!r}", flush=True)

            if args.viewer_runs:
                with TimeServer(Reply.hang(), lifetime=36000) as server:
                    rows = [("strong_viewer.exe (first relay silent, letter window closed)", "strong.exe", None),
                            ("viewer.exe (time server silent, two messages dismissed)", "classic.exe", server.url)]
                    for name, sealed, proxy in rows:
                        outcomes = collections.Counter()
                        started = time.monotonic()
                        for i in range(args.viewer_runs):
                            code, shown, note = viewer_run(env, work, work / sealed, i, proxy)
                            outcomes[(code, shown)] += 1
                            if note:
                                print(f"  run {i}: {note}", flush=True)
                        failed += report(name, outcomes, time.monotonic() - started)
    finally:
        env.stop()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
