"""The two executables as shipped: PE32 GUI programs for i386 that import
only system DLLs, and their resources exactly as the windows are laid out
(dialog templates, menus, icon, language), the version block and manifest,
and no build time stamped anywhere. Read straight from the files, no Wine
needed."""

import re
import unittest
import xml.etree.ElementTree as ET

from harness import find_program, gbk
from pe_resources import RT_DIALOG, RT_GROUP_ICON, RT_ICON, RT_MANIFEST, RT_MENU, RT_VERSION, PEImage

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


# The version block: Chinese (PRC) texts in Unicode, and a Translation that
# names that same block, or Explorer's Details tab stays empty.
VERSION_BLOCK = "080404B0"
TRANSLATION = [(0x0804, 1200)]
VERSION_STRINGS = {"ProductName": "Vesperin", "FileVersion": "1.1", "ProductVersion": "1.1"}
VOS_NT_WINDOWS32, VFT_APP = 0x40004, 1

ASM_V1 = "urn:schemas-microsoft-com:asm.v1"
# Windows XP rejects a trustInfo in asm.v1; v2 and v3 are read everywhere.
TRUST_NAMESPACES = ("urn:schemas-microsoft-com:asm.v2", "urn:schemas-microsoft-com:asm.v3")
COMPATIBILITY = "urn:schemas-microsoft-com:compatibility.v1"
SUPPORTED_OS = {
    "{e2011457-1546-43c5-a5fe-008deee3d3f0}",  # Vista
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  # 7
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  # 8
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  # 8.1
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  # 10 and 11
}


def viewer_resources_configured(exe):
    """(manifest, version block): what the build put into viewer.exe, read
    from the CMake cache beside it; without one, the defaults."""
    options = {"VESPERIN_VIEWER_MANIFEST": True, "VESPERIN_VIEWER_VERSION_INFO": False}
    cache = exe.parent / "CMakeCache.txt"
    if cache.is_file():
        for line in cache.read_text(errors="replace").splitlines():
            m = re.fullmatch(r"(VESPERIN_VIEWER_\w+):BOOL=(\w+)", line.strip())
            if m and m.group(1) in options:
                options[m.group(1)] = m.group(2).upper() in ("ON", "1", "TRUE", "YES", "Y")
    return options["VESPERIN_VIEWER_MANIFEST"], options["VESPERIN_VIEWER_VERSION_INFO"]


def local(tag):
    return tag.rsplit("}", 1)[-1]


def namespace(tag):
    return tag[1:].split("}", 1)[0] if tag.startswith("{") else ""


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

    def test_no_build_time_is_stamped(self):
        # Two builds of one commit must give the same bytes.
        self.assertEqual(self.image.time_stamp, 0, "PE header time stamp")
        self.assertEqual(set(self.image.resource_time_stamps()), {0}, "resource tables' time stamps")
        self.assertEqual(self.image.debug_directory(), (0, 0), "a debug directory")

    def check_version_block(self, description, original_name):
        info = self.image.version_info(1, LANG_ZH_CN)
        self.assertEqual((info.file_version, info.product_version), ((1, 1, 0, 0), (1, 1, 0, 0)))
        self.assertEqual((info.file_os, info.file_type, info.file_flags, info.file_date),
                         (VOS_NT_WINDOWS32, VFT_APP, 0, 0))
        self.assertEqual(info.translations, TRANSLATION)
        self.assertEqual(list(info.strings), [VERSION_BLOCK])
        strings = info.strings[VERSION_BLOCK]
        expected = dict(VERSION_STRINGS, FileDescription=description, OriginalFilename=original_name)
        self.assertEqual({k: strings.get(k) for k in expected}, expected)
        for key in ("CompanyName", "LegalCopyright"):
            self.assertTrue(strings.get(key), key)

    def check_manifest(self):
        data = self.image.manifest(1, LANG_ZH_CN)
        self.assertIsNotNone(data, "no RT_MANIFEST 1")
        text = data.decode("utf-8")
        root = ET.fromstring(text)
        self.assertEqual((root.tag, root.get("manifestVersion")), (f"{{{ASM_V1}}}assembly", "1.0"))
        elements = list(root.iter())

        levels = [(namespace(e.tag), e.get("level")) for e in elements if local(e.tag) == "requestedExecutionLevel"]
        self.assertEqual(len(levels), 1, levels)
        self.assertIn(levels[0][0], TRUST_NAMESPACES)
        self.assertEqual(levels[0][1], "asInvoker")
        trust = [e for e in elements if local(e.tag) == "trustInfo"]
        self.assertEqual([namespace(e.tag) in TRUST_NAMESPACES for e in trust], [True])

        ids = [e.get("Id", "").lower() for e in elements if e.tag == f"{{{COMPATIBILITY}}}supportedOS"]
        self.assertEqual(sorted(ids), sorted(SUPPORTED_OS))

        # Today's look: no Common Controls 6 (nor any other dependency), no
        # DPI awareness, no theming switch.
        for name in ("dependency", "dependentAssembly", "dpiAware", "dpiAwareness", "disableTheming"):
            self.assertEqual([e.tag for e in elements if local(e.tag) == name], [], name)
        self.assertNotIn("Common-Controls", text)
        # One namespace declaration per element: two on one element crash
        # some Windows XP SP2 systems.
        for tag in re.findall(r"<[^>]*>", text):
            self.assertLessEqual(tag.count("xmlns"), 1, tag)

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

    def test_version_block_in_chinese(self):
        self.check_version_block("Vesperin 定时信件生成器", "builder.exe")

    def test_manifest_runs_as_invoker_in_todays_look(self):
        self.check_manifest()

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
        # The template's caption is never on screen (the run-time caption
        # replaces it before the window shows), so the viewer carries none.
        self.check_main_window("", VIEWER_MENU)
        ids = [item.id for popup in self.image.menu(10000) for item in popup.popup]
        self.assertNotIn(10001, ids)

    def test_manifest_and_version_block_as_configured(self):
        manifest, version = viewer_resources_configured(self.exe)
        resources = self.image.resources()
        self.assertEqual(((RT_MANIFEST, 1) in resources, (RT_VERSION, 1) in resources), (manifest, version))
        if manifest:
            self.check_manifest()
            # Every sealed file carries it: no blanks between tags, no comments.
            data = self.image.manifest(1)
            self.assertIsNone(re.search(rb">\s+<|<!--|^\s|\s$", data), data)
        if version:
            self.check_version_block("Vesperin 定时信件", "viewer.exe")

    def test_password_prompt_dialog_1100(self):
        dialog = self.image.dialog(1100)
        self.check_dialog(dialog, extended=True, pos=(10, 10), size=(244, 42), style=SECOND_STYLE, exstyle=0,
                          menu=None, caption="请输入密码", font=("宋体", 10, 400, False, 134),
                          controls=PROMPT_CONTROLS)
        # The focus goes to the password field first.
        self.assertEqual([c.id for c in dialog.controls if c.style & WS_TABSTOP], [1103, 1104])


if __name__ == "__main__":
    unittest.main()
