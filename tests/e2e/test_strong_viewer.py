"""The strong viewer run as a strong sealed file under Wine, against
loopback relays of the test chain (relay.py): it asks the relays its file
names, in order, for its round, believes only a beacon whose signature
verifies, and then names the opening moment, asks for the password or
shows the letter (UTF-8, every character, line feeds as line breaks) in the
letter window with the notes commands. Every failure is a message naming
its cause, never part of a letter, and the program ends with exit code 0.

Sealed files come from `vesperin seal --strong` (build/native/vesperin,
which embeds the built strong_viewer.exe), sealed to round R of the test
chain; a relay with latest=R - 1 is one period before it.
"""

import datetime
import re
import shutil
import subprocess
import time
import unittest
from pathlib import Path

import harness
import reading_rules as rules
from harness import find_program, find_strong_wrap_tool, find_vesperin, strong_seal, strong_wrap
from hostile_strong import hostile_files
from ids import (IDC_FILES_LIST, IDC_FILES_SAVE, IDC_FILES_TOTAL, IDC_MAIN_EDIT, IDC_PROMPT_CONFIRM, IDC_PROMPT_LABEL,
                 IDC_PROMPT_PASSWORD, IDM_NEW, IDM_OPEN, IDM_SAVE)
from relay import CHAIN_HASH, PEERS, QUICKNET_RECORDED, Relay, first_round_at_or_after, round_time
from test_cli_strong import HOSTILE_ZIP_TOOL, letter_archive
from test_locales import LONG_FOLDER, unkeepable
from test_viewer import CAPTION, SAVED, WAIT_TITLE, WRONG_PASSWORD, ViewerCase, closed_port

STRONG_VIEWER = find_program("strong_viewer.exe")
HAVE_TOOLS = STRONG_VIEWER is not None and find_vesperin() is not None

# The opening moment of the letters here: 1 May 2030, 09:00 in Beijing.
OPENS = int(datetime.datetime(2030, 5, 1, 1, 0, tzinfo=datetime.timezone.utc).timestamp())
R = first_round_at_or_after(OPENS)

LETTER = "亲爱的小雨：\n银行卡的密码在书架第三层的信封里。\n永远爱你的爸爸\n"
SHOWN = LETTER.replace("\n", "\r\n")

# What the strong viewer says where the classic viewer has no such case.
DAMAGED = "这个加密文件已损坏（不完整或被改动过），无法打开。"
NO_RELAY = "无法连接 drand 网络：没有一个服务器回答，所以无法确认开启时间。请确认电脑已联网后再试。"
UNVERIFIED = "drand 网络服务器的回答无法验证（签名不对），所以无法确认开启时间。请稍后再试。"
TOO_MUCH_MEMORY = "内存不足：这封信的密码保护需要的内存超过了本程序能用的，无法打开。"
SAVED_FILES = "全部附件已保存到这个文件夹：\n{}"


def stamp_of(moment):
    """The stamp of a moment (seconds since 1970) on the viewer's clock
    (GMT+8), in the short form the classic seal writes."""
    t = datetime.datetime.fromtimestamp(moment, datetime.timezone.utc) + datetime.timedelta(hours=8)
    stamp = f"{t.year}年{t.month}月{t.day}日"
    if t.hour or t.minute or t.second:
        stamp += f"{t.hour}时"
        if t.minute or t.second:
            stamp += f"{t.minute}分"
            if t.second:
                stamp += f"{t.second}秒"
    return stamp


TOO_EARLY = rules.too_early(stamp_of(round_time(R))).decode("gbk")


