"""The release zip as a Windows user takes it home: four entries every
unzip tool names alike, checksums that check out, a read-me Notepad shows in
Chinese and that names what the user must know, and a builder.exe that,
unpacked and run under Wine, seals a letter that opens on its day.

The zip is dist/vesperin-1.1-win32.zip as scripts/package.sh left it (the
test stage before this one writes it); when it is missing it is built here.
"""

import datetime
import hashlib
import shutil
import struct
import subprocess
import tempfile
import unittest
import zipfile
import zlib
from pathlib import Path

import reading_rules as rules
import test_sealing as road
from harness import REPO, SEALED, SEALED_NAME, E2ETestCase, gbk
from ids import IDC_MAIN_EDIT, IDC_PROMPT_CONFIRM, IDC_PROMPT_PASSWORD
from timeserver import Reply, TimeServer

ZIP = REPO / "dist" / "vesperin-1.1-win32.zip"
README = "使用说明.txt"
PAGE = "vesperin.html"
ENTRIES = ["builder.exe", README, PAGE, "SHA256SUMS"]
UTF8_FLAG, UNICODE_PATH = 0x800, 0x7075
FILE_ATTRIBUTE_ARCHIVE = 0x20

LETTER = gbk("小雨：\r\n生日快乐！钥匙在门口花盆底下。\r\n爸爸")
PASSWORD = gbk("花盆")

# What the read-me must tell, in its own words.
ESSENTIALS = [
    ("unzip first", "解压到一个文件夹"),
    ("the oldest Windows", "Windows XP SP3 及以后"),
    ("the strong seal's Windows", "强加密要 Windows 7 及以后"),
    ("the warning's title", "请先解压"),
    ("the menu command", "F.菜单 → D.生成加密文件"),
    ("the button", "确认加密"),
    ("the sealed file's name", "已经生成加密文件_请改名.exe"),
    ("keep the ending", ".exe"),
    ("Beijing time", "北京时间"),
    ("its offset", "GMT+8"),
    ("the time server", "http://example.com"),
    ("the wait", "12 秒"),
    ("the failure message", "取网络时间失败！"),
    ("the London example", "伦敦"),
    ("notes", "data.txt"),
    ("saving notes", "B.保存"),
    ("opening notes", "C.打开"),
    ("the checksums", "SHA256SUMS"),
    ("SmartScreen", "SmartScreen"),
    ("not a safe", "不是保险箱"),
    ("the strong seal's choice", "强加密（drand 网络）"),
    ("its notice", "强加密须知"),
    ("going back from it", "返回"),
    ("the network's lifetime", "永远打不开"),
    ("the farthest date", "10 年"),
    ("the date can be read", "能看出打开日期"),
    ("opening without Vesperin", "vesperin export"),
    ("the password layer", "age -d"),
    ("the page for other devices", PAGE),
    ("the recovery key's box", "另加恢复密钥（自己保管）"),
    ("the recovery key's file", "恢复密钥_自己保管_不要交给收信人.txt"),
    ("keeping it from the recipient", "不要交给收信人"),
    ("rescuing with age", "age -d -i"),
]

_package = None


