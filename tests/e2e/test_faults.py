"""Writes that cannot happen are reported, and the old file stays whole:
the builder's and the viewer's, and vesperin.exe's through the same write.

data.txt and the sealed file are made unwritable in the two ways a user
meets: a directory of that name stands in the file's place, or another
program holds the file open (holdfile.exe, which opens it with the sharing
given). Tests run as root, so file permissions would stop nothing.

Measured under Wine (and what the programs rely on): replacing a file that
another process holds open fails with ERROR_ACCESS_DENIED whatever sharing
the holder allows, even FILE_SHARE_DELETE, and opening it for writing fails
with ERROR_SHARING_VIOLATION; the holder keeps reading the old bytes.
"""

import errno
import subprocess
import unittest

import reading_rules as rules
from harness import HOLDFILE, SEALED, SEALED_NAME, SEALING_TITLE, E2ETestCase, find_program, gbk, wait_for
from ids import IDC_MAIN_EDIT, IDC_SEALING_CONFIRM, IDC_SEALING_PASSWORD, IDM_OPEN, IDM_SAVE, IDM_SEAL
from timeserver import Reply, TimeServer

BUILDER = find_program("builder.exe")
VIEWER = find_program("viewer.exe")
VESPERIN_EXE = find_program("vesperin.exe")


SAVED = gbk("信息已保存到程序同目录内 文件名：data.txt")
FAILED = gbk("失败")


def save_failed(cause):
    return gbk(f"保存失败：无法写入程序同目录内的 data.txt（{cause}），原来的文件没有改动。")


def seal_failed(cause):
    return gbk(f"生成失败：无法写入程序目录下的 已经生成加密文件_请改名.exe（{cause}），原来的文件没有改动，文件没有生成。")


DISK_FULL = "磁盘已满"
READ_ONLY = "文件夹是只读的，或没有写入的权限"
IN_USE = "文件正被其他程序使用"

# More than the 255 bytes a Save once kept: the whole box must survive.
NOTES = gbk("要保存的笔记，第一行。\r\n") * 20 + b"end"
OLD_NOTES = rules.encipher(gbk("旧的笔记"), b"3C00")


class FaultTestCase(E2ETestCase):
    def small_disk(self, options):
        """A small file system of its own (tmpfs: the tests run as root;
        without mount the test is skipped)."""
        folder = self.dir / "disk"
        folder.mkdir()
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", options, "vesperin-test", str(folder)],
                                 capture_output=True, timeout=30)
        if mounted.returncode != 0:
            self.skipTest(f"cannot mount a small file system: {mounted.stderr.decode(errors='replace').strip()}")
        # After tearDown has ended the programs that run from it.
        self.addCleanup(lambda: subprocess.run(["umount", str(folder)], capture_output=True, timeout=30).returncode
                        and subprocess.run(["umount", "-l", str(folder)], capture_output=True, timeout=30))
        return folder

    def expect_failure_box(self, app, title):
        """The write is reported as failed: an error icon, a text of failure,
        never the confirmation; a fatal error would fail here too."""
        box = app.msgbox(timeout=30)
        icon = self.env.icon_kind(box)
        self.driver.dismiss(box)
        text = box.text.decode("gbk", "replace")
        self.assertEqual(box.title, title, text)
        self.assertNotIn(box.text, (SAVED, SEALED))
        self.assertIn(FAILED, box.text, text)
        self.assertEqual(icon, "error", text)

    def expect_box(self, app, text, title):
        box = app.msgbox(timeout=30)
        self.driver.dismiss(box)
        self.assertEqual((box.title, box.text), (title, text))

    def listing(self, directory):
        return sorted(p.name for p in directory.iterdir())

    def check_save_faults(self, app, main):
        """Save (the same command in both programs) with data.txt unwritable
        in each way, then writable again."""
        data = app.dir / "data.txt"
        self.driver.set_text(main.hwnd, NOTES, id=IDC_MAIN_EDIT)
        cases = [
            # (name, share of the holder or None for a directory)
            ("a directory stands in its place", None),
            ("held open, nothing shared", ""),
            ("held open, reading shared", "r"),
            ("held open, everything shared", "rwd"),
        ]
        for name, share in cases:
            with self.subTest(name):
                if share is None:
                    data.mkdir()
                    (data / "inside.txt").write_bytes(b"kept")
                else:
                    data.write_bytes(OLD_NOTES)
                    holder = self.hold(data, share)
                before = self.listing(app.dir)
                self.driver.command(main.hwnd, IDM_SAVE)
                self.expect_failure_box(app, gbk("提示"))
                # Nothing changed: the old file (or directory) as it was, no
                # temporary file left beside it, the edit box untouched.
                self.assertEqual(self.listing(app.dir), before)
                if share is None:
                    self.assertEqual(self.listing(data), ["inside.txt"])
                    self.assertEqual((data / "inside.txt").read_bytes(), b"kept")
                    (data / "inside.txt").unlink()
                    data.rmdir()
                else:
                    self.assertEqual(data.read_bytes(), OLD_NOTES)
                    holder.stop()
                    data.unlink()
                self.assertEqual(self.driver.text(main.hwnd, id=IDC_MAIN_EDIT), NOTES)
        with self.subTest("writable again"):
            data.write_bytes(OLD_NOTES)
            self.driver.command(main.hwnd, IDM_SAVE)
            self.expect_box(app, SAVED, gbk("提示"))
            self.assertEqual(rules.notes_open(data.read_bytes()), NOTES)
            self.assertEqual(self.listing(app.dir), sorted([app.exe.name, "data.txt"]))