@unittest.skipUnless(HAVE_TOOLS, "strong_viewer.exe (build/win32) or vesperin (build/native) not built")
class StrongCase(ViewerCase):
    def relay(self, **kw):
        relay = Relay(lifetime=120, **kw).start()
        self.addCleanup(relay.stop)
        return relay

    def seal_strong(self, relays, letter=LETTER, password=None, round_=R, name="sealed.exe", recovery_key=False,
                    attach=()):
        made = self.dir / "made"
        made.mkdir(exist_ok=True)
        urls = [r if isinstance(r, str) else r.url for r in relays]
        return strong_seal(made / name, letter.encode("utf-8"), round_time(round_), urls, password=password,
                           new_recovery_key=made / f"{name}.key.txt" if recovery_key else None, attach=attach)

    def open_strong(self, sealed, subdir="reader", name=None):
        return self.start(sealed, subdir=subdir, name=name)

    def expect_text_box(self, app, text, icon="information", timeout=30):
        """The next message box: its text (str), title and icon; dismissed."""
        box = app.msgbox(timeout=timeout)
        kind = self.env.icon_kind(box)
        self.driver.dismiss(box)
        self.assertEqual((box.wtitle, box.wtext), ("信息", text))
        self.assertEqual(kind, icon)
        return box

    def letter_window(self, app, after=None, timeout=30):
        main = self.main_window(app, after=after, timeout=timeout)
        return main, self.driver.wtext(main.hwnd, id=IDC_MAIN_EDIT)

    def enter_password(self, app, typed, opens, shown=SHOWN):
        """Types `typed` into the prompt: the letter `shown` then, or the
        wrong-password message and the viewer's end."""
        prompt = self.prompt(app)
        self.submit(prompt, typed)
        if opens:
            main, got = self.letter_window(app, after=prompt)
            self.assertEqual(got, shown)
            self.close_and_end(app, main)
        else:
            self.expect_box(app, WRONG_PASSWORD)
            self.assertEndsWithoutMessage(app)

    def beacon_requests(self, relay):
        return [r for r in relay.requests() if r["path"] == f"/{CHAIN_HASH}/public/{R}"]


class RelayTests(StrongCase):
    def test_what_the_relays_answer_decides(self):
        opens, too_early = "opens", ("text", TOO_EARLY)
        no_relay, unverified = ("text", NO_RELAY), ("text", UNVERIFIED)
        rows = [
            # (name, relays in the order asked, outcome, requests each relay gets)
            ("one period before the round", [dict(latest=R - 1)], too_early, [1]),
            ("425, as drand's newer relays say it", [dict(latest=R - 1, future_status=425)], too_early, [1]),
            ("the round is out", [dict(latest=R)], opens, [1]),
            ("500, then a good relay", [dict(latest=R, mode="error-500"), dict(latest=R)], opens, [1, 1]),
            ("behind at one relay, out at the next", [dict(latest=R - 1), dict(latest=R)], opens, [1, 1]),
            ("a wrong key, then a good relay", [dict(latest=R, mode="wrong-key"), dict(latest=R)], opens, [1, 1]),
            ("a good relay first: the next is not asked", [dict(latest=R), dict(latest=R)], opens, [1, 0]),
            ("a wrong signature", [dict(latest=R, mode="wrong-key")], unverified, [1]),
            ("another round's genuine beacon", [dict(latest=R, mode="wrong-round")], unverified, [1]),
            ("a page that is no beacon", [dict(latest=R, mode="not-json")], unverified, [1]),
            ("a wrong key, and a relay behind", [dict(latest=R, mode="wrong-key"), dict(latest=R - 1)], too_early,
             [1, 1]),
            ("500 only", [dict(latest=R, mode="error-500")], no_relay, [1]),
            ("closed without a byte", [dict(latest=R, mode="close"), dict(latest=R, mode="error-500")], no_relay,
             [1, 1]),
            ("nothing listening", [f"http://127.0.0.1:{closed_port()}"], no_relay, []),
        ]
        for name, setups, outcome, asked in rows:
            with self.subTest(name):
                relays = [setup if isinstance(setup, str) else self.relay(**setup) for setup in setups]
                sealed = self.seal_strong(relays)
                app = self.open_strong(sealed, subdir=name.replace(" ", "_").replace(",", "").replace("'", ""))
                if outcome == opens:
                    main, shown = self.letter_window(app)
                    self.assertEqual(shown, SHOWN)
                    self.close_and_end(app, main)
                else:
                    self.expect_text_box(app, outcome[1])
                    self.assertEndsWithoutMessage(app)
                served = [r for r in relays if not isinstance(r, str)]
                self.assertEqual([len(self.beacon_requests(r)) for r in served], asked)

    def test_silent_relays_fail_within_15_seconds(self):
        silent = [self.relay(latest=R, mode="hang"), self.relay(latest=R, mode="hang")]
        sealed = self.seal_strong(silent)
        app = self.open_strong(sealed)
        box = app.msgbox(timeout=60)
        shown_at = time.time()
        self.assertEqual(box.wtext, NO_RELAY)
        asked = [self.beacon_requests(r) for r in silent]
        self.assertEqual([len(a) for a in asked], [1, 1], "each relay is asked once, in order")
        self.assertLess(asked[0][0]["at"], asked[1][0]["at"])
        # One wait of 15 s for all relays, not one per relay (30 s here);
        # the margin is the box's and the driver's under a loaded machine.
        waited = shown_at - asked[0][0]["at"]
        self.assertLess(waited, 25, f"the failure came {waited:.1f} s after the first request")
        # The first relay had its share of the wait, not all of it.
        self.assertGreater(asked[1][0]["at"] - asked[0][0]["at"], 3.5)
        self.driver.dismiss(box)
        self.assertFalse(self.driver.windows(title=CAPTION, pid=app.winpid))
        # The abandoned requests do not keep the process alive.
        self.assertEndsWithoutMessage(app)

    def test_the_wait_window_shows_for_a_slow_relay(self):
        slow = self.relay(latest=R, delay=3)
        sealed = self.seal_strong([slow])
        app = self.open_strong(sealed)
        window = self.driver.find(cls="#32770", title=WAIT_TITLE, pid=app.winpid, timeout=15)
        self.assertEqual(self.driver.text(window.hwnd, id=IDC_PROMPT_LABEL), harness.gbk("正在获取网络时间"))
        self.assertEqual(self.driver.text(window.hwnd, id=IDC_PROMPT_CONFIRM), harness.gbk("停止等待"))
        main, shown = self.letter_window(app)
        self.assertFalse(self.driver.exists(window.hwnd))
        self.assertEqual(shown, SHOWN)
        self.close_and_end(app, main)

    def test_stopping_the_wait_names_what_is_known(self):
        # Nothing came yet: no relay answered. One relay had said "not yet":
        # too early.
        rows = [
            ("silent", [dict(latest=R, mode="hang")], NO_RELAY),
            ("behind, then silent", [dict(latest=R - 1), dict(latest=R, mode="hang")], TOO_EARLY),
        ]
        for name, setups, text in rows:
            with self.subTest(name):
                sealed = self.seal_strong([self.relay(**setup) for setup in setups])
                app = self.open_strong(sealed, subdir=name.replace(" ", "_").replace(",", ""))
                window = self.driver.find(cls="#32770", title=WAIT_TITLE, pid=app.winpid, timeout=15)
                self.driver.settle(window.hwnd)
                self.driver.click(window.hwnd, id=IDC_PROMPT_CONFIRM)
                self.expect_text_box(app, text, timeout=10)
                self.assertEndsWithoutMessage(app)


