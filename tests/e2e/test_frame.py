"""The process frame under Wine: its out-of-memory message, the exit
callback on every way out, exit code 0, and the release rule. A small probe
program in the same frame provokes each case by the word on its command
line."""
import unittest

from harness import E2ETestCase, find_program, gbk

PROBE = find_program("frame_probe.exe")


@unittest.skipUnless(PROBE, "frame_probe.exe not built")
class FrameTests(E2ETestCase):
    def run_probe(self, word):
        return self.start(PROBE, subdir=word, args=(word,))

    def test_out_of_memory_shows_its_box_runs_the_callback_and_exits_0(self):
        app = self.run_probe("no-memory")
        box = app.msgbox(timeout=20)
        self.assertEqual(box.title, b"error")
        self.assertEqual(box.text, gbk("内存不足"))
        self.assertEqual(self.env.icon_kind(box), "error")
        self.driver.dismiss(box)
        self.assertExitCode(app, 0)
        self.assertEqual((app.dir / "callback.txt").read_bytes(), b"ran")

    def test_every_way_out_runs_the_callback_once_and_exits_0(self):
        for word in ("nothing", "exit-here"):
            with self.subTest(word):
                app = self.run_probe(word)
                self.assertExitCode(app, 0)
                self.assertEqual((app.dir / "callback.txt").read_bytes(), b"ran")

    def test_release_frees_only_heap_blocks(self):
        app = self.run_probe("release")
        self.assertExitCode(app, 0)
        # The constant was still intact after the releases around it.
        self.assertEqual((app.dir / "release.txt").read_bytes(), b"constant")


if __name__ == "__main__":
    unittest.main()
