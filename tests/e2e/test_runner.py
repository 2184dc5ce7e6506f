"""The e2e runner's verdicts: a test counts once, and a failure in any of
its subtests makes it failed whatever its other subtests did, so that no
failure reaches the summary as a skip or a pass."""

import io
import unittest
from unittest import mock

import run


class RunnerVerdicts(unittest.TestCase):
    class Sample(unittest.TestCase):
        # Nested, so that discovery does not run it as a test of its own.
        def test_fail_then_skip(self):
            with self.subTest("fails"):
                self.fail("a failure")
            with self.subTest("skips"):
                self.skipTest("nothing to run")

        def test_skip_then_fail(self):
            with self.subTest("skips"):
                self.skipTest("nothing to run")
            with self.subTest("fails"):
                self.fail("a failure")

        def test_pass_then_skip(self):
            with self.subTest("passes"):
                pass
            with self.subTest("skips"):
                self.skipTest("nothing to run")

        def test_passes(self):
            pass

    def test_a_failed_subtest_fails_its_test(self):
        rows = [
            # (test, passed, failed, skipped): as a run of chosen tests counts
            # them, and as the whole suite does, where a skip fails too
            ("test_fail_then_skip", (0, 1, 0), (0, 1, 0)),
            ("test_skip_then_fail", (0, 1, 0), (0, 1, 0)),
            ("test_pass_then_skip", (0, 0, 1), (0, 1, 0)),
            ("test_passes", (1, 0, 0), (1, 0, 0)),
        ]
        for name, chosen, whole in rows:
            for complete, counts in ((False, chosen), (True, whole)):
                with self.subTest(name, whole_suite=complete), mock.patch.object(run, "COMPLETE", complete), \
                        mock.patch.object(run.harness, "screenshot_failure", lambda test_id: None):
                    result = run.Result(io.StringIO(), True, 0)
                    self.Sample(name).run(result)
                    self.assertEqual((result.passed, result.failed, result.skips), counts)

if __name__ == "__main__":
    unittest.main()