def package():
    """The zip's path; scripts/package.sh builds it when it is missing."""
    global _package
    if _package is None:
        if not ZIP.is_file():
            subprocess.run(["bash", str(REPO / "scripts" / "package.sh")], check=True, timeout=900,
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        _package = ZIP
    return _package


def extra_fields(extra):
    """{header id: data} of a zip entry's extra block."""
    fields, pos = {}, 0
    while pos + 4 <= len(extra):
        tag, size = struct.unpack_from("<HH", extra, pos)
        fields[tag] = extra[pos + 4:pos + 4 + size]
        pos += 4 + size
    return fields


def unpacked_by(tool, archive, target):
    """Extracts with one tool; returns {name: bytes} of what it wrote."""
    target.mkdir(parents=True)
    env = {"PATH": "/usr/bin:/bin", "LC_ALL": "C.UTF-8"}
    if tool == "unzip":
        subprocess.run(["unzip", "-q", str(archive), "-d", str(target)], check=True, timeout=60, env=env)
    elif tool == "7z":
        subprocess.run(["7z", "x", "-y", f"-o{target}", str(archive)], check=True, timeout=60, env=env,
                       stdout=subprocess.DEVNULL)
    else:
        with zipfile.ZipFile(archive) as z:
            z.extractall(target)
    return {p.name: p.read_bytes() for p in target.iterdir()}


class PackageContentTests(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.zip = package()
        cls.archive = zipfile.ZipFile(cls.zip)
        cls.addClassCleanup(cls.archive.close)
        cls.files = {i.filename: cls.archive.read(i) for i in cls.archive.infolist()}
        cls.tmp = Path(tempfile.mkdtemp(prefix="vesperin-package-"))
        cls.addClassCleanup(shutil.rmtree, cls.tmp, True)

    def test_entries_in_fixed_order_with_one_time_and_plain_attributes(self):
        infos = self.archive.infolist()
        self.assertEqual([i.filename for i in infos], ENTRIES)
        self.assertEqual(len({i.date_time for i in infos}), 1, [i.date_time for i in infos])
        self.assertEqual([(i.create_system, i.external_attr) for i in infos],
                         [(0, FILE_ATTRIBUTE_ARCHIVE)] * len(infos))
        self.assertEqual(self.archive.comment, b"")
        self.assertIsNone(self.archive.testzip())

    def test_chinese_name_has_the_utf8_flag_and_the_unicode_path_field(self):
        for info in self.archive.infolist():
            with self.subTest(name=info.filename):
                raw = info.filename.encode("utf-8")
                fields = extra_fields(info.extra)
                if info.filename.isascii():
                    self.assertNotIn(UNICODE_PATH, fields)
                    continue
                self.assertTrue(info.flag_bits & UTF8_FLAG, "UTF-8 flag")
                field = fields.get(UNICODE_PATH)
                self.assertIsNotNone(field, "Unicode Path extra field")
                version, crc = struct.unpack_from("<BI", field)
                # The field names the entry and vouches for the stored name.
                self.assertEqual((version, crc, field[5:]), (1, zlib.crc32(raw), raw))
        # The local headers carry the same name and field as the directory.
        data = self.zip.read_bytes()
        for info in self.archive.infolist():
            with self.subTest(local_header=info.filename):
                at = info.header_offset
                name_length, extra_length = struct.unpack_from("<HH", data, at + 26)
                self.assertEqual(data[at + 30:at + 30 + name_length], info.filename.encode("utf-8"))
                self.assertEqual(data[at + 30 + name_length:at + 30 + name_length + extra_length], info.extra)

    def test_every_unzip_tool_writes_the_same_names_and_bytes(self):
        tools = ["unzip", "zipfile"] + (["7z"] if shutil.which("7z") else [])
        for tool in tools:
            with self.subTest(tool=tool):
                self.assertEqual(unpacked_by(tool, self.zip, self.tmp / tool), self.files)

    def test_sha256sums_check_out(self):
        folder = self.tmp / "checked"
        unpacked_by("unzip", self.zip, folder)
        result = subprocess.run(["sha256sum", "-c", "SHA256SUMS"], cwd=folder, capture_output=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(result.stdout.decode("utf-8").splitlines(), [f"{n}: OK" for n in ENTRIES[:3]])
        # And they are the hashes of exactly what the user unpacks.
        sums = self.files["SHA256SUMS"].decode("utf-8").splitlines()
        self.assertEqual(sums, [f"{hashlib.sha256(self.files[n]).hexdigest()}  {n}" for n in ENTRIES[:3]])

    def test_the_page_is_the_one_the_repository_publishes(self):
        # One page for the zip and for any static host: docs/vesperin.html is
        # checked against the sources in the test command.
        self.assertEqual(self.files[PAGE], (REPO / "docs" / PAGE).read_bytes())

    def test_read_me_is_text_notepad_shows_on_any_windows(self):
        data = self.files[README]
        self.assertEqual(data[:2], b"\xff\xfe", "UTF-16LE byte order mark")
        text = data[2:].decode("utf-16-le")
        self.assertNotIn("\ufeff", text)
        lines = text.split("\r\n")
        self.assertEqual([line for line in lines if "\n" in line or "\r" in line], [], "a line end without CR LF")
        self.assertEqual(lines[-1], "", "the last line ends with CR LF")
        # Chinese Windows systems without extra fonts show GBK's characters.
        text.encode("gbk")

    def test_read_me_names_the_essentials(self):
        text = self.files[README][2:].decode("utf-16-le")
        for what, words in ESSENTIALS:
            with self.subTest(what=what):
                self.assertIn(words, text)

    def test_read_me_begins_the_road_with_unzipping(self):
        # Started from inside the zip, the builder writes into a folder
        # Windows deletes: the first step must come before the first run.
        text = self.files[README][2:].decode("utf-16-le")
        self.assertLess(text.index("解压到一个文件夹"), text.index("双击 builder.exe"))


@unittest.skipUnless(shutil.which("unzip"), "unzip not installed")
class PackagedBuilderTests(E2ETestCase):
    def unpack(self):
        folder = self.dir / "unpacked"
        unpacked_by("unzip", package(), folder)
        return folder / "builder.exe"

    def test_packaged_builder_seals_a_letter_that_opens_on_its_day(self):
        builder = self.unpack()
        app = self.start(builder, subdir="builder")
        main = app.window()
        dialog = self.open_sealing(app, main, LETTER)
        box = self.press_seal(app, dialog, PASSWORD)
        self.assertEqual(box.text, SEALED, box.text.decode("gbk", "replace"))
        self.driver.dismiss(box)
        for window in (dialog, main):
            self.driver.close(window.hwnd)
            self.driver.wait_gone(window.hwnd)
        self.assertExitCode(app, 0)

        sealed = app.dir / SEALED_NAME
        data = sealed.read_bytes()
        head = data[:data.index(b"@AAA")]
        self.assertIn(head, builder.read_bytes(), "the sealed file starts with the viewer the builder carries")
        seal = road.Seal(data, head)
        self.assertEqual((seal.password, seal.message), (PASSWORD, LETTER))
        # The viewer carries no manifest (it would cost 512 bytes of every
        # sealed file); a sealed file renamed "setup.exe" still opens.
        due = seal.unlock_moment()

        # Renamed as the read-me says, to any name that keeps ".exe".
        runs = [("setup.exe", due - datetime.timedelta(seconds=1)), ("给小雨的信.exe", due)]
        for run, (name, moment) in enumerate(runs):
            with self.subTest(name=name):
                server = TimeServer(Reply.date(road.server_date_for(moment)), lifetime=road.SERVER_LIFETIME).start()
                self.addCleanup(server.stop)
                viewer = self.start(sealed, subdir=f"recipient-{run}", name=name,
                                    env={"http_proxy": server.url})
                if moment < due:
                    box = viewer.msgbox(timeout=30)
                    self.assertEqual(box.text, rules.too_early(seal.stamp), box.text.decode("gbk", "replace"))
                    self.driver.dismiss(box)
                else:
                    prompt = viewer.window(title=road.PROMPT_TITLE, timeout=30)
                    self.driver.set_text(prompt.hwnd, PASSWORD, id=IDC_PROMPT_PASSWORD)
                    self.driver.click(prompt.hwnd, id=IDC_PROMPT_CONFIRM)
                    window = self.driver.find(cls="#32770", pid=viewer.winpid, exclude=(prompt.hwnd,), timeout=30)
                    self.driver.settle(window.hwnd)
                    self.assertEqual(self.driver.text(window.hwnd, id=IDC_MAIN_EDIT), LETTER)
                    self.driver.close(window.hwnd)
                self.assertExitCode(viewer, 0)


if __name__ == "__main__":
    unittest.main()
