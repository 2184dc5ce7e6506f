"""The GUI executables as shipped: PE32 GUI programs for i386 that import
only system DLLs; resources a user meets as they should be (the texts of
every dialog and menu, windows that show their controls whole and in a
sensible tab order, the icon at the sizes each carries, the language), the
version block and manifest, each program's declaration that it is aware of
the screen's DPI (in a manifest, or SetProcessDPIAware looked up at run
time), and no build time stamped anywhere. Read straight from the files, no
Wine needed (tests/e2e/test_text_fits.py lays the dialogs out at 96, 144
and 192 DPI)."""

import re
import unittest
import xml.etree.ElementTree as ET

from harness import find_program, gbk
from ids import (
    BUILDER_MENU, IDC_MAIN_EDIT, IDC_PROMPT_CONFIRM, IDC_PROMPT_FRAME, IDC_PROMPT_LABEL, IDC_PROMPT_PASSWORD,
    IDC_SEALING_CONFIRM, IDC_SEALING_DATE, IDC_SEALING_DATE_LABEL, IDC_SEALING_PASSWORD,
    IDC_SEALING_PASSWORD_HINT, IDC_SEALING_PASSWORD_LABEL, IDC_SEALING_CLASSIC, IDC_SEALING_STRONG, IDC_SEALING_RECOVERY,
    IDC_SEALING_KIND_LABEL, IDC_SEALING_FILES_LABEL, IDC_SEALING_FILES, IDC_SEALING_ADD_FILES, IDC_SEALING_REMOVE_FILES,
    IDC_SEALING_FILES_NOTE, IDC_STRONG_NOTICE_TEXT, IDC_STRONG_NOTICE_GO_ON, IDC_STRONG_NOTICE_BACK,
    IDC_KEY_QUESTION_TEXT, IDC_KEY_QUESTION_RECIPIENT, IDC_KEY_QUESTION_MORE, IDC_KEY_QUESTION_USE,
    IDC_KEY_QUESTION_BACK, IDD_KEY_QUESTION, IDD_STRONG_NOTICE, IDD_MAIN, IDD_PROMPT, IDD_SEALING, IDI_APP, IDM_SEAL,
    IDR_MENU, VIEWER_MENU, IDC_FILES_LIST, IDC_FILES_SAVE, IDC_FILES_TOTAL, IDD_LETTER_FILES)
from pe_resources import RT_DIALOG, RT_GROUP_ICON, RT_ICON, RT_MANIFEST, RT_MENU, RT_VERSION, PEImage

BUILDER = find_program("builder.exe")
VIEWER = find_program("viewer.exe")
STRONG_VIEWER = find_program("strong_viewer.exe")

LANG_ZH_CN = 2052
# Windows XP has each of them (bcrypt.dll, which Windows has only from
# Vista on, is loaded at run time where the builder seals strongly).
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "msvcrt.dll", "ole32.dll", "oleaut32.dll", "comctl32.dll",
               "advapi32.dll", "comdlg32.dll", "shell32.dll"}

WS_TABSTOP, WS_VISIBLE, WS_CHILD = 0x00010000, 0x10000000, 0x40000000
WS_CAPTION, WS_SYSMENU, WS_THICKFRAME, WS_MINIMIZEBOX, WS_MAXIMIZEBOX = (
    0x00C00000, 0x00080000, 0x00040000, 0x00020000, 0x00010000)
WS_VSCROLL, WS_HSCROLL, WS_EX_CLIENTEDGE = 0x00200000, 0x00100000, 0x200
DS_CENTER = 0x0800
ES_MULTILINE, ES_PASSWORD, ES_AUTOHSCROLL, ES_READONLY, ES_WANTRETURN = 0x0004, 0x0020, 0x0080, 0x0800, 0x1000
BS_TYPEMASK, BS_GROUPBOX, BS_AUTOCHECKBOX, BS_AUTORADIOBUTTON, DTS_LONGDATEFORMAT = 0xF, 0x7, 0x3, 0x9, 0x0004
WS_GROUP = 0x00020000
LBS_USETABSTOPS, LBS_WANTKEYBOARDINPUT, LBS_EXTENDEDSEL = 0x0080, 0x0400, 0x0800