# ---- Save: data.txt ---------------------------------------------------------

@unittest.skipUnless(BUILDER and HOLDFILE, "builder.exe or holdfile.exe not built")
class SaveFaultTests(FaultTestCase):
    def test_builder_save(self):
        app = self.start(BUILDER)
        main = app.window()
        self.check_save_faults(app, main)
        self.driver.close(main.hwnd)
        self.assertExitCode(app, 0)

    def test_open_of_unreadable_data_txt_empties_the_box(self):
        # A notes file that cannot be opened reads as no bytes: the box is
        # emptied, without a message, and the file is left alone.
        app = self.start(BUILDER)
        main = app.window()
        data = app.dir / "data.txt"
        for name, share in [("a directory", None), ("held open, nothing shared", "")]:
            with self.subTest(name):
                if share is None:
                    data.mkdir()
                else:
                    data.write_bytes(OLD_NOTES)
                    holder = self.hold(data, share)
                self.driver.set_text(main.hwnd, NOTES, id=IDC_MAIN_EDIT)
                self.driver.command(main.hwnd, IDM_OPEN)
                wait_for(lambda: self.driver.text(main.hwnd, id=IDC_MAIN_EDIT) == b"", timeout=30,
                         message="an emptied box")
                self.assertNoMessageBox(app, main.hwnd, IDC_MAIN_EDIT)
                if share is None:
                    self.assertTrue(data.is_dir())
                    data.rmdir()
                else:
                    self.assertEqual(data.read_bytes(), OLD_NOTES)
                    holder.stop()
                    data.unlink()
        self.driver.close(main.hwnd)
        self.assertExitCode(app, 0)


@unittest.skipUnless(VIEWER and HOLDFILE, "viewer.exe or holdfile.exe not built")
class ViewerSaveFaultTests(FaultTestCase):
    def test_viewer_save(self):
        # The viewer's Save is the same command: the same reports.
        source = self.dir / "sealed.bin"
        source.write_bytes(rules.sealed_file(VIEWER.read_bytes(), rules.seal_header(b"", gbk("2013年1月1日")),
                                             gbk("信")))
        with TimeServer(Reply.date("Thu, 25 Apr 2013 03:41:25 GMT"), lifetime=300) as server:
            app = self.start(source, subdir="viewer", name="sealed.exe", env={"http_proxy": server.url})
            main = app.window(title=gbk("Vesperin V1.1  -  Quillmere"), timeout=45)
            self.check_save_faults(app, main)
            self.driver.close(main.hwnd)
            self.assertExitCode(app, 0)


# ---- Sealing: 已经生成加密文件_请改名.exe --------------------------------------

