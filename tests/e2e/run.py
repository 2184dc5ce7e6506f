"""Runs the end-to-end tests (tests/e2e/test_*.py) and prints a last line
"N passed, N failed[, N skipped]".

    [E2E_LOCALE=en_US.UTF-8] python3 tests/e2e/run.py [PATTERN ...]

A pattern selects tests whose full name (module.Class.test) contains it, or
matches it as a shell wildcard, like unittest's -k. Use scripts/e2e.sh,
which builds the driver and the sample first.
"""

import ctypes
import os
import signal
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import harness  # noqa: E402


class Result(unittest.TextTestResult):
    """Counts tests, not subtests: a test with a failing subtest failed once."""

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.passed = 0
        self.failed = 0
        self.skips = 0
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
        self.stream.write(f"{self._verdict:4} {test.id()} ({time.monotonic() - self._started:.1f} s)\n")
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
        if self._verdict is None:      # a skipped class or module
            self.skips += 1
        else:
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


def main(argv):
    signal.signal(signal.SIGTERM, _terminate)
    _adopt_orphans()
    loader = unittest.TestLoader()
    if argv:
        loader.testNamePatterns = [p if any(c in p for c in "*?[") else f"*{p}*" for p in argv]
    here = Path(__file__).resolve().parent
    suite = loader.discover(str(here), pattern="test_*.py", top_level_dir=str(here))
    runner = unittest.TextTestRunner(stream=sys.stdout, verbosity=0, resultclass=Result)
    started = time.monotonic()
    try:
        result = runner.run(suite)
    except KeyboardInterrupt:
        print("e2e: interrupted")
        return 130
    finally:
        env = harness._session
        harness.stop_session()
        _reap_orphans()
    if env is not None:
        timings = ", ".join(f"{k} {v:.1f} s" for k, v in env.timings.items())
        print(f"e2e: locale {harness.LOCALE} (code page {harness.ANSI_CODE_PAGE}); set-up {timings}; "
              f"total {time.monotonic() - started:.1f} s")
    summary = f"{result.passed} passed, {result.failed} failed"
    if result.skips:
        summary += f", {result.skips} skipped"
    print(summary)
    return 1 if result.failed or result.testsRun == 0 else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
