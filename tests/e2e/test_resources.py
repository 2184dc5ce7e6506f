"""The two executables as shipped: PE32 GUI programs for i386 that import
only system DLLs, and their resources exactly as the windows are laid out
(dialog templates, menus, icon, language). Read straight from the files,
no Wine needed."""

import unittest

from harness import find_program, gbk
from pe_resources import RT_DIALOG, RT_GROUP_ICON, RT_ICON, RT_MENU, PEImage

BUILDER = find_program("builder.exe")
VIEWER = find_program("viewer.exe")

LANG_ZH_CN = 2052
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "msvcrt.dll", "ole32.dll", "oleaut32.dll", "comctl32.dll"}

WS_TABSTOP, ES_PASSWORD, ES_AUTOHSCROLL, WS_EX_CLIENTEDGE = 0x00010000, 0x0020, 0x0080, 0x200

# WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_CENTER | DS_SETFONT:
# no sizing border, no maximise box.
MAIN_STYLE = 0x10CA0840
# The same with WS_THICKFRAME.
SECOND_STYLE = 0x10CE0840
# WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP | ES_MULTILINE
# | ES_NOHIDESEL | ES_WANTRETURN.
MAIN_EDIT_STYLE = 0x50311104

# (id, class, text, position, size, style, extended style), in template order.
MAIN_CONTROLS = [
    (1004, "EDIT", "", (3, 0), (258, 252), MAIN_EDIT_STYLE, WS_EX_CLIENTEDGE),
]
SEALING_CONTROLS = [
    (1102, "STATIC", "打开日期：", (6, 6), (45, 18), 0x50000201, 0),
    (1103, "EDIT", "", (57, 39), (96, 18), 0x50010020, WS_EX_CLIENTEDGE),
    (1104, "BUTTON", "确认加密", (57, 78), (96, 21), 0x50010000, 0),
    (1105, "SysDateTimePick32", "", (57, 6), (96, 18), 0x50010004, 0),
    (1101, "STATIC", "密    码：", (6, 39), (45, 18), 0x50000201, 0),
    (1106, "STATIC", "不加密码可留空", (57, 60), (87, 12), 0x50000000, 0),
]
PROMPT_CONTROLS = [
    (1101, "BUTTON", "", (0, 0), (240, 36), 0x50000007, 0),
    (1102, "STATIC", "请输入查看密码：", (6, 11), (72, 21), 0x50000201, 0),
    (1103, "EDIT", "", (78, 15), (108, 15), 0x50010020, WS_EX_CLIENTEDGE),
    (1104, "BUTTON", "确认", (192, 15), (39, 15), 0x50010000, 0),
]

# (popup text, [(item id, item text)]).
BUILDER_MENU = [
    ("F.菜单", [(10002, "E.新建"), (10003, "B.保存"), (10004, "C.打开"), (10001, "D.生成加密文件")]),
    ("H.关于", [(10006, "A.关于作者")]),
]
VIEWER_MENU = [
    ("F.菜单", [(10002, "E.新建"), (10003, "B.保存"), (10004, "C.打开")]),
    ("H.关于", [(10006, "A.关于作者")]),
]


def controls_of(dialog):
    """The controls as comparable rows. Class names are case-insensitive
    for Windows (the resource compiler stores them upper-cased); texts are
    compared as the GBK bytes the programs will read."""
    return [(c.id, c.class_name.upper(), gbk(c.text), (c.x, c.y), (c.cx, c.cy), c.style, c.exstyle)
            for c in dialog.controls]


def expected_controls(rows):
    return [(id, cls.upper(), gbk(text), pos, size, style, ex) for id, cls, text, pos, size, style, ex in rows]


def menu_rows(items):
    """[(popup text, [(item id, item text)])]; a nested popup shows as id None."""
    return [(gbk(popup.text), None if popup.popup is None else [(i.id, gbk(i.text)) for i in popup.popup])
            for popup in items]


def expected_menu(rows):
    return [(gbk(popup), [(id, gbk(text)) for id, text in items]) for popup, items in rows]