class MomentTests(StrongCase):
    def test_too_early_names_the_rounds_time_on_the_viewers_clock(self):
        # The round of a moment is the first at or after it: a moment
        # between two rounds is named by the next round's time.
        rows = [
            ("on a round", OPENS, "2030年5月1日9时"),
            ("a second after a round", OPENS + 1, "2030年5月1日9时0分3秒"),
            ("just before midnight", OPENS + 15 * 3600 - 1, "2030年5月2日"),
        ]
        for name, moment, stamp in rows:
            with self.subTest(name):
                round_ = first_round_at_or_after(moment)
                self.assertEqual(stamp_of(round_time(round_)), stamp)
                relay = self.relay(latest=round_ - 1)
                sealed = self.seal_strong([relay], round_=round_)
                app = self.open_strong(sealed, subdir=name.replace(" ", "_"))
                self.expect_text_box(app, rules.too_early(stamp).decode("gbk"))
                self.assertEndsWithoutMessage(app)


class PasswordTests(StrongCase):
    PASSWORD = "芝麻开门 Sesame"

    def test_entries(self):
        rows = [
            # (name, sealed with, typed, opens)
            ("the right password", self.PASSWORD, self.PASSWORD, True),
            ("blanks around it", self.PASSWORD, "  " + self.PASSWORD + "\u3000", True),
            ("another password", self.PASSWORD, "芝麻开门 sesame", False),
            ("empty", self.PASSWORD, "", False),
            # The strong seal keeps passwords as UTF-8: GBK need not hold them.
            ("a password GBK cannot hold", "钥匙🎁열쇠", "钥匙🎁열쇠", True),
            ("one character off", "钥匙🎁열쇠", "钥匙🎁열", False),
        ]
        relay = self.relay(latest=R)
        sealed_for = {}
        for name, password, typed, opens in rows:
            with self.subTest(name):
                if password not in sealed_for:
                    sealed_for[password] = self.seal_strong([relay], password=password, name=f"{len(sealed_for)}.exe")
                sealed = sealed_for[password]
                self.enter_password(self.open_strong(sealed, subdir=name.replace(" ", "_")), typed, opens)

    def test_too_early_asks_no_password(self):
        sealed = self.seal_strong([self.relay(latest=R - 1)], password=self.PASSWORD)
        app = self.open_strong(sealed)
        self.expect_text_box(app, TOO_EARLY)
        self.assertEndsWithoutMessage(app)

    def test_closing_the_prompt_ends_silently(self):
        sealed = self.seal_strong([self.relay(latest=R)], password=self.PASSWORD)
        app = self.open_strong(sealed)
        prompt = self.prompt(app)
        self.driver.set_text(prompt.hwnd, self.PASSWORD, id=IDC_PROMPT_PASSWORD)
        self.driver.close(prompt.hwnd)
        self.assertEndsWithoutMessage(app)


