"""The builder started from the user's temporary folder, as Explorer starts
it from inside a zip ("%TEMP%\\Temp1_<zip name>\\"): before its main window
it says once that what it writes there will be deleted and how to avoid
it, then works as always, and a sealed file written there names the folder
in its message. Started anywhere else it shows nothing new.

%TEMP% is often given in 8.3 form, and a program can be started by one, so
the rows reach the folder by long and by 8.3 names; the prefix's %TEMP%
(HKCU\\Environment) is set for the programs each test starts and put back
after it. A probe program runs the check alone on a table of paths that
tells the folders apart as the rules say: long forms, whole names, any
case, and as given when a path cannot be made long.
"""

import subprocess
import unittest
from pathlib import Path, PureWindowsPath

import harness
import reading_rules as rules
import test_sealing as road
from harness import SEALED, SEALED_NAME, E2ETestCase, find_program, gbk
import test_builder_strong as strong
from ids import IDC_MAIN_EDIT, IDC_SEALING_CONFIRM, IDC_SEALING_STRONG, IDC_STRONG_NOTICE_GO_ON, IDM_OPEN, IDM_SAVE
from test_builder import CAPTION, SAVED

BUILDER = find_program("builder.exe")
VIEWER = find_program("viewer.exe")
PROBE = find_program("temporary_folder_probe.exe")

LETTER = gbk("亲爱的小雨：\r\n等你打开这封信的时候，春天应该已经来了。\r\n永远爱你的爸爸")
PASSWORD = gbk("芝麻开门")
EXPLORER_FOLDER = "Temp1_vesperin-1.1-win32.zip"


def warning(folder):
    """The start-up warning's text for a builder in `folder` (str)."""
    return ("本程序正在一个临时文件夹里运行：\n" + folder +
            "\n\n从压缩包里直接双击 builder.exe 时就会这样。在这里生成的加密文件和保存的 data.txt "
            "都会写进这个文件夹，而 Windows 过后会把它删掉，信也就跟着没了。\n\n"
            "请先把整个压缩包解压到你自己的文件夹里（比如桌面或“文档”），再从那里运行 builder.exe。\n\n"
            "关掉这个提示后仍可以照常使用，但生成的文件请马上复制出来。")


def sealed_in(folder, sealed=SEALED.decode("gbk"), files="这个文件"):
    """The message of a seal written into the temporary folder `folder`:
    `sealed` says what was written, `files` which files to copy out."""
    return (sealed + "\n\n程序目录是一个临时文件夹，Windows 过后会把它删掉：\n" + folder +
            f"\n\n请马上把{files}复制到你自己的文件夹里（比如桌面）。")