@unittest.skipUnless(BUILDER and VIEWER and HOLDFILE, "builder.exe, viewer.exe or holdfile.exe not built")
class SealedFileFaultTests(FaultTestCase):
    def open_sealing(self, app, main, message):
        dialog = super().open_sealing(app, main, message)
        self.driver.set_text(dialog.hwnd, b"pw", id=IDC_SEALING_PASSWORD)
        return dialog

    def seal(self, app, dialog):
        self.driver.click(dialog.hwnd, id=IDC_SEALING_CONFIRM)

    def test_unwritable_sealed_file(self):
        app = self.start(BUILDER)
        main = app.window()
        target = app.dir / SEALED_NAME
        image = VIEWER.read_bytes()

        # A first seal gives the old file that the faults must not touch.
        dialog = self.open_sealing(app, main, gbk("第一封信"))
        self.seal(app, dialog)
        self.expect_box(app, SEALED, gbk("信息"))
        old = target.read_bytes()
        self.assertTrue(old.startswith(image))
        self.assertEqual(rules.Seal(old).message, gbk("第一封信"))
        self.driver.close(dialog.hwnd)
        self.driver.wait_gone(dialog.hwnd)

        dialog = self.open_sealing(app, main, gbk("第二封信"))
        cases = [("held open, nothing shared", ""), ("held open, everything shared", "rwd"),
                 ("a directory stands in its place", None)]
        for name, share in cases:
            with self.subTest(name):
                if share is None:
                    target.unlink()
                    target.mkdir()
                    (target / "inside.txt").write_bytes(b"kept")
                else:
                    holder = self.hold(target, share)
                before = self.listing(app.dir)
                self.seal(app, dialog)
                self.expect_failure_box(app, gbk("信息"))
                self.assertEqual(self.listing(app.dir), before)
                if share is None:
                    self.assertEqual((target / "inside.txt").read_bytes(), b"kept")
                    (target / "inside.txt").unlink()
                    target.rmdir()
                    target.write_bytes(old)
                else:
                    self.assertEqual(target.read_bytes(), old)
                    holder.stop()
        with self.subTest("writable again"):
            self.seal(app, dialog)
            self.expect_box(app, SEALED, gbk("信息"))
            new = target.read_bytes()
            self.assertTrue(new.startswith(image))
            seal = rules.Seal(new)
            self.assertEqual((seal.password, seal.message), (b"pw", gbk("第二封信")))
            self.assertEqual(self.listing(app.dir), sorted([app.exe.name, SEALED_NAME]))
        self.driver.close(dialog.hwnd)
        self.driver.wait_gone(dialog.hwnd)
        self.driver.close(main.hwnd)
        self.assertExitCode(app, 0)


# ---- What the messages say ---------------------------------------------------

def fill_with_data(folder):
    """Writes a file until the file system has no room left."""
    with open(folder / "filler.bin", "wb", buffering=0) as f:
        for size in (1 << 20, 1 << 12, 1):
            try:
                while True:
                    f.write(b"\xff" * size)
            except OSError as error:
                if error.errno != errno.ENOSPC:
                    raise


def fill_with_files(folder):
    """Creates empty files until the file system has no inode left."""
    (folder / "inodes").mkdir()
    for n in range(100000):
        try:
            (folder / "inodes" / str(n)).touch()
        except OSError as error:
            if error.errno == errno.ENOSPC:
                return
            raise
    raise AssertionError("the inodes did not run out")


def make_read_only(folder):
    subprocess.run(["mount", "-o", "remount,ro", str(folder)], check=True, capture_output=True, timeout=30)