# The dialogs' fonts: SimSun with the GB2312 character set, so the Chinese
# texts show on any system that has the font.
FONT_FACE, FONT_CHARSET = "宋体", 134

# (id, class, text) in template order, which is also the tab order.
SEALING_CONTROLS = [
    (IDC_SEALING_DATE_LABEL, "STATIC", "打开日期："),
    (IDC_SEALING_PASSWORD, "EDIT", ""),
    (IDC_SEALING_CLASSIC, "BUTTON", "普通加密"),
    (IDC_SEALING_STRONG, "BUTTON", "强加密（drand 网络）"),
    (IDC_SEALING_RECOVERY, "BUTTON", "另加恢复密钥（自己保管）"),
    (IDC_SEALING_FILES_LABEL, "STATIC", "附加文件："),
    (IDC_SEALING_FILES, "LISTBOX", ""),
    (IDC_SEALING_ADD_FILES, "BUTTON", "添加文件..."),
    (IDC_SEALING_REMOVE_FILES, "BUTTON", "移除"),
    (IDC_SEALING_FILES_NOTE, "STATIC", ""),
    (IDC_SEALING_CONFIRM, "BUTTON", "确认加密"),
    (IDC_SEALING_DATE, "SysDateTimePick32", ""),
    (IDC_SEALING_KIND_LABEL, "STATIC", "加密方式："),
    (IDC_SEALING_PASSWORD_LABEL, "STATIC", "密    码："),
    (IDC_SEALING_PASSWORD_HINT, "STATIC", "不加密码可留空"),
]
STRONG_NOTICE_CONTROLS = [
    (IDC_STRONG_NOTICE_TEXT, "STATIC", ""),
    (IDC_STRONG_NOTICE_GO_ON, "BUTTON", "生成强加密文件"),
    (IDC_STRONG_NOTICE_BACK, "BUTTON", "返回"),
]
KEY_QUESTION_CONTROLS = [
    (IDC_KEY_QUESTION_TEXT, "STATIC", ""),
    (IDC_KEY_QUESTION_RECIPIENT, "EDIT", ""),
    (IDC_KEY_QUESTION_MORE, "STATIC", ""),
    (IDC_KEY_QUESTION_USE, "BUTTON", "是我的，用它"),
    (IDC_KEY_QUESTION_BACK, "BUTTON", "返回"),
]
PROMPT_CONTROLS = [
    (IDC_PROMPT_FRAME, "BUTTON", ""),
    (IDC_PROMPT_LABEL, "STATIC", "请输入查看密码："),
    (IDC_PROMPT_PASSWORD, "EDIT", ""),
    (IDC_PROMPT_CONFIRM, "BUTTON", "确认"),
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
# The DPI awareness a manifest declares: the application element in asm.v3,
# each setting in the namespace Windows reads it from.
ASM_V3 = "urn:schemas-microsoft-com:asm.v3"
DPI_AWARE_NAMESPACE = "http://schemas.microsoft.com/SMI/2005/WindowsSettings"
DPI_AWARENESS_NAMESPACE = "http://schemas.microsoft.com/SMI/2016/WindowsSettings"
# System awareness wherever Windows reads dpiAware (Vista on), per monitor
# (version 2) where it has that (Windows 10 1703 on), system in 1607.
DPI_DECLARED = ("true", "PerMonitorV2, system")
# The classic viewer, which has no room for a manifest, looks this up in
# user32 at run time (Windows XP has none, so it is no import).
DPI_CALL = b"SetProcessDPIAware"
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


def dpi_declaration(root):
    """(dpiAware, dpiAwareness) as a manifest's root declares them, each
    None when absent; an element out of its place fails."""
    found = {}
    for application in root:
        if local(application.tag) != "application":
            continue
        assert namespace(application.tag) == ASM_V3, application.tag
        for settings in application:
            assert settings.tag == f"{{{ASM_V3}}}windowsSettings", settings.tag
            for setting in settings:
                found[setting.tag] = setting.text
    for tag in found:
        assert tag in (f"{{{DPI_AWARE_NAMESPACE}}}dpiAware", f"{{{DPI_AWARENESS_NAMESPACE}}}dpiAwareness"), tag
    return (found.get(f"{{{DPI_AWARE_NAMESPACE}}}dpiAware"),
            found.get(f"{{{DPI_AWARENESS_NAMESPACE}}}dpiAwareness"))


def looks_up_dpi_awareness(image):
    """Whether the program finds SetProcessDPIAware in user32 at run time:
    it imports GetProcAddress and GetModuleHandleW and holds the two names."""
    kernel32 = image.imported_functions().get("kernel32.dll", [])
    return ({"GetProcAddress", "GetModuleHandleW"} <= set(kernel32) and DPI_CALL + b"\0" in image.data
            and "user32\0".encode("utf-16-le") in image.data)


def controls_of(dialog):
    """(id, class, text) rows in template order. Class names are
    case-insensitive for Windows (the resource compiler stores them
    upper-cased); texts are compared as the GBK bytes the programs read."""
    return [(c.id, c.class_name.upper(), gbk(c.text)) for c in dialog.controls]


def expected_controls(rows):
    return [(id, cls.upper(), gbk(text)) for id, cls, text in rows]


def menu_rows(items):
    """[(popup text, [(item id, item text)])]; a nested popup shows as id None."""
    return [(gbk(popup.text), None if popup.popup is None else [(i.id, gbk(i.text)) for i in popup.popup])
            for popup in items]


def expected_menu(rows):
    return [(gbk(popup), [(id, gbk(text)) for id, text in items]) for popup, items in rows]


def box(c):
    return (c.x, c.y, c.x + c.cx, c.y + c.cy)


def inside(inner, outer):
    return outer[0] <= inner[0] and outer[1] <= inner[1] and inner[2] <= outer[2] and inner[3] <= outer[3]


def overlap(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


class ResourceChecks:
    """Checks shared by both programs; subclasses name the executable."""

    exe = None
    second = None   # (dialog id, password field id, confirm button id)
    icons = None    # [(size, bits per pixel)] of its icon, smallest first; "png" for a PNG image

    @classmethod
    def setUpClass(cls):
        cls.image = PEImage.load(cls.exe)

    def check_dialog(self, dialog, *, caption, controls):
        """A visible, centred window with a caption and a close box, in
        SimSun with the Chinese character set; the controls and texts
        expected, every one visible, whole inside the window and clear of
        the others (a group box frames the controls it contains)."""
        self.assertTrue(dialog.extended, "extended template")
        for flag, name in [(WS_VISIBLE, "visible"), (WS_CAPTION, "caption"), (WS_SYSMENU, "close box"),
                           (DS_CENTER, "centred")]:
            self.assertTrue(dialog.style & flag, name)
        self.assertIsNone(dialog.window_class)
        self.assertEqual(gbk(dialog.caption), gbk(caption))
        self.assertEqual((gbk(dialog.font_face), dialog.font_charset), (gbk(FONT_FACE), FONT_CHARSET))
        self.assertEqual(controls_of(dialog), expected_controls(controls))
        window = (0, 0, dialog.cx, dialog.cy)
        for c in dialog.controls:
            self.assertEqual(c.style & (WS_CHILD | WS_VISIBLE), WS_CHILD | WS_VISIBLE, f"control {c.id} shown")
            self.assertTrue(inside(box(c), window), f"control {c.id} {box(c)} cut off by the window {window}")
        frames = [c for c in dialog.controls
                  if c.class_name.upper() == "BUTTON" and c.style & BS_TYPEMASK == BS_GROUPBOX]
        for i, a in enumerate(dialog.controls):
            for b in dialog.controls[i + 1:]:
                if a in frames and inside(box(b), box(a)) or b in frames and inside(box(a), box(b)):
                    continue
                self.assertFalse(overlap(box(a), box(b)), f"controls {a.id} and {b.id} overlap")

    def check_main_window(self, caption, menu_rows_expected):
        dialog = self.image.dialog(IDD_MAIN)
        self.check_dialog(dialog, caption=caption, controls=[(IDC_MAIN_EDIT, "EDIT", "")])
        self.assertEqual(dialog.menu, IDR_MENU)
        # A fixed size: no sizing border, no maximise box; minimising works.
        self.assertEqual(dialog.style & (WS_THICKFRAME | WS_MAXIMIZEBOX | WS_MINIMIZEBOX), WS_MINIMIZEBOX)
        # The edit box fills the window (a margin of at most 3 units) and
        # takes lines, Enter and long texts: scroll bars both ways.
        edit = dialog.control(IDC_MAIN_EDIT)
        margins = (edit.x, edit.y, dialog.cx - edit.x - edit.cx, dialog.cy - edit.y - edit.cy)
        self.assertTrue(all(0 <= m <= 3 for m in margins), margins)
        wanted = ES_MULTILINE | ES_WANTRETURN | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP
        self.assertEqual(edit.style & (wanted | ES_READONLY | ES_PASSWORD), wanted)
        self.assertTrue(edit.exstyle & WS_EX_CLIENTEDGE)
        self.assertEqual(menu_rows(self.image.menu(IDR_MENU)), expected_menu(menu_rows_expected))

    def test_executable_is_pe32_gui_i386_importing_only_system_dlls(self):
        self.assertEqual(self.image.machine, 0x14C, "i386")
        self.assertEqual(self.image.magic, 0x10B, "PE32")
        self.assertEqual(self.image.subsystem, 2, "Windows GUI")
        imports = [name.lower() for name in self.image.imports()]
        self.assertTrue(imports)
        self.assertLessEqual(set(imports), SYSTEM_DLLS)

    def test_icon_sizes(self):
        images = self.image.icon_group(IDI_APP, LANG_ZH_CN)
        self.assertEqual([(i.width, "png" if i.png_header() else i.bit_count) for i in images], self.icons)
        for icon in images:
            with self.subTest(size=icon.width):
                self.assertEqual(icon.height, icon.width)
                self.assertEqual(len(icon.data), icon.size)
                if icon.png_header():
                    # 8 bits a channel with alpha, as Windows reads it.
                    self.assertEqual(icon.png_header(), (icon.width, icon.width, 8, 6))
                    self.assertEqual(icon.bit_count, 32)
                else:
                    # The image itself says the same (its height counts the AND mask).
                    self.assertEqual(icon.bitmap_header(), (icon.width, 2 * icon.width, 1, icon.bit_count))

    def test_icon_shows_the_builders_picture_at_32_px(self):
        # One picture in every program: the 32 px images agree pixel for pixel.
        if BUILDER is None:
            self.skipTest("builder.exe not built")

        def at_32(image):
            return next(i for i in image.icon_group(IDI_APP, LANG_ZH_CN) if i.width == 32).pixels()
        ours = at_32(self.image)
        self.assertEqual(ours, at_32(PEImage.load(BUILDER)))
        self.assertGreater(sum(p is None for row in ours for p in row), 0, "a transparent border")

    def test_every_resource_is_chinese_prc(self):
        languages = self.image.languages()
        for key in [(RT_DIALOG, IDD_MAIN), (RT_DIALOG, self.second[0]), (RT_MENU, IDR_MENU), (RT_GROUP_ICON, IDI_APP)]:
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

        # Aware of the screen's DPI, so Windows draws the text sharp.
        self.assertEqual(dpi_declaration(root), DPI_DECLARED)
        # The controls' look as laid out: no Common Controls 6 (nor any other
        # dependency), no theming switch.
        for name in ("dependency", "dependentAssembly", "disableTheming"):
            self.assertEqual([e.tag for e in elements if local(e.tag) == name], [], name)
        self.assertNotIn("Common-Controls", text)
        self.check_one_namespace_per_element(text)

    def check_one_namespace_per_element(self, text):
        # Two declarations on one element crash some Windows XP SP2 systems.
        for tag in re.findall(r"<[^>]*>", text):
            self.assertLessEqual(tag.count("xmlns"), 1, tag)

    def test_password_fields_mask_and_do_not_scroll(self):
        # A field without ES_AUTOHSCROLL takes only what fits its width; no
        # button is a default one, so Enter presses nothing.
        dialog_id, password, confirm = self.second
        dialog = self.image.dialog(dialog_id)
        self.assertTrue(dialog.control(password).style & ES_PASSWORD)
        self.assertFalse(dialog.control(password).style & ES_AUTOHSCROLL)
        self.assertEqual(dialog.control(confirm).style & BS_TYPEMASK, 0, "a plain push button")


@unittest.skipUnless(BUILDER, "builder.exe not built")
class BuilderResourceTests(ResourceChecks, unittest.TestCase):
    exe = BUILDER
    second = (IDD_SEALING, IDC_SEALING_PASSWORD, IDC_SEALING_CONFIRM)
    icons = [(16, 32), (24, 32), (32, 32), (48, 32), (256, "png")]

    def test_main_window_and_menu(self):
        self.check_main_window("Vesperin V1.1", BUILDER_MENU)

    def test_version_block_in_chinese(self):
        self.check_version_block("Vesperin 定时信件生成器", "builder.exe")

    def test_manifest_runs_as_invoker_aware_of_the_dpi(self):
        self.check_manifest()

    def test_sealing_dialog(self):
        dialog = self.image.dialog(IDD_SEALING)
        self.check_dialog(dialog, caption="加密选项", controls=SEALING_CONTROLS)
        # The tab order starts at the password field: the focus goes there.
        tab_stops = [c.id for c in dialog.controls if c.style & WS_TABSTOP]
        self.assertEqual(tab_stops, [IDC_SEALING_PASSWORD, IDC_SEALING_CLASSIC, IDC_SEALING_RECOVERY, IDC_SEALING_FILES,
                                     IDC_SEALING_ADD_FILES, IDC_SEALING_REMOVE_FILES, IDC_SEALING_CONFIRM,
                                     IDC_SEALING_DATE])
        # The kinds of seal are one group of radio buttons, which the arrow
        # keys move between: it starts at the first and the recovery key's
        # box after them ends it.
        for id_ in (IDC_SEALING_CLASSIC, IDC_SEALING_STRONG):
            self.assertEqual(dialog.control(id_).style & BS_TYPEMASK, BS_AUTORADIOBUTTON)
        self.assertEqual(dialog.control(IDC_SEALING_RECOVERY).style & BS_TYPEMASK, BS_AUTOCHECKBOX)
        self.assertTrue(dialog.control(IDC_SEALING_CLASSIC).style & WS_GROUP)
        self.assertFalse(dialog.control(IDC_SEALING_STRONG).style & WS_GROUP)
        self.assertTrue(dialog.control(IDC_SEALING_RECOVERY).style & WS_GROUP)
        self.assertTrue(dialog.control(IDC_SEALING_CONFIRM).style & WS_GROUP)
        # The files: a group of their own; several selected at once, for the
        # remove button and Delete, which the list hands to the dialog; the
        # size after a tab stop.
        files = dialog.control(IDC_SEALING_FILES)
        self.assertTrue(files.style & WS_GROUP)
        self.assertEqual(files.style & (LBS_EXTENDEDSEL | LBS_WANTKEYBOARDINPUT | LBS_USETABSTOPS),
                         LBS_EXTENDEDSEL | LBS_WANTKEYBOARDINPUT | LBS_USETABSTOPS)
        # The day picked reads in words, with the weekday.
        self.assertTrue(dialog.control(IDC_SEALING_DATE).style & DTS_LONGDATEFORMAT)

    def test_strong_notice(self):
        # A fixed size, no minimise box: it asks a question and waits.
        dialog = self.image.dialog(IDD_STRONG_NOTICE)
        self.check_dialog(dialog, caption="强加密须知", controls=STRONG_NOTICE_CONTROLS)
        self.assertFalse(dialog.style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX))
        tab_stops = [c.id for c in dialog.controls if c.style & WS_TABSTOP]
        self.assertEqual(tab_stops, [IDC_STRONG_NOTICE_GO_ON, IDC_STRONG_NOTICE_BACK])

    def test_key_question(self):
        # Like the notice; the key's recipient in a read-only box, so that it
        # can be compared or copied, never changed.
        dialog = self.image.dialog(IDD_KEY_QUESTION)
        self.check_dialog(dialog, caption="确认恢复密钥", controls=KEY_QUESTION_CONTROLS)
        self.assertFalse(dialog.style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX))
        recipient = dialog.control(IDC_KEY_QUESTION_RECIPIENT)
        self.assertEqual(recipient.style & (ES_READONLY | ES_AUTOHSCROLL | ES_MULTILINE), ES_READONLY | ES_AUTOHSCROLL)
        tab_stops = [c.id for c in dialog.controls if c.style & WS_TABSTOP]
        self.assertEqual(tab_stops, [IDC_KEY_QUESTION_RECIPIENT, IDC_KEY_QUESTION_USE, IDC_KEY_QUESTION_BACK])