class DamageTests(StrongCase):
    def test_a_damaged_file_shows_no_letter(self):
        relay = self.relay(latest=R)
        whole = self.seal_strong([relay], password=None).read_bytes()
        keyed = self.seal_strong([relay], name="keyed.exe", recovery_key=True).read_bytes()
        age_length = int.from_bytes(whole[-16:-12], "little")
        tail_length = int.from_bytes(whole[-12:-8], "little")
        tail_start = len(whole) - 16 - tail_length
        age_start = tail_start - age_length
        image = whole[:age_start]
        self.assertEqual(image, STRONG_VIEWER.read_bytes(), "vesperin embeds the strong viewer under test")

        def flip(at):
            return whole[:at] + bytes([whole[at] ^ 0x01]) + whole[at + 1:]

        def other_base64(at):
            # Another character of the alphabet: the header still reads.
            return whole[:at] + (b"B" if whole[at:at + 1] == b"A" else b"A") + whole[at + 1:]

        rows = [
            # (name, bytes, relays asked before it is known)
            ("a byte of the letter's cipher text", flip(tail_start - 20), 1),
            ("a byte of the age header's MAC", other_base64(whole.index(b"\n--- ", age_start) + 6), 1),
            ("a byte of the lock's body", other_base64(whole.index(b"\n", whole.index(b"-> tlock", age_start)) + 4), 1),
            ("a byte of the tail", flip(tail_start + 20), 0),
            ("the footer's length", flip(len(whole) - 16), 0),
            ("the last byte cut", whole[:-1], 0),
            ("the letter's last byte cut", whole[:tail_start - 1] + whole[tail_start:], 0),
            ("the viewer alone", image, 0),
        ]
        # A forged chain, a stanza the tail does not name, a 5 MB junk
        # stanza and a genesis of 9e12 s: refused before any relay is asked
        # (of any path: a forged chain's requests name another hash).
        rows += [(name, data, 0) for name, data in hostile_files(whole, keyed)]
        for name, data, asked in rows:
            with self.subTest(name):
                before = len(relay.requests())
                path = self.dir / "made" / (name.replace(" ", "_").replace("'", "") + ".exe")
                path.write_bytes(data)
                app = self.open_strong(path, subdir=path.stem)
                self.expect_text_box(app, DAMAGED, icon="error")
                self.assertEndsWithoutMessage(app)
                self.assertEqual(len(relay.requests()) - before, asked)