@unittest.skipUnless(BUILDER and VIEWER and HOLDFILE, "builder.exe, viewer.exe or holdfile.exe not built")
class WriteErrorCauseTests(FaultTestCase):
    """Each failed write names what the system reported, in the words the
    user can act on, and the old file stays byte for byte. The full disk
    and the read-only folder are small file systems of their own (tmpfs:
    the tests run as root; without mount they are skipped)."""

    def check_cause(self, folder, fault, cause):
        """The builder in `folder` saves data.txt and seals once, then after
        fault(folder) does both again: each says `cause`, and both old
        files stay as they were."""
        app = self.env.program(BUILDER, folder).start()
        main = app.window()
        data = folder / "data.txt"
        target = folder / SEALED_NAME
        self.driver.set_text(main.hwnd, NOTES, id=IDC_MAIN_EDIT)
        self.driver.command(main.hwnd, IDM_SAVE)
        self.expect_box(app, SAVED, gbk("提示"))
        old_notes = data.read_bytes()
        self.driver.command(main.hwnd, IDM_SEAL)
        dialog = app.window(title=SEALING_TITLE)
        self.driver.click(dialog.hwnd, id=IDC_SEALING_CONFIRM)
        self.expect_box(app, SEALED, gbk("信息"))
        old_seal = target.read_bytes()

        fault(folder)
        before = self.listing(folder)
        self.driver.click(dialog.hwnd, id=IDC_SEALING_CONFIRM)
        self.expect_cause(app, seal_failed(cause), gbk("信息"))
        self.driver.close(dialog.hwnd, wait=True)
        self.driver.set_text(main.hwnd, gbk("新的笔记"), id=IDC_MAIN_EDIT)
        self.driver.command(main.hwnd, IDM_SAVE)
        self.expect_cause(app, save_failed(cause), gbk("提示"))
        self.assertEqual(data.read_bytes(), old_notes)
        self.assertEqual(target.read_bytes(), old_seal)
        self.assertEqual(self.listing(folder), before, "no temporary file is left")
        self.driver.close(main.hwnd)
        self.assertExitCode(app, 0)

    def expect_cause(self, app, text, title):
        box = app.msgbox(timeout=30)
        icon = self.env.icon_kind(box)
        self.driver.dismiss(box)
        self.assertEqual((box.title, box.text.decode("gbk", "replace")), (title, text.decode("gbk")))
        self.assertEqual(icon, "error")

    def test_disk_full(self):
        self.check_cause(self.small_disk("size=2m,mode=0777"), fill_with_data, DISK_FULL)

    def test_no_free_inodes(self):
        self.check_cause(self.small_disk("size=8m,nr_inodes=64,mode=0777"), fill_with_files, DISK_FULL)

    def test_read_only_folder(self):
        self.check_cause(self.small_disk("size=8m,mode=0777"), make_read_only, READ_ONLY)

    def test_held_open_target(self):
        folder = self.dir / "held"
        holders = []

        def hold_both(folder):
            holders.extend(self.hold(folder / name, "r") for name in (SEALED_NAME, "data.txt"))

        self.check_cause(folder, hold_both, IN_USE)
        for holder in holders:
            holder.stop()


@unittest.skipUnless(VESPERIN_EXE and VIEWER and HOLDFILE, "vesperin.exe, viewer.exe or holdfile.exe not built")
class ConsoleWriteErrorCauseTests(FaultTestCase):
    """vesperin.exe meets the same faults with exit code 6 and one line that
    names the cause; the earlier sealed file stays byte for byte and no
    temporary file is left."""

    def seal(self, folder):
        done = subprocess.run(["wine", str(VESPERIN_EXE), "seal", "letter.txt", "--opens", "2031-02-03",
                               "--password-file", "pw.txt"], cwd=folder, env=self.env.environ,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=120, start_new_session=True)
        return done.returncode, done.stdout.decode("utf-8", "replace"), done.stderr.decode("utf-8", "replace")

    def check_console_cause(self, folder, fault, cause):
        folder.mkdir(exist_ok=True)
        (folder / "letter.txt").write_text("信", encoding="utf-8")
        (folder / "pw.txt").write_text("Zq7wx\n", encoding="utf-8")
        code, out, err = self.seal(folder)
        self.assertEqual(code, 0, err)
        target = folder / SEALED_NAME
        earlier = target.read_bytes()
        fault(folder)
        before = self.listing(folder)
        code, out, err = self.seal(folder)
        self.assertEqual(code, 6, err)
        self.assertEqual(out, "")
        self.assertEqual(err, f'vesperin seal: cannot write "{SEALED_NAME}": {cause}; nothing was changed\n')
        self.assertEqual(target.read_bytes(), earlier)
        self.assertEqual(self.listing(folder), before, "no temporary file is left")

    def test_disk_full(self):
        self.check_console_cause(self.small_disk("size=2m,mode=0777"), fill_with_data, "the disk is full")

    def test_no_free_inodes(self):
        self.check_console_cause(self.small_disk("size=8m,nr_inodes=64,mode=0777"), fill_with_files,
                                 "the disk is full")

    def test_read_only_folder(self):
        self.check_console_cause(self.small_disk("size=8m,mode=0777"), make_read_only,
                                 "the folder is read-only, or there is no right to write there")

    def test_held_target(self):
        holders = []
        self.check_console_cause(self.dir / "held", lambda folder: holders.append(self.hold(folder / SEALED_NAME, "r")),
                                 "in use by another program")
        for holder in holders:
            holder.stop()


if __name__ == "__main__":
    unittest.main()
