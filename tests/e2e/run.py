"""Runs the end-to-end tests (tests/e2e/test_*.py) and prints a last line
"N passed, N failed[, N skipped]".

    [E2E_LOCALE=en_US.UTF-8] python3 tests/e2e/run.py [options] [PATTERN ...]

A pattern selects tests whose full name (module.Class.test) contains it, or
matches it as a shell wildcard, like unittest's -k. Use scripts/e2e.sh,
which builds the driver and the sample first.

Options:
  --list        print the ids of the tests that would run, and run none
  --jobs N      run the test modules in N processes at once, each with a
                Wine prefix and display of its own (the tests mostly wait)
  --wine-only   only the tests that run a Windows program under Wine: a test
                that never starts one cannot see Wine's code page, so a run
                in a second locale leaves it out (see docs/building.md)

The run ends with the slowest tests and records every test's time in
build/e2e/timings-<locale>.json, from which the next --jobs run balances
its processes (a clean clone's from tests/e2e/timings-<locale>.json). With E2E_COMPLETE=1 (the test command) a skipped test counts
as failed: the whole suite must run.
"""

import ctypes
import json
import os
import re
import signal
import subprocess
import sys
import threading
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import harness  # noqa: E402

HERE = Path(__file__).resolve().parent
COMPLETE = os.environ.get("E2E_COMPLETE") == "1"
VERDICT = re.compile(r"^(ok|FAIL|ERR|skip)\s+(\S+) \((\d+(?:\.\d+)?) s\)$")
SUMMARY = re.compile(r"^(\d+) passed, (\d+) failed(?:, (\d+) skipped)?$")


class Result(unittest.TextTestResult):
    """Counts tests, not subtests: a test with a failing subtest failed once."""

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.passed = 0
        self.failed = 0
        self.skips = 0
        self.times = {}
        self._verdict = None
        self._test_id = None
        self._started = 0.0

    def startTest(self, test):
        self._started = time.monotonic()
        self._verdict = "ok"
        self._test_id = test.id()
        super().startTest(test)

    def stopTest(self, test):
        super().stopTest(test)
        if self._verdict is None:
            return
        if self._verdict == "ok":
            self.passed += 1
        elif self._verdict == "skip":
            self.skips += 1
        else:
            self.failed += 1
        seconds = time.monotonic() - self._started
        self.times[test.id()] = seconds
        self.stream.write(f"{self._verdict:4} {test.id()} ({seconds:.1f} s)\n")
        self.stream.flush()
        self._verdict = None

    def _fail(self, verdict):
        if self._verdict is None:      # set-up of a class or module failed
            self.failed += 1
        elif self._verdict in ("ok", "skip"):
            self._verdict = verdict
            shot = harness.screenshot_failure(self._test_id)
            if shot:
                self.stream.write(f"     screen: {shot}\n")

    def addFailure(self, test, err):
        super().addFailure(test, err)
        self._fail("FAIL")

    def addError(self, test, err):
        super().addError(test, err)
        self._fail("ERR")

    def addSubTest(self, test, subtest, err):
        super().addSubTest(test, subtest, err)
        if err is not None:
            self._fail("FAIL")

    def addSkip(self, test, reason):
        super().addSkip(test, reason)
        if COMPLETE:
            # The whole suite was asked for: what did not run did not pass.
            self.stream.write(f"     skipped where the whole suite must run: {test.id()}: {reason}\n")
            self.errors.append((test, f"skipped: {reason}"))
            self._fail("FAIL")
        elif self._verdict is None:    # a skipped class or module
            self.skips += 1
        elif self._verdict == "ok":    # a failure before a skipped subtest stays a failure
            self._verdict = "skip"

    def addUnexpectedSuccess(self, test):
        super().addUnexpectedSuccess(test)
        self._fail("FAIL")


def _terminate(signum, frame):
    raise KeyboardInterrupt