class LetterTests(StrongCase):
    def test_the_letter_as_sealed_every_character_and_line(self):
        rows = [
            # (name, letter, shown)
            ("line feeds", "一\n二\n\n三", "一\r\n二\r\n\r\n三"),
            ("CR LF kept as it is", "一\r\n二\n", "一\r\n二\r\n"),
            ("an emoji and Korean, whole", "生日快乐🎂\n편지 🎁", "生日快乐🎂\r\n편지 🎁"),
            ("an empty letter", "", ""),
            ("ASCII marks", "|%%----|@AAA@###~!$^&*()_+{}[];'\",./<>?\\ \t end", None),
        ]
        relay = self.relay(latest=R)
        for name, letter, shown in rows:
            with self.subTest(name):
                sealed = self.seal_strong([relay], letter=letter, name=name.replace(" ", "_").replace(",", "") + ".exe")
                app = self.open_strong(sealed, subdir=name.replace(" ", "_").replace(",", ""))
                main, got = self.letter_window(app)
                self.assertEqual(got, letter if shown is None else shown)
                self.close_and_end(app, main)

    def test_notes_beside_the_file_and_characters_gbk_cannot_hold(self):
        relay = self.relay(latest=R)
        letter = "给你的礼物🎁在门口。\n"
        sealed = self.seal_strong([relay], letter=letter)
        app = self.open_strong(sealed)
        main, shown = self.letter_window(app)
        self.assertEqual(shown, "给你的礼物🎁在门口。\r\n")
        d = self.driver
        # Save refuses the emoji with the classic message and writes nothing.
        d.command(main.hwnd, IDM_SAVE)
        self.expect_text_box(app, unkeepable("编辑框", "🎁"), icon="error")
        self.assertFalse((app.dir / "data.txt").exists())
        # Notes GBK can hold are kept and come back.
        notes = harness.gbk("读后的笔记：礼物收到了。\r\n")
        d.set_text(main.hwnd, notes, id=IDC_MAIN_EDIT)
        d.command(main.hwnd, IDM_SAVE)
        self.expect_box(app, SAVED, title=harness.gbk("提示"), icon=False)
        self.assertEqual(rules.decipher((app.dir / "data.txt").read_bytes()), notes)
        d.command(main.hwnd, IDM_NEW, wait=True)
        self.assertEqual(d.wtext(main.hwnd, id=IDC_MAIN_EDIT), "")
        d.command(main.hwnd, IDM_OPEN, wait=True)
        self.assertEqual(d.text(main.hwnd, id=IDC_MAIN_EDIT), notes)
        self.close_and_end(app, main)


def files_in(folder):
    """{name: bytes} of the files in a folder, and nothing else there."""
    return {p.name: p.read_bytes() for p in sorted(Path(folder).iterdir())}


def listing(folder):
    return sorted(str(p.relative_to(folder)) for p in Path(folder).rglob("*"))


def size_text(n):
    """A size as the viewer (and the page) words it."""
    if n < 1024:
        return f"{n} 字节"
    if n < 10 * 1024:
        return f"{(n * 10 + 512) // 1024 / 10:.1f} KB"
    if n < 1024 * 1024:
        return f"{(n + 512) // 1024} KB"
    return f"{(n // 1024 * 10 + 512) // 1024 / 10:.1f} MB"


