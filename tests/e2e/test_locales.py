"""Any folder, any name, any display language: the programs keep GBK
inside and cross into Windows as UTF-16, so a sealed file opens wherever it
lies and whatever it is called, the builder seals and keeps notes there,
and a letter sealed on one system opens byte for byte on another. A text
GBK cannot hold is refused by name and writes nothing, and a viewer that
cannot read its own file says so and ends.

Every test here runs under both E2E_LOCALE values; a program started with
LC_ALL of the other locale runs under that one's ANSI code page.
"""

import datetime
import os
import unittest

import harness
import reading_rules as rules
import test_sealing as road
import test_viewer as viewer_tests
from harness import LOCALE, SEALED, SEALED_NAME, find_program, gbk
from ids import (
    IDC_MAIN_EDIT, IDC_PROMPT_CONFIRM, IDC_PROMPT_PASSWORD, IDC_SEALING_CONFIRM, IDC_SEALING_PASSWORD, IDM_NEW,
    IDM_OPEN, IDM_SAVE)
from timeserver import Reply

BUILDER = find_program("builder.exe")
VIEWER = find_program("viewer.exe")

SAVED = gbk("信息已保存到程序同目录内 文件名：data.txt")
PROMPT_TITLE = gbk("请输入密码")
INFO = gbk("信息")
PASSWORD = gbk("芝麻开门")
LETTER = gbk("亲爱的小雨：\r\n表功能淺籠 \\ 反斜杠 / 斜杠\r\n永远爱你的爸爸")

# Names GBK cannot spell, and one it spells with a trail byte of 0x5C, the
# backslash a byte-wise path split would cut at.
TRAIL_5C = "淺籠"
assert all(c.encode("gbk")[1] == 0x5C for c in TRAIL_5C)
PLACES = [("Korean", "편지"), ("an emoji", "信🎁"), ("a GBK trail byte 0x5C", TRAIL_5C)]

# A folder path far over MAX_PATH (260) in its Windows form.
LONG_FOLDER = "/".join(f"{i}-很长的文件夹名字-{'x' * 40}" for i in range(5))

OK_LABELS = {"zh_CN.UTF-8": "确定", "en_US.UTF-8": "OK"}
OTHER_LOCALE = "en_US.UTF-8" if LOCALE.startswith("zh_CN") else "zh_CN.UTF-8"

# The viewer's clock reads a day after now: a letter sealed today opens.
TOMORROW = road.http_date(datetime.datetime.utcnow() + datetime.timedelta(days=1))


def unkeepable(what, character):
    """The message naming a character GBK cannot hold, as str."""
    return (f"{what}中的字“{character}”（U+{ord(character):04X}）无法用 GBK 编码保存，请删除或换掉这个字后再试。"
            "什么都没有写入，原来的文件没有改动。")


def unreadable_self(cause):
    return gbk(f"无法读取这个加密文件本身（{cause}），所以无法打开。请把它复制到别的文件夹后再运行。")


class LocaleCase(viewer_tests.ViewerCase):
    # -- the builder --

    def open_builder(self, subdir, env=None):
        app = self.start(BUILDER, subdir=subdir, env=env)
        return app, app.window()

    def save_and_open(self, app, main, text):
        """Save writes data.txt beside the program; New then Open bring the
        text back."""
        d = self.driver
        d.set_text(main.hwnd, text, id=IDC_MAIN_EDIT)
        d.command(main.hwnd, IDM_SAVE)
        box = app.msgbox(timeout=20)
        self.assertEqual(box.text, SAVED)
        d.dismiss(box)
        self.assertEqual(rules.decipher((app.dir / "data.txt").read_bytes()), text)
        d.command(main.hwnd, IDM_NEW, wait=True)
        self.assertEqual(d.text(main.hwnd, id=IDC_MAIN_EDIT), b"")
        d.command(main.hwnd, IDM_OPEN, wait=True)
        self.assertEqual(d.text(main.hwnd, id=IDC_MAIN_EDIT), text)

    def seal_beside(self, app, main, message, password=b"", locale=LOCALE):
        """Seals message from the builder's window; returns the sealing
        dialog, after the success message (whose OK button is labelled in
        the program's own locale)."""
        dialog = self.open_sealing(app, main, message)
        box = self.press_seal(app, dialog, password)
        self.assertEqual((box.title, box.text), (INFO, SEALED), box.text.decode("gbk", "replace"))
        self.assertEqual(box.buttons, [(1, gbk(OK_LABELS[locale]))])
        self.driver.dismiss(box)
        return dialog

    def close_builder(self, app, *windows):
        for window in windows:
            self.driver.close(window.hwnd)
            self.driver.wait_gone(window.hwnd)
        self.assertExitCode(app, 0)

    # -- the sealed file --

    def open_letter(self, sealed, subdir, name=None, password=None, reply=None, env=None, notes=False):
        """Runs a copy of the sealed file, enters the password when given,
        and returns the letter as the main window shows it; with notes, the
        viewer's Save and Open are tried there too."""
        server = self.serve(reply or Reply.date(TOMORROW))
        app = self.start(sealed, subdir=subdir, name=name, env=dict(env or {}, http_proxy=server.url))
        prompt = None
        if password is not None:
            prompt = self.prompt(app)
            self.driver.set_text(prompt.hwnd, password, id=IDC_PROMPT_PASSWORD)
            self.driver.click(prompt.hwnd, id=IDC_PROMPT_CONFIRM)
        main = self.main_window(app, after=prompt)
        letter = self.message(main)
        if notes:
            self.save_and_open(app, main, LETTER + gbk("（读后的笔记）"))
        self.close_and_end(app, main)
        return letter


