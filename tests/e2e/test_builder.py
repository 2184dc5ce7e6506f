"""The builder under Wine, driven as a user would: its main window, the
notes commands New, Save, Open and About with data.txt, the keys and
commands that must not close the window, the exit code, and notes shared
with the viewer.

data.txt is checked against reading_rules.py, the cipher written again from
the rules of the notes format (the tests' own oracle, independent of the
programs' code): 4 salt characters, then two uppercase hex digits per byte,
each byte XORed with a key character and a salt character whose positions
cycle 1..9 and 1..3."""

import os
import shutil
import struct
import unittest

import harness
from harness import HOLDFILE, E2ETestCase, find_program, find_vesperin, gbk, pictures_dir, vesperin_seal, wait_for
from ids import (
    BUILDER_MENU, IDC_MAIN_EDIT, IDCANCEL, IDM_ABOUT, IDM_NEW, IDM_OPEN, IDM_SAVE, IDOK, IDR_MENU,
    driver_menu)
from reading_rules import decipher, encipher, is_written_cipher
from timeserver import Reply, TimeServer

BUILDER = find_program("builder.exe")
VIEWER = find_program("viewer.exe")
VESPERIN = find_vesperin()


WS_CAPTION, WS_SYSMENU, WS_THICKFRAME = 0x00C00000, 0x00080000, 0x00040000
WS_MINIMIZEBOX, WS_MAXIMIZEBOX, WS_EX_CLIENTEDGE = 0x00020000, 0x00010000, 0x200
ES_MULTILINE, ES_WANTRETURN = 0x0004, 0x1000

CAPTION = gbk("Vesperin V1.1 - E-mail:author@example.com")
TEMPLATE_CAPTION = gbk("Vesperin V1.1")
VIEWER_CAPTION = gbk("Vesperin V1.1  -  Quillmere")
SAVED = gbk("信息已保存到程序同目录内 文件名：data.txt")
ABOUT = gbk("QQ:100000000  E-mail:author@example.com")
OK_ONLY = [(IDOK, gbk(harness.OK_BUTTON))]

SCREENSHOT = pictures_dir() / "builder-main.png"

# The introduction text: (leading blanks, content) of its 29 lines.
INTRODUCTION_LINES = [
    (0, ""),
    (5, "主要功能："),
    (0, ""),
    (13, "1.设定日期，联网计时，到日期才能被打开。"),
    (13, "2.可以设定密码，也可以不设定密码；"),
    (13, "3.可以记录文字，密码之类的；"),
    (13, "4.绝对不会出错，到日期必须能打开"),
    (0, ""),
    (11, "纯绿色，易储存，体积小等特点。"),
    *[(0, "")] * 5,
    (9, "用途："),
    (0, ""),
    (5, "假如，你什么东西，想留给女朋友或家人亲戚 。"),
    (0, "又不想现在就告诉他，"),
    (0, "可你到时候要告诉他的时候你却又不在，那么你就可以用上 "),
    (0, "《Vesperin》把你想说的话，写在上面加密成一个"),
    (0, "加密的文件，可以设定一个日期才能被查看，还可以加上密码。"),
    (0, ""),
    (0, ""),
    (5, "假如，有钱想留给上学的孩花，又怕他去浪费，你又要出国。"),
    (0, "这时可以设置一个日期到这一天才能打开，"),
    (0, ""),
    (0, "里面可以是银行卡密码，卡号，放置地点等……"),
    (0, ""),
    (7, "也可以是给女朋友写的情书。设定时间 到时间才能打开。"),
]
INTRODUCTION = gbk("\r\n".join(" " * blanks + text for blanks, text in INTRODUCTION_LINES))


