"""The process frame under Wine: its out-of-memory message and exit code 0
on every way out. A small probe program in the same frame provokes each
case by the word on its command line."""
import unittest

from harness import E2ETestCase, find_program, gbk

PROBE = find_program("frame_probe.exe")


@unittest.skipUnless(PROBE, "frame_probe.exe not built")
class FrameTests(E2ETestCase):
    def run_probe(self, word):
        return self.start(PROBE, subdir=word, args=(word,))

    def test_out_of_memory_shows_its_box_and_exits_0(self):
        app = self.run_probe("no-memory")
        box = app.msgbox(timeout=20)
        self.assertEqual(box.title, b"error")
        self.assertEqual(box.text, gbk("内存不足"))
        self.assertEqual(self.env.icon_kind(box), "error")
        self.driver.dismiss(box)
        self.assertExitCode(app, 0)

    def test_every_way_out_exits_0(self):
        for word in ("nothing", "exit-here"):
            with self.subTest(word):
                self.assertExitCode(self.run_probe(word), 0)


if __name__ == "__main__":
    unittest.main()