@unittest.skipUnless(viewer_tests.HAVE_TOOLS, viewer_tests.WHY_SKIPPED)
class SealedFileAnywhereTests(LocaleCase):
    def test_opens_from_any_folder_and_under_any_name(self):
        # The viewer's Save and Open work there as well.
        with_password = self.seal(password=PASSWORD, stamp="2013年4月1日", message=LETTER)
        without = self.seal(stamp="2013年4月1日", message=LETTER, name="open.exe")
        rows = [(f"folder named with {label}", name, "sealed.exe") for label, name in PLACES]
        rows += [(f"file named with {label}", "plain", f"{name}.exe") for label, name in PLACES]
        rows += [("sealed file's own name", "plain", SEALED_NAME),
                 ("a path over 260 characters", LONG_FOLDER, "sealed.exe")]
        for i, (label, folder, name) in enumerate(rows):
            for sealed, password in [(with_password, PASSWORD), (without, None)]:
                with self.subTest(label, password=password is not None):
                    subdir = f"{folder}/{i}-{password is not None}"
                    letter = self.open_letter(sealed, subdir, name, password, reply=Reply.date(viewer_tests.DATE),
                                              notes=password is None)
                    self.assertTrue(letter == LETTER)


@unittest.skipUnless(BUILDER and VIEWER, "builder.exe and viewer.exe not built")
class BuilderAnywhereTests(LocaleCase):
    def test_seals_beside_itself_and_keeps_notes_in_any_folder(self):
        rows = PLACES + [("a path over 260 characters", LONG_FOLDER)]
        for label, folder in rows:
            with self.subTest(label):
                app, main = self.open_builder(folder)
                if folder == LONG_FOLDER:
                    self.assertGreater(len(harness.windows_path(app.exe)), 260)
                self.save_and_open(app, main, LETTER)
                dialog = self.seal_beside(app, main, LETTER, PASSWORD)
                self.close_builder(app, dialog, main)
                # The name on disk is the same on every system: Wine keeps
                # the UTF-16 name as UTF-8.
                self.assertIn(SEALED_NAME.encode("utf-8"), os.listdir(os.fsencode(app.dir)))
                sealed = road.Seal((app.dir / SEALED_NAME).read_bytes(), VIEWER.read_bytes())
                self.assertEqual((sealed.password, sealed.message), (PASSWORD, LETTER))
                letter = self.open_letter(app.dir / SEALED_NAME, f"{folder}/reader", SEALED_NAME, PASSWORD)
                self.assertTrue(letter == LETTER)

    def test_letter_sealed_under_one_locale_opens_under_the_other(self):
        for sealing, opening in [(LOCALE, OTHER_LOCALE), (OTHER_LOCALE, LOCALE)]:
            with self.subTest(sealed=sealing, opened=opening):
                subdir = f"sealed-{sealing[:5]}"
                app, main = self.open_builder(subdir, env={"LC_ALL": sealing})
                dialog = self.seal_beside(app, main, LETTER, PASSWORD, locale=sealing)
                self.close_builder(app, dialog, main)
                sealed = road.Seal((app.dir / SEALED_NAME).read_bytes(), VIEWER.read_bytes())
                self.assertEqual((sealed.password, sealed.message), (PASSWORD, LETTER))
                letter = self.open_letter(app.dir / SEALED_NAME, f"opened-{opening[:5]}", password=PASSWORD,
                                          env={"LC_ALL": opening})
                self.assertTrue(letter == LETTER)


@unittest.skipUnless(viewer_tests.HAVE_TOOLS, viewer_tests.WHY_SKIPPED)
class UnreadableSelfTests(LocaleCase):
    def test_a_sealed_file_too_large_to_read_says_so_and_ends(self):
        # Under Wine neither a holder (the file cannot even start then) nor a
        # lock (reads pass it) keeps a started program from its own file;
        # a file past the 2 GB the programs read does, and sparse it costs
        # no disk. Neither a password question nor an empty letter: the
        # reason, then the end with exit code 0.
        for label, password in [("with a password", PASSWORD), ("without", "")]:
            with self.subTest(label):
                sealed = self.seal(password=password, stamp="2013年4月1日", message=LETTER)
                server = self.serve()
                program = self.env.program(sealed, self.dir / label.replace(" ", "-"))
                os.truncate(program.exe, 0x80000000 + 4096)
                app = program.start(env={"http_proxy": server.url})
                box = app.msgbox(timeout=30)
                icon = self.env.icon_kind(box)
                self.driver.dismiss(box)
                self.assertEqual((box.title, box.text), (INFO, unreadable_self("系统错误代码 223")),
                                 box.text.decode("gbk", "replace"))
                self.assertEqual(icon, "error")
                self.assertEndsWithoutMessage(app)