class NotesWindow:
    """The main window of a running program with its notes commands."""

    def __init__(self, case, app):
        self.case = case
        self.app = app
        self.d = case.driver
        self.main = app.window()
        self.hwnd = self.main.hwnd

    @property
    def notes(self):
        return self.app.dir / "data.txt"

    def text(self):
        return self.d.text(self.hwnd, id=IDC_MAIN_EDIT)

    def set_text(self, data):
        self.d.set_text(self.hwnd, data, id=IDC_MAIN_EDIT)
        self.case.assertEqual(self.text(), data)

    def command(self, command_id):
        self.d.command(self.hwnd, command_id)

    def wait_text(self, expected, message="edit box text"):
        wait_for(lambda: self.text() == expected, timeout=10, message=message)

    def new(self):
        self.command(IDM_NEW)
        self.wait_text(b"", "empty box after New")

    def box(self, command_id):
        self.command(command_id)
        return self.app.msgbox(timeout=20)

    def assert_plain_box(self, box, title, text):
        c = self.case
        c.assertEqual((box.title, box.text), (gbk(title), text))
        c.assertFalse(box.icon)
        c.assertIsNone(c.env.icon_kind(box))
        c.assertEqual(box.buttons, OK_ONLY)

    def save(self):
        """Save, its confirmation checked and dismissed; data.txt's bytes."""
        box = self.box(IDM_SAVE)
        self.assert_plain_box(box, "提示", SAVED)
        self.d.dismiss(box)
        self.case.assertNoMessageBox(self.app, self.hwnd, IDC_MAIN_EDIT)
        return self.notes.read_bytes()

    def open(self, expected):
        """Open, which shows nothing: the box ends up holding expected."""
        self.case.assertNotEqual(self.text(), expected, "the box must change for Open to be seen")
        self.command(IDM_OPEN)
        self.wait_text(expected, "text after Open")
        self.case.assertNoMessageBox(self.app, self.hwnd, IDC_MAIN_EDIT)

    def close(self):
        self.d.close(self.hwnd)
        self.case.assertExitCode(self.app, 0)