class TemporaryFolderCase(E2ETestCase):
    """Folders on the prefix's drive C:, and its %TEMP% for the programs
    a test starts."""

    def setUp(self):
        super().setUp()
        # A folder of this test's own on drive C:, reached by its C: path.
        self.c_name = f"vesperin-{self.dir.name[:3]}"
        self.drive_c(self.c_name).mkdir()

    def drive_c(self, *parts):
        """The Unix path of C:\\<parts> (Wine's drive C: is the prefix's drive_c)."""
        return Path(self.env.prefix, "drive_c", *parts)

    def on_c(self, *parts):
        """The Windows path C:\\<this test's folder>\\<parts>, made on disk."""
        self.drive_c(self.c_name, *parts).mkdir(parents=True, exist_ok=True)
        return PureWindowsPath("C:\\", self.c_name, *parts)

    def unix(self, path):
        """The Unix path of a C: path of this test."""
        assert path.drive.upper() == "C:", path
        return self.drive_c(*path.parts[1:])

    def windows_of(self, path):
        """The Windows path of a Unix one: on C: inside the prefix, else on Z:."""
        path = Path(path)
        if path.is_relative_to(self.drive_c()):
            return PureWindowsPath("C:\\", *path.relative_to(self.drive_c()).parts)
        return PureWindowsPath(harness.windows_path(path))

    def wine(self, *argv):
        with open(self.env.root / "reg.log", "ab") as log:
            done = subprocess.run(["wine", *argv], env=self.env.environ, cwd=self.env.root,
                                  stdin=subprocess.DEVNULL, stdout=log, stderr=log, timeout=60)
        self.assertEqual(done.returncode, 0, argv)

    def restore_environment(self):
        """The session's %TEMP% and %TMP% back, and read back to prove it;
        when that fails, the shared prefix is given up, so that no later
        test runs with this one's temporary folder."""
        try:
            self.wine("reg", "import", str(self._saved_environment))
            after = self.dir / "environment-after.reg"
            self.wine("reg", "export", r"HKCU\Environment", str(after), "/y")
            self.assertEqual(after.read_bytes(), self._saved_environment.read_bytes(),
                             "HKCU\\Environment as it was before the test")
        except BaseException:
            harness.discard_session()
            raise

    def set_temporary_folder(self, path):
        """%TEMP% and %TMP% of the programs started from now on; the
        session's own come back after the test."""
        if not hasattr(self, "_saved_environment"):
            self._saved_environment = self.dir / "environment.reg"
            self.wine("reg", "export", r"HKCU\Environment", str(self._saved_environment), "/y")
            self.addCleanup(self.restore_environment)
        value = str(path).replace("\\", "\\\\").replace('"', '\\"')
        reg = self.dir / "temporary.reg"
        reg.write_bytes(b"\xff\xfe" + "\r\n".join([
            "Windows Registry Editor Version 5.00", "",
            r"[HKEY_CURRENT_USER\Environment]", f'"TEMP"="{value}"', f'"TMP"="{value}"', "", ""]).encode("utf-16-le"))
        self.wine("reg", "import", str(reg))