@unittest.skipUnless(VIEWER, "viewer.exe not built")
class ViewerResourceTests(ResourceChecks, unittest.TestCase):
    exe = VIEWER
    second = (IDD_PROMPT, IDC_PROMPT_PASSWORD, IDC_PROMPT_CONFIRM)
    version = ("Vesperin 定时信件", "viewer.exe")  # its description and original name, when it carries the block
    # 16 colours hold the picture exactly in the bytes of the one 24-bit
    # 32 px image it had; 24 px does not fit beside them, nor 256 px.
    icons = [(16, 4), (32, 4), (48, 4)]
    dpi_manifest_alone = False  # without the application manifest, its DPI awareness declared by a manifest of its own

    def test_main_window_and_menu_without_sealing(self):
        # The template's caption is never on screen (the run-time caption
        # replaces it before the window shows), so the viewer carries none.
        self.check_main_window("", VIEWER_MENU)
        ids = [item.id for popup in self.image.menu(IDR_MENU) for item in popup.popup]
        self.assertNotIn(IDM_SEAL, ids)

    def test_manifest_and_version_block_as_configured(self):
        manifest, version = viewer_resources_configured(self.exe)
        resources = self.image.resources()
        self.assertEqual(((RT_MANIFEST, 1) in resources, (RT_VERSION, 1) in resources),
                         (manifest or self.dpi_manifest_alone, version))
        if manifest:
            self.check_manifest()
        if manifest or self.dpi_manifest_alone:
            # Every sealed file carries it: no blanks between tags, no comments.
            data = self.image.manifest(1)
            self.assertIsNone(re.search(rb">\s+<|<!--|^\s|\s$", data), data)
        if version:
            self.check_version_block(*self.version)

    def test_declares_dpi_awareness(self):
        manifest, _ = viewer_resources_configured(self.exe)
        if manifest:
            return  # the application manifest declares it (test_manifest_and_version_block_as_configured)
        if self.dpi_manifest_alone:
            # The declaration and nothing else.
            data = self.image.manifest(1)
            self.assertIsNotNone(data, "no RT_MANIFEST 1")
            text = data.decode("utf-8")
            root = ET.fromstring(text)
            self.assertEqual((root.tag, root.get("manifestVersion")), (f"{{{ASM_V1}}}assembly", "1.0"))
            self.assertEqual([local(e.tag) for e in root.iter()],
                             ["assembly", "application", "windowsSettings", "dpiAware", "dpiAwareness"])
            self.assertEqual(dpi_declaration(root), DPI_DECLARED)
            self.check_one_namespace_per_element(text)
            self.assertFalse(looks_up_dpi_awareness(self.image), "declared once, in the manifest")
        else:
            # No room for a manifest: SetProcessDPIAware, found at run time
            # in user32, before anything shows; never imported, which would
            # keep the viewer from starting on Windows XP.
            self.assertTrue(looks_up_dpi_awareness(self.image))
            self.assertNotIn(DPI_CALL.decode(), self.image.imported_functions().get("user32.dll", []))

    def test_password_prompt_dialog(self):
        dialog = self.image.dialog(IDD_PROMPT)
        self.check_dialog(dialog, caption="请输入密码", controls=PROMPT_CONTROLS)
        # The focus goes to the password field first.
        self.assertEqual([c.id for c in dialog.controls if c.style & WS_TABSTOP],
                         [IDC_PROMPT_PASSWORD, IDC_PROMPT_CONFIRM])