class LetterFilesTests(StrongCase):
    """A letter with files: its words in the letter window, each file by
    size and name and their total, and one button that saves them all into
    a new folder beside the sealed file, which the viewer then opens."""

    WORDS = "十八岁生日快乐！\n照片和录音都在附件里。\n"

    def attachments(self):
        """A JPEG-like photo of 5 MB, a recording-like 2 MB, and a text with
        a Chinese name, as files in a folder of their own: (name, bytes)."""
        folder = self.dir / "attach"
        folder.mkdir(exist_ok=True)
        photo = b"\xff\xd8\xff\xe0\x00\x10JFIF\x00" + bytes((i * 7 + i // 251) & 0xFF for i in range(5_000_000))
        recording = b"RIFF" + bytes((i * 13 + 5) & 0xFF for i in range(2_000_000)) + b"WAVE"
        text = "亲爱的：\r\n这是给你的信。\r\n".encode("utf-8")
        files = [("照片.jpg", photo), ("录音.wav", recording), ("给你的信.txt", text)]
        for name, data in files:
            (folder / name).write_bytes(data)
        return files, [folder / name for name, _ in files]

    def files_window(self, app, after=None):
        """The letter window of a letter with files: it, its words, the list
        and the total as they read."""
        main, words = self.letter_window(app, after=after)
        return main, words, self.driver.wtext(main.hwnd, id=IDC_FILES_LIST), self.driver.wtext(main.hwnd,
                                                                                              id=IDC_FILES_TOTAL)

    def save(self, app, main, folder):
        """Presses the button: the message names `folder` (a Path), which
        the shell then shows in a window of its own, closed here."""
        self.driver.click(main.hwnd, id=IDC_FILES_SAVE)
        box = app.msgbox(timeout=60)
        self.driver.dismiss(box)
        self.assertEqual((box.wtitle, box.wtext), ("提示", SAVED_FILES.format(harness.windows_path(folder))))
        self.assertFalse(box.icon)
        shown = self.driver.find(cls="ExplorerWClass", title=folder.name, timeout=30)
        self.assertNotEqual(shown.pid, app.winpid, "the folder opens in the shell, not in the viewer")
        self.driver.close(shown.hwnd, wait=True)
        self.driver.wait_gone(shown.hwnd)

    def test_lists_and_saves_every_file_into_a_new_folder(self):
        files, paths = self.attachments()
        expected = dict(files)
        relay = self.relay(latest=R)
        sealed = self.seal_strong([relay], letter=self.WORDS, name="生日信.exe", attach=paths)
        app = self.open_strong(sealed, subdir="reader")
        main, words, listed, total = self.files_window(app)
        self.assertEqual(words, self.WORDS.replace("\n", "\r\n"))
        self.assertEqual(listed, "4.8 MB\t照片.jpg\r\n1.9 MB\t录音.wav\r\n37 字节\t给你的信.txt")
        self.assertEqual(total, "附件：3 个文件，共 6.7 MB")
        # The first save makes the folder of the sealed file's name, the
        # second a new one beside it; neither touches the other.
        self.save(app, main, app.dir / "生日信")
        self.assertEqual(files_in(app.dir / "生日信"), expected)
        self.save(app, main, app.dir / "生日信 (2)")
        self.assertEqual(files_in(app.dir / "生日信 (2)"), expected)
        self.assertEqual(files_in(app.dir / "生日信"), expected)
        self.assertEqual(listing(app.dir), sorted(["生日信.exe", "生日信", "生日信 (2)"] +
                                                  [f"{d}/{n}" for d in ("生日信", "生日信 (2)") for n in expected]))
        self.close_and_end(app, main)
        # A folder of that name that was there already is left as it was,
        # and so is a file that takes the next name.
        other = self.dir / "other"
        (other / "生日信").mkdir(parents=True)
        (other / "生日信" / "照片.jpg").write_bytes(b"the family's own photo")
        (other / "生日信 (2)").write_bytes(b"a file, not a folder")
        app = self.open_strong(sealed, subdir="other")
        main, _, _, _ = self.files_window(app)
        self.save(app, main, other / "生日信 (3)")
        self.assertEqual(files_in(other / "生日信 (3)"), expected)
        self.assertEqual(files_in(other / "生日信"), {"照片.jpg": b"the family's own photo"})
        self.assertEqual((other / "生日信 (2)").read_bytes(), b"a file, not a folder")
        self.close_and_end(app, main)

    def test_with_a_password_and_once_resealed(self):
        # The files show after the round and the password; resealed from
        # its exported age file, whose password layer cannot be looked
        # into, the new tail does not say files and they show all the same.
        relay = self.relay(latest=R)
        photo = self.dir / "照片.jpg"
        photo.write_bytes(b"\xff\xd8\xff\xe0 a photo")
        first = self.seal_strong([relay], password="口令", name="exported.exe", recovery_key=True, attach=[photo])
        made = first.parent
        opens = datetime.datetime.fromtimestamp(OPENS, datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")
        for argv in (["export", first, "-o", made / "exported.age"],
                     ["reseal", made / "exported.age", "--identity", made / "exported.exe.key.txt", "--opens", opens,
                      "--chain-info", harness.REPO / "tests" / "peers" / "test-chain.json", "--relay", relay.url,
                      "-o", made / "resealed.exe"],
                     ["inspect", "--json", made / "resealed.exe"]):
            done = subprocess.run([str(find_vesperin()), *map(str, argv)], capture_output=True, timeout=120)
            self.assertEqual(done.returncode, 1 if argv[0] == "inspect" else 0, done.stderr)  # 1: not yet due
        self.assertIn(b'"files": false', done.stdout)
        for sealed in (first, made / "resealed.exe"):
            with self.subTest(sealed.name):
                app = self.open_strong(sealed, subdir=sealed.stem)
                prompt = self.prompt(app)
                self.submit(prompt, "口令")
                main, words, listed, total = self.files_window(app, after=prompt)
                self.assertEqual((words, listed, total), (SHOWN, "12 字节\t照片.jpg", "附件：1 个文件，共 12 字节"))
                self.close_and_end(app, main)
        # A wrong password is still said to be wrong.
        app = self.open_strong(first, subdir="wrong")
        self.submit(self.prompt(app), "错")
        self.expect_box(app, WRONG_PASSWORD)
        self.assertEndsWithoutMessage(app)

    @unittest.skipUnless(HOSTILE_ZIP_TOOL.is_file(), "hostile_zip_tool (build/native) not built")
    def test_hostile_archives_are_damaged_and_nothing_is_written(self):
        # Each a genuine letter of the chain with one thing changed in its
        # archive: damaged, no words, no file; the genuine one opens.
        relay = self.relay(latest=R)
        tool = self.dir / "hostile"
        tool.mkdir()
        done = subprocess.run([HOSTILE_ZIP_TOOL, "--out", tool, "--viewer", STRONG_VIEWER, "--chain-info",
                               harness.REPO / "tests" / "peers" / "test-chain.json", "--round", str(R), "--relay",
                               relay.url], capture_output=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr)
        rows = [line.split("\t") for line in (tool / "hostile_zips.tsv").read_text().splitlines()[1:]]
        self.assertGreater(len(rows), 50)
        for slug, _, _, what in rows:
            with self.subTest(slug, what=what):
                app = self.open_strong(tool / f"{slug}.exe", subdir=f"h-{slug}", name="letter.exe")
                if slug == "genuine":
                    main, _, listed, _ = self.files_window(app)
                    self.assertTrue(listed)
                    self.close_and_end(app, main)
                    continue
                self.expect_text_box(app, DAMAGED, icon="error")
                self.assertEndsWithoutMessage(app)
                self.assertEqual(listing(app.dir), ["letter.exe"], "nothing written beside it")

    @unittest.skipUnless(find_strong_wrap_tool() and shutil.which("node"), "strong_wrap_tool or node missing")
    def test_a_file_that_cannot_be_written_is_named_and_nothing_stays(self):
        # Two names the archive keeps apart (the case of Armenian letters is
        # not folded by its rule) and Windows takes for one: the first file
        # is written, the second cannot be (it is there already), the third
        # is not tried; what the save wrote goes again, and its folder.
        relay = self.relay(recorded=QUICKNET_RECORDED)
        made = self.dir / "made"
        made.mkdir(exist_ok=True)
        (made / "letter.zip").write_bytes(letter_archive([("\u0531.txt", b"\x00\x01"), ("\u0561.txt", b"two"),
                                                          ("third.bin", b"3")], letter="信".encode("utf-8")))
        done = subprocess.run(["node", PEERS / "tlock.mjs", "encrypt", "--round", "12040883", "--chain-info",
                               QUICKNET_RECORDED, "-i", "letter.zip", "-o", "letter.age"], cwd=made,
                              capture_output=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr.decode(errors="replace"))
        sealed = strong_wrap(made / "unwritable.exe", made / "letter.age", [relay.url])
        app = self.open_strong(sealed)
        main, _, listed, _ = self.files_window(app)
        self.assertEqual(listed, "2 字节\t\u0531.txt\r\n3 字节\t\u0561.txt\r\n1 字节\tthird.bin")
        self.driver.click(main.hwnd, id=IDC_FILES_SAVE)
        box = app.msgbox(timeout=60)
        self.driver.dismiss(box)
        self.assertRegex(box.wtext, "^保存没有完成：第 2 个文件“\u0561.txt”无法写入（[^）]+）。这次保存写入的文件都已删除。$")
        self.assertEqual(box.wtitle, "提示")
        self.assertEqual(listing(app.dir), ["unwritable.exe"], "no file and no folder stays")
        self.close_and_end(app, main)


class OtherImplementationTests(StrongCase):
    @unittest.skipUnless(find_strong_wrap_tool(), "strong_wrap_tool (build/native) not built")
    def test_the_go_implementations_quicknet_file_opens(self):
        # drand's tlock test file for quicknet's round 12040883 ("hello
        # world"), wrapped as it is with the built-in quicknet chain, and the
        # round's published beacon served on loopback: blst's portable C on
        # i686 agrees with the Go implementation, under Wine.
        relay = self.relay(recorded=QUICKNET_RECORDED)
        made = self.dir / "made"
        made.mkdir(exist_ok=True)
        sealed = strong_wrap(made / "quicknet.exe", QUICKNET_RECORDED.parent / "quicknet-12040883-hello-world.age",
                             [relay.url])
        app = self.open_strong(sealed)
        main, shown = self.letter_window(app)
        self.assertEqual(shown, "hello world")
        self.close_and_end(app, main)
        quicknet_hash = "52db9ba70e0cc0f6eaf7803dd07447a1f5477735fd3f661792ba94600c84e971"
        self.assertEqual([r["path"] for r in relay.requests()], [f"/{quicknet_hash}/public/12040883"])


    @unittest.skipUnless(find_strong_wrap_tool() and shutil.which("node"), "strong_wrap_tool or node missing")
    def test_a_work_factor_beyond_a_32_bit_program_is_named(self):
        # age reads scrypt work factors up to 2^22, which needs 4 GiB: more
        # than a 32-bit program can hold. The viewer says so after the
        # password, rather than calling it wrong or ending without a word.
        # The layer is made at 2^10 and its line then says 22: the viewer
        # refuses by the work factor before it derives anything.
        relay = self.relay(recorded=QUICKNET_RECORDED)
        made = self.dir / "made"
        made.mkdir(exist_ok=True)
        (made / "letter.txt").write_text("信", encoding="utf-8")

        def node(*args):
            done = subprocess.run(["node", *map(str, args)], cwd=made, capture_output=True, timeout=60)
            self.assertEqual(done.returncode, 0, done.stderr.decode(errors="replace"))

        node(PEERS / "age.mjs", "encrypt", "--passphrase", "芝麻开门", "--work-factor", "10", "-i", "letter.txt",
             "-o", "inner.age")
        inner = (made / "inner.age").read_bytes()
        heavy, count = re.subn(rb"^(-> scrypt \S+) 10\n", rb"\1 22\n", inner, flags=re.M)
        self.assertEqual(count, 1, inner[:120])
        (made / "heavy.age").write_bytes(heavy)
        node(PEERS / "tlock.mjs", "encrypt", "--round", "12040883", "--chain-info", QUICKNET_RECORDED,
             "-i", "heavy.age", "-o", "outer.age")
        sealed = strong_wrap(made / "heavy.exe", made / "outer.age", [relay.url], password=True)
        app = self.open_strong(sealed)
        self.submit(self.prompt(app), "芝麻开门")
        self.expect_text_box(app, TOO_MUCH_MEMORY, icon="error")
        self.assertEndsWithoutMessage(app)


class PlaceTests(StrongCase):
    def test_opens_from_any_folder(self):
        relay = self.relay(latest=R)
        with_password = self.seal_strong([relay], password="芝麻开门", name="with.exe")
        without = self.seal_strong([relay], name="without.exe")
        rows = [
            ("a folder GBK cannot spell", "편지 🎁", "sealed.exe"),
            ("a file name GBK cannot spell", "plain", "편지🎁.exe"),
            ("a path over 260 characters", LONG_FOLDER, "sealed.exe"),
        ]
        for i, (name, folder, file_name) in enumerate(rows):
            for sealed, password in [(with_password, "芝麻开门"), (without, None)]:
                with self.subTest(name, password=password is not None):
                    app = self.open_strong(sealed, subdir=f"{folder}/{i}-{password is not None}", name=file_name)
                    if folder == LONG_FOLDER:
                        self.assertGreater(len(harness.windows_path(app.exe)), 260)
                    prompt = None
                    if password:
                        prompt = self.prompt(app)
                        self.submit(prompt, password)
                    main, shown = self.letter_window(app, after=prompt)
                    self.assertEqual(shown, SHOWN)
                    # Save writes data.txt beside the file there too.
                    self.driver.command(main.hwnd, IDM_SAVE)
                    self.expect_box(app, SAVED, title=harness.gbk("提示"), icon=False)
                    self.assertEqual(rules.decipher((app.dir / "data.txt").read_bytes()), harness.gbk(SHOWN))
                    self.close_and_end(app, main)


if __name__ == "__main__":
    unittest.main()