@unittest.skipUnless(BUILDER and VIEWER, "builder.exe and viewer.exe not built")
class BuilderInTemporaryFolderTests(TemporaryFolderCase):
    def seal(self, app, main):
        """Seals LETTER; returns the message box that answers, dismissed,
        what its icon showed, and the sealing dialog."""
        dialog = self.open_sealing(app, main, LETTER)
        box = self.press_seal(app, dialog, PASSWORD)
        icon = self.env.icon_kind(box)
        self.driver.dismiss(box)
        return box, icon, dialog

    def save_and_open(self, app, main):
        """Save and Open work there as always, with the usual message."""
        d = self.driver
        notes = gbk("记事：钥匙在书房第二个抽屉")
        d.set_text(main.hwnd, notes, id=IDC_MAIN_EDIT)
        d.command(main.hwnd, IDM_SAVE)
        box = app.msgbox(timeout=20)
        self.assertEqual((box.title, box.text), (gbk("提示"), SAVED))
        self.assertFalse(box.icon)
        d.dismiss(box)
        self.assertEqual(rules.decipher((app.dir / "data.txt").read_bytes()), notes)
        d.set_text(main.hwnd, b"", id=IDC_MAIN_EDIT)
        d.command(main.hwnd, IDM_OPEN, wait=True)
        self.assertEqual(d.text(main.hwnd, id=IDC_MAIN_EDIT), notes)

    def assertSealedBeside(self, app):
        sealed = road.Seal((app.dir / SEALED_NAME).read_bytes(), VIEWER.read_bytes())
        self.assertEqual((sealed.password, sealed.message), (PASSWORD, LETTER))

    def close(self, app, *windows):
        for window in windows:
            self.driver.close(window.hwnd)
            self.driver.wait_gone(window.hwnd)
        self.assertExitCode(app, 0)

    def test_warns_before_the_main_window_then_works_and_names_the_folder(self):
        rows = [
            # (label, folder under %TEMP%, %TEMP% given in 8.3 form, started by its 8.3 path)
            ("Explorer's folder for the zip", EXPLORER_FOLDER, False, False),
            ("started through its 8.3 path", EXPLORER_FOLDER, False, True),
            ("%TEMP% given in 8.3 form", EXPLORER_FOLDER, True, False),
            ("an archive program's folder", "Rar$EXa4712.39184\\vesperin-1.1-win32", False, False),
            ("a zip named in Korean", "Temp1_편지.zip", False, False),
            ("%TEMP% itself", "", False, False),
        ]
        for i, (label, below, short_temporary, by_short_path) in enumerate(rows):
            with self.subTest(label):
                # A user's folder of its own for each row, so that one row's
                # failure leaves the next its own builder.
                temporary = self.on_c(f"user {i}", "Local Settings", "Temp")
                given = self.driver.short_path(temporary) if short_temporary else temporary
                if short_temporary:
                    self.assertNotEqual(given, temporary)
                self.set_temporary_folder(given)
                folder = PureWindowsPath(temporary, *below.split("\\")) if below else temporary
                self.unix(folder).mkdir(parents=True, exist_ok=True)
                builder = PureWindowsPath(folder, "builder.exe")
                app = self.env.program(BUILDER, self.unix(folder))
                by = self.driver.short_path(builder) if by_short_path else builder
                if by_short_path:
                    self.assertNotEqual(str(by).lower(), str(builder).lower())
                app.start(by=by)

                box = app.msgbox(timeout=20)
                # Before the main window: the box is the program's only window.
                self.assertEqual([w.hwnd for w in self.driver.windows(cls="#32770", pid=app.winpid, visible=None)],
                                 [box.hwnd])
                self.assertEqual((box.wtitle, box.wtext), ("请先解压", warning(str(folder))))
                self.assertEqual(self.env.icon_kind(box), "warning")
                self.assertEqual(box.buttons, [(1, gbk(harness.OK_BUTTON))])
                self.driver.dismiss(box)

                main = app.window()
                self.assertEqual(main.title, CAPTION)
                self.assertNoMessageBox(app, main.hwnd, IDC_MAIN_EDIT, "said once")
                self.save_and_open(app, main)
                box, icon, dialog = self.seal(app, main)
                self.assertEqual((box.wtitle, box.wtext, icon), ("信息", sealed_in(str(folder)), "warning"))
                self.assertSealedBeside(app)
                self.close(app, dialog, main)

    def test_a_strong_seal_with_its_recovery_key_names_both_files(self):
        # The key goes with the folder too: both files are to be copied out.
        temporary = self.on_c("user", "Local Settings", "Temp")
        self.set_temporary_folder(temporary)
        folder = PureWindowsPath(temporary, EXPLORER_FOLDER)
        self.unix(folder).mkdir(parents=True)
        app = self.env.program(BUILDER, self.unix(folder))
        app.start(by=PureWindowsPath(folder, "builder.exe"))
        self.driver.dismiss(app.msgbox(timeout=20))
        main = app.window()
        dialog = self.open_sealing(app, main, LETTER)
        self.driver.click(dialog.hwnd, id=IDC_SEALING_STRONG, wait=True)
        self.driver.click(dialog.hwnd, id=IDC_SEALING_CONFIRM)
        notice = self.driver.find(cls="#32770", title=gbk(strong.NOTICE_TITLE), pid=app.winpid, timeout=20)
        self.driver.click(notice.hwnd, id=IDC_STRONG_NOTICE_GO_ON)
        box = app.msgbox(timeout=60)
        icon = self.env.icon_kind(box)
        self.driver.dismiss(box)
        self.assertEqual((box.wtitle, box.wtext, icon),
                         ("信息", sealed_in(str(folder), strong.SEALED_TEXTS["new"], "这两个文件"), "warning"))
        self.assertTrue((app.dir / strong.KEY_NAME).is_file())
        self.close(app, dialog, main)

    def test_anywhere_else_shows_nothing_new(self):
        temporary = self.on_c("Local Settings", "Temp")
        rows = [
            # (label, folder, %TEMP% as given)
            ("an ordinary folder", self.dir / "ordinary", temporary),
            ("Explorer's name outside %TEMP%", self.dir / EXPLORER_FOLDER, temporary),
            ("a folder whose name begins like %TEMP%'s", self.on_c("Local Settings", "Temp2", "x"), temporary),
            ("the same, %TEMP% given in 8.3 form", self.on_c("Local Settings", "Temporary"),
             self.driver.short_path(temporary)),
            ("the folder above %TEMP%", temporary.parent, temporary),
        ]
        for label, folder, given in rows:
            with self.subTest(label):
                self.set_temporary_folder(given)
                if isinstance(folder, PureWindowsPath):
                    folder = self.unix(folder)
                app = self.env.program(BUILDER, folder)
                app.start(by=PureWindowsPath(self.windows_of(folder), "builder.exe"))
                main = app.window()
                self.assertEqual(main.title, CAPTION)
                self.assertNoMessageBox(app, main.hwnd, IDC_MAIN_EDIT)
                self.save_and_open(app, main)
                box, icon, dialog = self.seal(app, main)
                self.assertEqual((box.title, box.text, icon), (gbk("信息"), SEALED, "information"))
                self.assertSealedBeside(app)
                self.close(app, dialog, main)