@unittest.skipUnless(STRONG_VIEWER and VIEWER, "strong_viewer.exe or viewer.exe not built")
class StrongViewerResourceTests(ViewerResourceTests):
    """The strong viewer shows the classic viewer's windows from the same
    templates, and its icon in 16 colours."""

    exe = STRONG_VIEWER
    version = ("Vesperin 定时信件（时间锁）", "strong_viewer.exe")
    # Its 16 and 48 px would take its resources past a 512-byte step of
    # every strong sealed file, and 48 px past its budget.
    icons = [(32, 4)]
    # Like the classic viewer, no room for a manifest: it declares per
    # monitor awareness at run time (and SetProcessDPIAware where Windows
    # has no such awareness), both looked up in user32.
    dpi_manifest_alone = False

    def test_same_windows_and_menu_as_the_classic_viewer(self):
        classic = PEImage.load(VIEWER)
        for rtype, name in [(RT_DIALOG, IDD_MAIN), (RT_DIALOG, IDD_PROMPT), (RT_MENU, IDR_MENU)]:
            self.assertEqual(self.image.resource(rtype, name), classic.resource(rtype, name), (rtype, name))
        self.assertIn(b"SetProcessDpiAwarenessContext\0", self.image.data)

    def test_letter_with_files_window(self):
        # The main window's edit box and menu, and below them the total,
        # the button and the list: read-only, a file a line.
        main, dialog = self.image.dialog(IDD_MAIN), self.image.dialog(IDD_LETTER_FILES)
        self.check_dialog(dialog, caption="", controls=[(IDC_MAIN_EDIT, "EDIT", ""), (IDC_FILES_TOTAL, "STATIC", ""),
                                                        (IDC_FILES_SAVE, "BUTTON", "保存全部附件"),
                                                        (IDC_FILES_LIST, "EDIT", "")])
        self.assertEqual((dialog.cx, dialog.cy, dialog.style, dialog.menu), (main.cx, main.cy, main.style, main.menu))
        self.assertEqual(dialog.control(IDC_MAIN_EDIT).style, main.control(IDC_MAIN_EDIT).style)
        listed = dialog.control(IDC_FILES_LIST)
        wanted = ES_MULTILINE | ES_READONLY | WS_VSCROLL | WS_TABSTOP
        self.assertEqual(listed.style & (wanted | ES_WANTRETURN | ES_PASSWORD), wanted)



if __name__ == "__main__":
    unittest.main()
