"""The files the programs write are the bytes they wrote before texts
crossed into Windows as UTF-16: on a Chinese system in UTC+8 (and, since
the crossing no longer depends on it, on any other display language), the
same input gives the same data.txt from either program and the same sealed
letter from the builder.

What varies by design is taken out before comparing: the salt of every
cipher (drawn from the tick count) is replaced by "0000" after checking
that the cipher is exactly the plain text under its own salt, the stamp
(the moment of the press) by "STAMP", and the viewer image at the head of a
sealed file, which is checked to be the build's viewer.exe, is left out.

The expected digests in unchanged_bytes.json were recorded from the
programs of commit 13413cc, built with scripts/test.sh's windows_build in a
copy of that commit, by
    E2E_BIN_DIR=<that build>/build/win32 E2E_RECORD_UNCHANGED=1 \\
        bash scripts/e2e.sh test_unchanged_bytes
under zh_CN.UTF-8; the recording run writes the file instead of comparing.
"""

import hashlib
import json
import os
import unittest
from pathlib import Path

import reading_rules as rules
import test_sealing as road
from harness import SEALED, SEALED_NAME, E2ETestCase, find_program, gbk
from ids import IDC_MAIN_EDIT, IDM_SAVE
from timeserver import Reply, TimeServer

BUILDER = find_program("builder.exe")
VIEWER = find_program("viewer.exe")
EXPECTED = Path(__file__).with_name("unchanged_bytes.json")
RECORD = os.environ.get("E2E_RECORD_UNCHANGED") == "1"

SAVED = gbk("信息已保存到程序同目录内 文件名：data.txt")
CHINA = {"TZ": "Asia/Shanghai"}

LETTER = gbk("亲爱的小雨：\r\n\r\n等你打开这封信的时候，春天应该已经来了。\r\n永远爱你的爸爸\r\n2026年冬")
# Characters at GBK's edges: the euro sign, which code page 936 keeps in
# the single byte 0x80 (Python's GBK codec has no form for it), GBK's first
# double-byte character and GB2312's last, trail bytes of 0x5C (a backslash
# when read byte-wise) and of 0x40..0x7E, full-width forms and symbols.
EDGES = b"\x80" + gbk("丂齄淺籠\\〇﹏︿【】①Ⅻ ＡＢＣ１２３ ｛｝ ·—…")

NOTES = [
    ("empty", b""),
    ("ascii and line breaks", b"Dear Xiaoyu,\r\n  second line\twith a tab\r\n"),
    ("a letter", LETTER),
    ("GBK's edges", EDGES),
    ("long", gbk("第一千行的笔记，写给以后的自己。ABC abc 123\r\n") * 400),
]
SEALS = [
    ("no password", b"", LETTER),
    ("password with blanks around it", gbk(" 芝麻开门 "), LETTER),
    ("full-width password", gbk("ＡＢＣ１２３"), gbk("短信")),
    ("edges in password and message", gbk("淺籠") + b"\x80", EDGES),
    ("empty message", b"pw", b""),
]


def normal_cipher(case, data):
    """The cipher's plain text under the salt 0000, once data is checked to
    be that plain text under its own salt."""
    plain = rules.decipher(data)
    case.assertTrue(rules.is_written_cipher(data), data[:40])
    case.assertEqual(rules.encipher(plain, data[:4]), data)
    return rules.encipher(plain, b"0000")


def digest(data):
    return f"{len(data)}:{hashlib.sha256(data).hexdigest()}"


class UnchangedBytesCase(E2ETestCase):
    recorded = {}

    @classmethod
    def tearDownClass(cls):
        if RECORD and cls.recorded:
            table = json.loads(EXPECTED.read_text()) if EXPECTED.exists() else {}
            table.update(cls.recorded)
            EXPECTED.write_text(json.dumps(table, indent=1, sort_keys=True, ensure_ascii=False) + "\n")

    def check(self, key, normal):
        if RECORD:
            type(self).recorded[key] = digest(normal)
            return
        expected = json.loads(EXPECTED.read_text())
        self.assertEqual(digest(normal), expected[key], key)

    def save(self, app, main, text):
        self.driver.set_text(main.hwnd, text, id=IDC_MAIN_EDIT)
        self.driver.command(main.hwnd, IDM_SAVE)
        box = app.msgbox(timeout=20)
        self.driver.dismiss(box)
        self.assertEqual(box.text, SAVED)
        return (app.dir / "data.txt").read_bytes()


@unittest.skipUnless(BUILDER and VIEWER, "builder.exe and viewer.exe not built")
class UnchangedBytesTests(UnchangedBytesCase):
    def test_notes_written_by_the_builder(self):
        app = self.start(BUILDER, env=CHINA)
        main = app.window()
        for label, text in NOTES:
            with self.subTest(label):
                self.check(f"builder data.txt: {label}", normal_cipher(self, self.save(app, main, text)))
        self.driver.close(main.hwnd)
        self.assertExitCode(app, 0)

    def test_notes_written_by_the_viewer(self):
        sealed = self.dir / "sealed.bin"
        sealed.write_bytes(rules.sealed_file(VIEWER.read_bytes(), rules.seal_header(b"", gbk("2013年1月1日")),
                                             gbk("信")))
        with TimeServer(Reply.date("Thu, 25 Apr 2013 03:41:25 GMT"), lifetime=300) as server:
            app = self.start(sealed, subdir="viewer", name="sealed.exe", env=dict(CHINA, http_proxy=server.url))
            main = app.window(title=gbk("Vesperin V1.1  -  Quillmere"), timeout=45)
            for label, text in NOTES:
                with self.subTest(label):
                    self.check(f"viewer data.txt: {label}", normal_cipher(self, self.save(app, main, text)))
            self.driver.close(main.hwnd)
            self.assertExitCode(app, 0)

    def test_sealed_letters(self):
        app = self.start(BUILDER, env=CHINA)
        main = app.window()
        d = self.driver
        viewer = VIEWER.read_bytes()
        for label, password, message in SEALS:
            with self.subTest(label):
                dialog = self.open_sealing(app, main, message)
                box = self.press_seal(app, dialog, password)
                d.dismiss(box)
                self.assertEqual(box.text, SEALED, box.text.decode("gbk", "replace"))
                d.close(dialog.hwnd)
                d.wait_gone(dialog.hwnd)
                seal = road.Seal((app.dir / SEALED_NAME).read_bytes(), viewer)
                self.assertTrue(seal.head == viewer, "the sealed file starts with viewer.exe")
                header = normal_cipher(self, seal.header_cipher)
                self.assertEqual(rules.decipher(header), b"|" + seal.password + b"----" + seal.stamp + b"|")
                normal = (b"@AAA" + rules.encipher(b"|" + seal.password + b"----STAMP|", b"0000") + b"@BBB"
                          + normal_cipher(self, seal.message_cipher) + b"@###")
                self.check(f"sealed file: {label}", normal)
        d.close(main.hwnd)
        self.assertExitCode(app, 0)


if __name__ == "__main__":
    unittest.main()