@unittest.skipUnless(BUILDER, "builder.exe not built")
class BuilderTests(E2ETestCase):
    def open_builder(self, subdir=None):
        return NotesWindow(self, self.start(BUILDER, subdir=subdir))

    def assertNotesFile(self, data, text):
        """data is the notes file of text: salt, then one uppercase hex pair
        per byte, exactly as the oracle enciphers it under that salt."""
        self.assertEqual(len(data), 4 + 2 * len(text))
        self.assertTrue(is_written_cipher(data), data[:40])
        self.assertEqual(data, encipher(text, data[:4]))
        self.assertEqual(decipher(data), text)

    # -- the window --

    def test_main_window_as_it_opens(self):
        w = self.open_builder()
        main = w.main
        self.assertEqual(main.title, CAPTION)
        self.assertTrue(main.visible)
        # Only the run-time caption was ever on a window of this program.
        self.assertEqual(self.driver.windows(title=TEMPLATE_CAPTION, pid=w.app.winpid, visible=None), [])
        self.assertEqual(w.text(), INTRODUCTION)
        self.assertEqual(len(INTRODUCTION.split(b"\r\n")), 29)
        self.assertNotEqual(main.menu, 0)
        # Minimisable, not resizable, no maximise box.
        self.assertEqual(main.style & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX), WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX)
        self.assertEqual(main.style & (WS_THICKFRAME | WS_MAXIMIZEBOX), 0)
        # One control, the edit box, which has the focus.
        [edit] = self.driver.children(main.hwnd)
        self.assertEqual((edit.id, edit.cls.lower()), (IDC_MAIN_EDIT, "edit"))
        self.assertEqual(edit.style & (ES_MULTILINE | ES_WANTRETURN), ES_MULTILINE | ES_WANTRETURN)
        self.assertEqual(edit.exstyle & WS_EX_CLIENTEDGE, WS_EX_CLIENTEDGE)
        self.assertEqual(self.driver.focus(main.hwnd)["focus_id"], IDC_MAIN_EDIT)
        w.close()

    def test_screenshot_of_the_main_window(self):
        w = self.open_builder()
        # The dialog selects the whole text as it gives the box the focus;
        # Home clears the selection for the picture.
        self.driver.key(w.hwnd, "home", id=IDC_MAIN_EDIT)
        self.driver.sync(w.hwnd)
        rect = self.driver.info(w.hwnd).rect
        path = self.env.screenshot(SCREENSHOT, rect=rect)
        data = path.read_bytes()
        self.assertEqual(data[:8], b"\x89PNG\r\n\x1a\n")
        self.assertEqual(struct.unpack(">II", data[16:24]), (rect[2] - rect[0], rect[3] - rect[1]))
        _, _, rgb = self.env.pixels(rect)
        self.assertGreater(len({rgb[i:i + 3] for i in range(0, len(rgb), 3)}), 2)

    def test_menu_ids_and_texts(self):
        w = self.open_builder()
        languages, menu = self.driver.menu(w.app.exe, IDR_MENU)
        self.assertEqual(languages, [2052])
        self.assertEqual(menu, driver_menu(BUILDER_MENU))

    # -- New, Save, Open, About --

    def test_new_empties_the_box_and_asks_nothing(self):
        w = self.open_builder()
        w.new()
        self.assertNoMessageBox(w.app, w.hwnd, IDC_MAIN_EDIT)
        self.assertFalse(w.notes.exists())

    def test_save_writes_the_cipher_and_open_brings_the_text_back(self):
        w = self.open_builder()
        cases = [
            ("introduction", INTRODUCTION),
            ("one byte", b"A"),
            ("ascii", b"Bank card 6222 0000 1111, code 123456"),
            ("chinese with line breaks", gbk("银行卡密码：123456\r\n放置地点：书房第二个抽屉\r\n")),
            ("full-width and symbols", gbk("ＡＢＣ　１２３！＠＃￥％……＆＊（）——")),
            ("every printable ascii", bytes(range(0x20, 0x7F))),
        ]
        for name, text in cases:
            with self.subTest(name):
                if text != INTRODUCTION:
                    w.set_text(text)
                data = w.save()
                self.assertNotesFile(data, text)
                self.assertEqual(w.text(), text)    # Save leaves the box alone
                w.new()
                w.open(text)

    def test_repeated_save_and_open_keep_the_text(self):
        w = self.open_builder()
        text = gbk("第一次保存的文字\r\n第二行 with ASCII\r\n")
        w.set_text(text)
        for round in range(3):
            with self.subTest(round=round):
                self.assertNotesFile(w.save(), text)
                w.new()
                w.open(text)

    def test_long_texts_are_saved_and_opened_whole(self):
        # More than the 255 bytes a fixed buffer would keep, and more than
        # the edit control's default 32 KB limit.
        w = self.open_builder()
        cases = [
            ("more than 255 bytes", (gbk("长文本，") + b"0123456789abcdefghij") * 11),
            ("256 bytes ending in a double-byte character", b"x" * 254 + gbk("尾")),
            ("40 KB", b"".join(gbk(f"第{i:05d}行：银行卡号与密码\r\n") for i in range(1520))),
        ]
        for name, text in cases:
            with self.subTest(name):
                self.assertGreater(len(text), 255)
                w.set_text(text)
                data = w.save()
                self.assertNotesFile(data, text)
                w.new()
                w.open(text)

    def test_typed_chinese_arrives_as_gbk(self):
        # Characters typed in the code page come as WM_CHAR byte pairs
        # (lead byte, then trail byte); the box must join them.
        w = self.open_builder()
        w.set_text(b"")
        self.driver.type(w.hwnd, gbk("银行卡：6222，密码"), id=IDC_MAIN_EDIT)
        self.assertEqual(w.text(), gbk("银行卡：6222，密码"))

    def test_typing_is_not_cut_at_32_kb(self):
        w = self.open_builder()
        big = b"0123456789" * 4000
        w.set_text(big)
        self.driver.type(w.hwnd, b"XY", id=IDC_MAIN_EDIT)
        text = w.text()
        self.assertEqual(len(text), len(big) + 2)
        self.assertEqual(text.replace(b"XY", b"", 1), big)

    def test_open_of_files_save_did_not_write(self):
        w = self.open_builder()
        chinese = gbk("前半段文字")
        cases = [
            # (name, data.txt content or None for no file, box after Open)
            ("missing", None, b""),
            ("empty", b"", b""),
            ("salt alone", b"1A00", b""),
            ("shorter than the salt", b"7F", b""),
            ("enciphered here", encipher(chinese, b"7FFF"), chinese),
            ("lowercase hex", encipher(chinese, b"1230").lower(), chinese),
            ("zero byte ends it", encipher(chinese, b"4D50") + b"\0" + encipher(b"after", b"4D50")[4:], chinese),
            ("zero byte in the salt", b"12\0" + encipher(chinese, b"1234"), b""),
            ("not hex after the salt", b"1A00" + b"ZZ" * 3, decipher(b"1A00" + b"00" * 3)),
        ]
        for name, content, expected in cases:
            with self.subTest(name):
                if content is None:
                    if w.notes.exists():
                        w.notes.unlink()
                else:
                    w.notes.write_bytes(content)
                w.set_text(gbk("打开之前的内容"))
                w.open(expected)
                self.assertEqual(decipher(content or b""), expected)   # the oracle agrees

    def test_new_then_save_writes_the_salt_alone(self):
        w = self.open_builder()
        w.new()
        data = w.save()
        self.assertEqual(len(data), 4)
        self.assertNotesFile(data, b"")
        w.set_text(gbk("还有文字"))
        w.open(b"")

    def test_about(self):
        w = self.open_builder()
        box = w.box(IDM_ABOUT)
        w.assert_plain_box(box, "关于", ABOUT)
        self.assertTrue(self.driver.exists(w.hwnd))
        self.driver.dismiss(box)
        self.assertNoMessageBox(w.app, w.hwnd, IDC_MAIN_EDIT)
        self.assertEqual(w.text(), INTRODUCTION)
        self.assertFalse(w.notes.exists())

    # -- Save that cannot write --

    def test_save_that_cannot_write_reports_it_and_keeps_the_old_file(self):
        old = encipher(gbk("原来的笔记"), b"5A50")
        new_text = gbk("新的笔记，写不进去")

        def directory(w):
            w.notes.mkdir()
            (w.notes / "inside.txt").write_bytes(b"keep")
            return lambda: shutil.rmtree(w.notes)

        def held_open(w):
            if HOLDFILE is None:
                self.skipTest("holdfile.exe not built (scripts/e2e.sh builds it)")
            w.notes.write_bytes(old)
            return self.hold(w.notes).stop

        cases = [
            # (name, subdirectory, obstacle, what data.txt holds afterwards)
            ("a directory named data.txt", "directory", directory, None),
            ("data.txt held open without sharing", "held", held_open, old),
        ]
        for name, subdir, obstacle, kept in cases:
            with self.subTest(name):
                w = self.open_builder(subdir=subdir)
                remove = obstacle(w)
                before = sorted(os.listdir(w.app.dir))
                w.set_text(new_text)
                box = w.box(IDM_SAVE)
                self.assertEqual(box.title, gbk("提示"))
                self.assertNotEqual(box.text, SAVED)
                self.assertTrue(box.text)
                self.assertTrue(box.icon)
                self.assertEqual(self.env.icon_kind(box), "error")
                self.assertEqual(box.buttons, OK_ONLY)
                self.driver.dismiss(box)
                # No confirmation after the failure, the text still there,
                # and no temporary file left behind.
                self.assertNoMessageBox(w.app, w.hwnd, IDC_MAIN_EDIT)
                self.assertEqual(w.text(), new_text)
                self.assertEqual(sorted(os.listdir(w.app.dir)), before)
                if kept is None:
                    self.assertEqual(os.listdir(w.notes), ["inside.txt"])
                else:
                    self.assertEqual(w.notes.read_bytes(), kept)
                # Once the obstacle is gone, Save works again.
                remove()
                self.assertNotesFile(w.save(), new_text)
                w.close()

    # -- keys and commands that must not close the window --

    def test_enter_esc_idok_idcancel_leave_the_window_open(self):
        w = self.open_builder()
        d, h = self.driver, w.hwnd
        d.settle(h)
        w.set_text(b"")
        d.type(h, b"line 1", id=IDC_MAIN_EDIT)
        # Enter in the box is a line break.
        d.key(h, "enter", id=IDC_MAIN_EDIT)
        w.wait_text(b"line 1\r\n", "line break after Enter")
        # Esc, IDOK and IDCANCEL do nothing; the Enter posted after them
        # shows they were handled, the second one that nothing they might
        # have posted in turn closed the window.
        d.key(h, "esc", id=IDC_MAIN_EDIT)
        d.command(h, IDOK)
        d.command(h, IDCANCEL)
        d.key(h, "enter", id=IDC_MAIN_EDIT)
        w.wait_text(b"line 1\r\n\r\n", "Enter after Esc, IDOK and IDCANCEL")
        d.key(h, "enter", id=IDC_MAIN_EDIT)
        w.wait_text(b"line 1\r\n\r\n\r\n", "a further Enter")
        self.assertTrue(d.exists(h))
        self.assertTrue(w.app.running())
        self.assertNoMessageBox(w.app, h, IDC_MAIN_EDIT)
        w.close()

    def test_close_after_a_session_ends_with_exit_code_0(self):
        w = self.open_builder()
        w.set_text(gbk("一些笔记"))
        w.save()
        w.new()
        w.open(gbk("一些笔记"))
        self.driver.dismiss(w.box(IDM_ABOUT))
        w.command(IDOK)
        w.command(IDCANCEL)
        w.command(12345)
        self.driver.sync(w.hwnd)
        self.assertTrue(self.driver.exists(w.hwnd))
        w.close()
        self.assertFalse(self.driver.exists(w.hwnd))

    # -- notes shared with the viewer --

    @unittest.skipUnless(VIEWER and VESPERIN, "viewer.exe or vesperin not built")
    def test_notes_file_is_shared_with_the_viewer(self):
        """A sealed file whose day has come and that has no password opens
        straight into the viewer's main window; beside the builder, the two
        read each other's data.txt."""
        message = gbk("封存的信：到日期才能看")
        sealed = self.dir / "sealed-source.exe"
        vesperin_seal(sealed, message, "2000-01-01T00:00:00+08:00", vesperin=VESPERIN)
        builder = self.open_builder(subdir="shared")
        with TimeServer(Reply.date("Wed, 01 Jan 2020 00:00:00 GMT"), lifetime=120) as server:
            app = self.start(sealed, subdir="shared", name="sealed.exe", env={"http_proxy": server.url})
            viewer = NotesWindow(self, app)
        self.assertEqual(viewer.main.title, VIEWER_CAPTION)
        self.assertEqual(viewer.text(), message)

        from_builder = gbk("建造程序写的笔记\r\n") + b"b" * 300
        builder.set_text(from_builder)
        self.assertNotesFile(builder.save(), from_builder)
        viewer.open(from_builder)

        from_viewer = gbk("阅读程序写的笔记\r\n") + b"v" * 300
        viewer.set_text(from_viewer)
        self.assertNotesFile(viewer.save(), from_viewer)
        builder.open(from_viewer)

        viewer.new()
        self.assertNotesFile(viewer.save(), b"")
        builder.open(b"")
        viewer.close()
        builder.close()


if __name__ == "__main__":
    unittest.main()
