"""The process frame under Wine: its fatal-error, out-of-memory and
system-function messages, the exit callback on every way out, exit code 0,
and the release rule. A small probe program in the same frame provokes each
case by the word on its command line."""
import re
import unittest

from harness import E2ETestCase, find_program, gbk

PROBE = find_program("frame_probe.exe")


@unittest.skipUnless(PROBE, "frame_probe.exe not built")
class FrameTests(E2ETestCase):
    def run_probe(self, word):
        return self.start(PROBE, subdir=word, args=(word,))

    def test_fatal_ways_out_show_their_message_run_the_callback_and_exit_0(self):
        cases = [
            # (word, title, text pattern, icon kind)
            ("fatal-index", b"error", rb"program internal error number is 1\. \(0x[0-9A-F]+h\)", "error"),
            ("fatal-kind", b"error", rb"program internal error number is 100\. \(0x[0-9A-F]+h\)", "error"),
            ("no-memory", b"error", re.escape(gbk("内存不足")), "error"),
            ("no-module", b"DLL ERROR",
             re.escape(gbk('同目录下无法找到DLL文件:"nosuchmodule".请与作者联系.')), "error"),
            # The name shows as it was passed, before the "@@" cut.
            ("no-function", b"DLL ERROR",
             re.escape(gbk('无法定位DLL文件:"user32"当中的"NoSuchFunction@@8"函数.')), "error"),
        ]
        for word, title, pattern, kind in cases:
            with self.subTest(word):
                app = self.run_probe(word)
                box = app.msgbox(timeout=20)
                self.assertEqual(box.title, title)
                self.assertRegex(box.text, b"^" + pattern + b"$")
                self.assertEqual(self.env.icon_kind(box), kind)
                self.driver.dismiss(box)
                self.assertExitCode(app, 0)
                self.assertEqual((app.dir / "callback.txt").read_bytes(), b"ran")

    def test_normal_end_runs_the_callback(self):
        app = self.run_probe("nothing")
        self.assertExitCode(app, 0)
        self.assertEqual((app.dir / "callback.txt").read_bytes(), b"ran")

    def test_decorated_name_resolves_to_the_function(self):
        app = self.run_probe("resolve")
        self.assertExitCode(app, 0)
        self.assertEqual((app.dir / "resolve.txt").read_bytes(), b"same")

    def test_release_frees_only_heap_blocks(self):
        app = self.run_probe("release")
        self.assertExitCode(app, 0)
        # The constant was still intact after the releases around it.
        self.assertEqual((app.dir / "release.txt").read_bytes(), b"constant")


if __name__ == "__main__":
    unittest.main()