@unittest.skipUnless(PROBE, "temporary_folder_probe.exe not built")
class TemporaryFolderRulesTests(TemporaryFolderCase):
    def answers(self, cases):
        """What the check answers for each (folder, temporary folder)."""
        work = self.dir / "probe"
        work.mkdir()
        lines = [f"{folder}\t{temporary}" for folder, temporary in cases]
        (work / "cases.txt").write_bytes("\n".join(lines).encode("utf-16-le"))
        app = self.env.program(PROBE, work).start()
        self.assertExitCode(app, 0)
        return (work / "answers.txt").read_bytes().decode("utf-16-le").split("\n")[:-1]

    def test_folders_inside_and_outside(self):
        temp = self.on_c("Local Settings", "Temp")
        zip_folder = self.on_c("Local Settings", "Temp", EXPLORER_FOLDER)
        deep = self.on_c("Local Settings", "Temp", *[f"{i}-a folder name of some length" for i in range(10)])
        self.assertGreater(len(str(deep)), 300)
        sibling = self.on_c("Local Settings", "Temp2")
        short = self.driver.short_path
        rows = [
            # (label, folder, temporary folder, answer: the folder's long form, or "" for outside)
            ("the folder itself", temp, temp, temp),
            ("final backslashes", f"{zip_folder}\\", f"{temp}\\", zip_folder),
            ("deep inside, beyond MAX_PATH", deep, temp, deep),
            ("a sibling whose name begins like it", sibling, temp, ""),
            ("the folder above it", temp.parent, temp, ""),
            ("the folder given in 8.3 form", short(zip_folder), temp, zip_folder),
            ("the temporary folder given in 8.3 form", zip_folder, short(temp), zip_folder),
            ("both in 8.3 form", short(zip_folder), short(temp), zip_folder),
            ("beyond MAX_PATH, in 8.3 form", short(deep), short(temp), deep),
            ("8.3 forms of the sibling and of it", short(sibling), short(temp), ""),
            ("names that do not exist, compared as given, in any case",
             r"C:\nowhere\TEMP\Temp1_x.zip", "c:\\NOWHERE\\temp\\", r"C:\nowhere\TEMP\Temp1_x.zip"),
            ("names beyond ASCII, in any case", "C:\\Users\\Ölaf Σοφία Юлия\\Temp\\x",
             "c:\\users\\ölaf σοφία юлия\\TEMP", "C:\\Users\\Ölaf Σοφία Юлия\\Temp\\x"),
            ("names beyond ASCII that differ", "C:\\Users\\Ölaf\\Temp\\x", "C:\\Users\\Olaf\\Temp", ""),
            ("a sibling that does not exist", r"C:\nowhere\Temp2", r"C:\nowhere\Temp", ""),
            ("an 8.3 name that cannot be made long", r"C:\NOWHER~1\Temp\x", r"C:\nowhere\Temp", ""),
            ("another drive", r"D:" + str(zip_folder)[2:], temp, ""),
            ("a network share", r"\\server\share\Temp\x", r"\\server\share\Temp", r"\\server\share\Temp\x"),
            ("a drive's root is no temporary folder", zip_folder, "C:\\", ""),
            ("a drive's root without its backslash", zip_folder, "C:", ""),
        ]
        answers = self.answers([(folder, temporary) for _, folder, temporary, _ in rows])
        self.assertEqual(len(answers), len(rows))
        for (label, _, _, expected), answer in zip(rows, answers):
            with self.subTest(label):
                self.assertEqual(answer, str(expected))


if __name__ == "__main__":
    unittest.main()