# Characters GBK has no form for: one UTF-16 unit, and a surrogate pair.
UNKEEPABLE = [("Korean", "편"), ("an emoji", "🎁")]


@unittest.skipUnless(BUILDER and VIEWER, "builder.exe and viewer.exe not built")
class UnkeepableTextTests(LocaleCase):
    def expect_refusal(self, app, what, character):
        box = app.msgbox(timeout=20)
        icon = self.env.icon_kind(box)
        self.driver.dismiss(box)
        self.assertEqual((box.wtitle, box.wtext), ("信息", unkeepable(what, character)))
        self.assertEqual(icon, "error")

    def assertUntouched(self, folder, before):
        self.assertEqual({p.name: p.read_bytes() for p in folder.iterdir() if p.is_file()}, before)

    def snapshot(self, folder):
        return {p.name: p.read_bytes() for p in folder.iterdir() if p.is_file()}

    def test_builder_refuses_the_letter_the_password_and_the_notes(self):
        app, main = self.open_builder("builder")
        (app.dir / "data.txt").write_bytes(rules.encipher(gbk("旧的笔记"), b"3C00"))
        (app.dir / SEALED_NAME).write_bytes(b"an older sealed file")
        before = self.snapshot(app.dir)
        d = self.driver
        for label, character in UNKEEPABLE:
            text = "信的开头" + character + "信的结尾"
            with self.subTest(label, where="letter"):
                # The dialog opens (the strong seal keeps such a letter);
                # the classic seal refuses it when pressed.
                dialog = self.open_sealing(app, main, text)
                d.click(dialog.hwnd, id=IDC_SEALING_CONFIRM)
                self.expect_refusal(app, "信件", character)
                self.assertUntouched(app.dir, before)
                self.assertTrue(d.exists(dialog.hwnd), "the dialog stays open")
                d.close(dialog.hwnd)
                d.wait_gone(dialog.hwnd)
            with self.subTest(label, where="notes"):
                d.command(main.hwnd, IDM_SAVE)
                self.expect_refusal(app, "编辑框", character)
                self.assertUntouched(app.dir, before)
                self.assertEqual(d.wtext(main.hwnd, id=IDC_MAIN_EDIT), text, "the text stays for the user to change")
            with self.subTest(label, where="password"):
                dialog = self.open_sealing(app, main, LETTER)
                d.set_text(dialog.hwnd, "芝麻" + character, id=IDC_SEALING_PASSWORD)
                d.click(dialog.hwnd, id=IDC_SEALING_CONFIRM)
                self.expect_refusal(app, "密码", character)
                self.assertUntouched(app.dir, before)
                self.assertTrue(d.exists(dialog.hwnd), "the dialog stays open")
                d.close(dialog.hwnd)
                d.wait_gone(dialog.hwnd)
        d.close(main.hwnd)
        self.assertExitCode(app, 0)

    def test_viewer_refuses_the_notes(self):
        sealed = self.seal(stamp="2013年4月1日", message=LETTER)
        server = self.serve()
        app = self.start(sealed, subdir="viewer", env={"http_proxy": server.url})
        main = self.main_window(app)
        (app.dir / "data.txt").write_bytes(rules.encipher(gbk("旧的笔记"), b"3C00"))
        before = self.snapshot(app.dir)
        for label, character in UNKEEPABLE:
            with self.subTest(label):
                text = "笔记" + character
                self.driver.set_text(main.hwnd, text, id=IDC_MAIN_EDIT)
                self.driver.command(main.hwnd, IDM_SAVE)
                self.expect_refusal(app, "编辑框", character)
                self.assertUntouched(app.dir, before)
        self.close_and_end(app, main)

    def test_a_password_entry_gbk_cannot_hold_does_not_match(self):
        sealed = self.seal(password=PASSWORD, stamp="2013年4月1日", message=LETTER)
        app, _ = self.run_sealed(sealed)
        prompt = self.prompt(app)
        self.driver.set_text(prompt.hwnd, "芝麻开门🎁", id=IDC_PROMPT_PASSWORD)
        self.driver.click(prompt.hwnd, id=IDC_PROMPT_CONFIRM)
        self.expect_box(app, gbk("您输入的密码不正确"))
        self.assertEndsWithoutMessage(app)


if __name__ == "__main__":
    unittest.main()