class ResourceChecks:
    """Checks shared by both programs; subclasses name the executable."""

    exe = None

    @classmethod
    def setUpClass(cls):
        cls.image = PEImage.load(cls.exe)

    def check_dialog(self, dialog, *, extended, pos, size, style, exstyle, menu, caption, font, controls):
        self.assertTrue(dialog.extended == extended, "extended template")
        self.assertEqual((dialog.x, dialog.y), pos)
        self.assertEqual((dialog.cx, dialog.cy), size)
        self.assertEqual(hex(dialog.style), hex(style))
        self.assertEqual(dialog.exstyle, exstyle)
        self.assertEqual(dialog.menu, menu)
        self.assertIsNone(dialog.window_class)
        self.assertEqual(gbk(dialog.caption), gbk(caption))
        face, points, weight, italic, charset = font
        self.assertEqual((gbk(dialog.font_face), dialog.font_size, dialog.font_weight, dialog.font_italic,
                          dialog.font_charset), (gbk(face), points, weight, italic, charset))
        self.assertEqual(controls_of(dialog), expected_controls(controls))

    def check_main_window(self, caption, menu_rows_expected):
        dialog = self.image.dialog(1000)
        self.check_dialog(dialog, extended=True, pos=(10, 10), size=(264, 255), style=MAIN_STYLE, exstyle=0,
                          menu=10000, caption=caption, font=("宋体", 9, 400, False, 134), controls=MAIN_CONTROLS)
        self.assertEqual(menu_rows(self.image.menu(10000)), expected_menu(menu_rows_expected))

    def test_executable_is_pe32_gui_i386_importing_only_system_dlls(self):
        self.assertEqual(self.image.machine, 0x14C, "i386")
        self.assertEqual(self.image.magic, 0x10B, "PE32")
        self.assertEqual(self.image.subsystem, 2, "Windows GUI")
        imports = [name.lower() for name in self.image.imports()]
        self.assertTrue(imports)
        self.assertLessEqual(set(imports), SYSTEM_DLLS)

    def test_icon_group_129_is_one_32x32_24_bit_image(self):
        images = self.image.icon_group(129, LANG_ZH_CN)
        self.assertEqual(len(images), 1)
        icon = images[0]
        self.assertEqual((icon.width, icon.height, icon.bit_count), (32, 32, 24))
        # The image itself says the same (its height counts the AND mask).
        self.assertEqual(icon.bitmap_header(), (32, 64, 1, 24))
        self.assertEqual(len(icon.data), icon.size)

    def test_every_resource_is_chinese_prc(self):
        languages = self.image.languages()
        for key in [(RT_DIALOG, 1000), (RT_DIALOG, 1100), (RT_MENU, 10000), (RT_GROUP_ICON, 129)]:
            self.assertIn(key, languages)
        self.assertTrue(any(rtype == RT_ICON for rtype, _ in languages))
        self.assertEqual({key: langs for key, langs in languages.items() if langs != [LANG_ZH_CN]}, {})

    def test_password_fields_mask_and_do_not_scroll(self):
        # A field without ES_AUTOHSCROLL takes only what fits its width; no
        # button is a default one, so Enter presses nothing.
        dialog = self.image.dialog(1100)
        self.assertTrue(dialog.control(1103).style & ES_PASSWORD)
        self.assertFalse(dialog.control(1103).style & ES_AUTOHSCROLL)
        self.assertEqual(dialog.control(1104).style & 0xF, 0, "a plain push button")


@unittest.skipUnless(BUILDER, "builder.exe not built")
class BuilderResourceTests(ResourceChecks, unittest.TestCase):
    exe = BUILDER

    def test_main_window_dialog_1000_and_menu_10000(self):
        self.check_main_window("Vesperin V1.1", BUILDER_MENU)

    def test_sealing_dialog_1100(self):
        dialog = self.image.dialog(1100)
        self.check_dialog(dialog, extended=True, pos=(10, 10), size=(166, 108), style=SECOND_STYLE, exstyle=0,
                          menu=None, caption="加密选项", font=("宋体", 10, 400, False, 134),
                          controls=SEALING_CONTROLS)
        # The tab order starts at the password field: the focus goes there.
        tab_stops = [c.id for c in dialog.controls if c.style & WS_TABSTOP]
        self.assertEqual(tab_stops, [1103, 1104, 1105])


@unittest.skipUnless(VIEWER, "viewer.exe not built")
class ViewerResourceTests(ResourceChecks, unittest.TestCase):
    exe = VIEWER

    def test_main_window_dialog_1000_and_menu_without_sealing(self):
        # Fourteen blanks before the dash, one after it.
        self.check_main_window("Vesperin V1.1" + " " * 14 + "- Quillmere", VIEWER_MENU)
        ids = [item.id for popup in self.image.menu(10000) for item in popup.popup]
        self.assertNotIn(10001, ids)

    def test_password_prompt_dialog_1100(self):
        dialog = self.image.dialog(1100)
        self.check_dialog(dialog, extended=True, pos=(10, 10), size=(244, 42), style=SECOND_STYLE, exstyle=0,
                          menu=None, caption="请输入密码", font=("宋体", 10, 400, False, 134),
                          controls=PROMPT_CONTROLS)
        # The focus goes to the password field first.
        self.assertEqual([c.id for c in dialog.controls if c.style & WS_TABSTOP], [1103, 1104])


if __name__ == "__main__":
    unittest.main()