def _adopt_orphans():
    # Wine's own processes (wineserver, services, explorer) leave their
    # parents; as a subreaper this runner inherits and reaps them, so none
    # lingers after the run.
    try:
        ctypes.CDLL(None, use_errno=True).prctl(36, 1, 0, 0, 0)  # PR_SET_CHILD_SUBREAPER
    except (OSError, AttributeError):
        pass


def _reap_orphans(timeout=5.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            time.sleep(0.05)


def _flatten(suite):
    for item in suite:
        if isinstance(item, unittest.TestSuite):
            yield from _flatten(item)
        else:
            yield item


def _runs_wine(test):
    # A loader's stand-in for a module that failed to import must still run,
    # so that the failure is seen.
    return isinstance(test, harness.E2ETestCase) or not isinstance(test, unittest.TestCase) or \
        type(test).__module__ == "unittest.loader"


def _discover(patterns, wine_only):
    loader = unittest.TestLoader()
    if patterns:
        loader.testNamePatterns = [p if any(c in p for c in "*?[") else f"*{p}*" for p in patterns]
    suite = loader.discover(str(HERE), pattern="test_*.py", top_level_dir=str(HERE))
    tests = list(_flatten(suite))
    if wine_only:
        tests = [t for t in tests if _runs_wine(t)]
    return tests


def _timings_file():
    return harness.REPO / "build" / "e2e" / f"timings-{harness.LOCALE.split('.')[0]}.json"


def _seed_timings_file():
    return HERE / f"timings-{harness.LOCALE.split('.')[0]}.json"


def _read_timings(seed=True):
    """The times the last run here recorded, over the ones the repository
    keeps (tests/e2e/timings-<locale>.json, a clean clone's only guide to
    balancing its processes; refresh them by copying build/e2e's when the
    suite has moved)."""
    known = {}
    for path in ([_seed_timings_file()] if seed else []) + [_timings_file()]:
        try:
            known.update(json.loads(path.read_text()))
        except (OSError, ValueError):
            pass
    return known


def _record_timings(times):
    known = _read_timings(seed=False)
    known.update({k: round(v, 1) for k, v in times.items()})
    path = _timings_file()
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(json.dumps(known, indent=0, sort_keys=True))


def _print_slowest(times, count=10):
    if not times:
        return
    print(f"e2e: the slowest {min(count, len(times))} tests:")
    for test_id, seconds in sorted(times.items(), key=lambda kv: -kv[1])[:count]:
        print(f"  {seconds:6.1f} s  {test_id}")


def _run_here(tests):
    """Runs the tests in this process; returns the result."""
    suite = unittest.TestSuite(tests)
    runner = unittest.TextTestRunner(stream=sys.stdout, verbosity=0, resultclass=Result)
    try:
        return runner.run(suite)
    finally:
        env = harness._session
        harness.stop_session()
        _reap_orphans()
        if env is not None:
            timings = ", ".join(f"{k} {v:.1f} s" for k, v in env.timings.items())
            print(f"e2e: locale {harness.LOCALE} (code page {harness.ANSI_CODE_PAGE}); set-up {timings}")


def _shares(tests, jobs):
    """The tests in `jobs` groups of whole modules (a module's fixtures stay
    in one process), the longest first into the shortest group, by the
    times recorded last (a test not timed yet counts as the median)."""
    known = _read_timings()
    median = sorted(known.values())[len(known) // 2] if known else 2.0
    modules = {}
    for t in tests:
        modules.setdefault(t.id().split(".")[0], []).append(t)
    weight = {m: sum(known.get(t.id(), median) for t in ts) for m, ts in modules.items()}
    groups = [[] for _ in range(jobs)]
    loads = [0.0] * jobs
    for module in sorted(modules, key=lambda m: -weight[m]):
        i = loads.index(min(loads))
        groups[i].extend(modules[module])
        loads[i] += weight[module]
    return [g for g in groups if g]


def _run_in_processes(tests, jobs):
    """Runs each group in a process of its own (its own Wine prefix and
    display), passes their lines through as they come, and adds up."""
    groups = _shares(tests, jobs)
    artifacts = os.environ.get("E2E_ARTIFACTS") or str(harness.ARTIFACTS)
    workers = []
    lock = threading.Lock()
    totals = {"passed": 0, "failed": 0, "skipped": 0, "summaries": 0}
    times = {}

    def pump(proc):
        for raw in proc.stdout:
            line = raw.rstrip("\n")
            summary = SUMMARY.match(line)
            with lock:
                if summary:
                    totals["passed"] += int(summary.group(1))
                    totals["failed"] += int(summary.group(2))
                    totals["skipped"] += int(summary.group(3) or 0)
                    totals["summaries"] += 1
                    continue
                verdict = VERDICT.match(line)
                if verdict:
                    times[verdict.group(2)] = float(verdict.group(3))
                print(line, flush=True)

    for number, group in enumerate(groups, 1):
        env = dict(os.environ, E2E_ARTIFACTS=artifacts, E2E_WORKER=str(number))
        proc = subprocess.Popen([sys.executable, str(Path(__file__).resolve()), "--worker", "--"] +
                                [t.id() for t in group], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                text=True, errors="replace", env=env, start_new_session=True)
        thread = threading.Thread(target=pump, args=(proc,), daemon=True)
        thread.start()
        workers.append((proc, thread))
    try:
        for proc, thread in workers:
            proc.wait()
            thread.join()
    except KeyboardInterrupt:
        for proc, _ in workers:
            if proc.poll() is None:
                try:
                    os.killpg(proc.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        for proc, _ in workers:
            try:
                proc.wait(timeout=30)
            except subprocess.TimeoutExpired:
                os.killpg(proc.pid, signal.SIGKILL)
        raise
    # A process that ended without its summary (a crash of the runner) failed.
    for proc, _ in workers:
        if proc.returncode not in (0, 1):
            print(f"e2e: a test process ended with {proc.returncode}")
    missing = len(workers) - totals["summaries"]
    return totals["passed"], totals["failed"] + missing, totals["skipped"], times


def main(argv):
    signal.signal(signal.SIGTERM, _terminate)
    jobs = 1
    list_only = wine_only = worker = False
    patterns = []
    args = list(argv)
    while args:
        a = args.pop(0)
        if a == "--list":
            list_only = True
        elif a == "--wine-only":
            wine_only = True
        elif a == "--worker":
            worker = True
        elif a == "--jobs":
            jobs = max(1, int(args.pop(0)))
        elif a == "--":
            patterns.extend(args)
            break
        else:
            patterns.append(a)

    if worker:
        # The ids the parent chose, exactly.
        _adopt_orphans()
        tests = list(_flatten(unittest.TestLoader().loadTestsFromNames(patterns)))
        result = _run_here(tests)
        summary = f"{result.passed} passed, {result.failed} failed"
        if result.skips:
            summary += f", {result.skips} skipped"
        print(summary, flush=True)
        return 1 if result.failed else 0

    tests = _discover(patterns, wine_only)
    if list_only:
        for t in tests:
            print(t.id())
        return 0
    _adopt_orphans()
    started = time.monotonic()
    try:
        if jobs > 1 and len({t.id().split(".")[0] for t in tests}) > 1:
            passed, failed, skipped, times = _run_in_processes(tests, jobs)
        else:
            result = _run_here(tests)
            passed, failed, skipped, times = result.passed, result.failed, result.skips, result.times
    except KeyboardInterrupt:
        print("e2e: interrupted")
        return 130
    _record_timings(times)
    _print_slowest(times)
    print(f"e2e: locale {harness.LOCALE}; {len(tests)} tests in {jobs} process{'es' if jobs > 1 else ''}; "
          f"total {time.monotonic() - started:.1f} s")
    summary = f"{passed} passed, {failed} failed"
    if skipped:
        summary += f", {skipped} skipped"
    print(summary)
    return 1 if failed or passed + failed + skipped == 0 else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
