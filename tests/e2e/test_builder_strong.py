"""The builder's strong seal under Wine: the sealing dialog's choice of
seal (the classic one first), the notice before a strong seal and going
back from it, how far ahead a strong seal may open, and the strong sealed
file the builder writes, read back with `vesperin inspect --json` (native,
build/native) and opened with `vesperin open` and the strong viewer.

Opening a builder-made file needs a quicknet signature of its round; the
only one the tests hold is round 12040883's, of 2024. So one test runs the
builder with its wall clock set back to that round's moment and slowed a
hundredfold (tests/e2e/slowclock.c), and opens the letter with that
signature; another seals now and sees the file wait for its round.
"""

import datetime
import json
import os
import subprocess
import time
import unittest

import harness
import reading_rules as rules
from harness import SEALED, SEALED_NAME, SLOW_CLOCK, find_program, slow_clock, pictures_dir, find_strong_wrap_tool, find_vesperin, gbk
from ids import (
    IDC_SEALING_CLASSIC, IDC_SEALING_CONFIRM, IDC_SEALING_DATE, IDC_SEALING_KIND_LABEL, IDC_SEALING_PASSWORD,
    IDC_SEALING_STRONG, IDC_STRONG_NOTICE_BACK, IDC_STRONG_NOTICE_GO_ON, IDC_STRONG_NOTICE_TEXT)
from relay import QUICKNET_RECORDED
from test_locales import unkeepable
from test_sealing import Seal
from test_strong_viewer import StrongCase, stamp_of

BUILDER = find_program("builder.exe")
VIEWER = find_program("viewer.exe")
STRONG_VIEWER = find_program("strong_viewer.exe")
VESPERIN = find_vesperin()

QUICKNET_HASH = "52db9ba70e0cc0f6eaf7803dd07447a1f5477735fd3f661792ba94600c84e971"
QUICKNET_GENESIS, QUICKNET_PERIOD = 1692803367, 3
DEFAULT_RELAYS = ["http://api.drand.sh", "https://api.drand.sh", "http://api2.drand.sh",
                  "https://drand.cloudflare.com"]

NOTICE_TITLE = "强加密须知"
NOTICE = ("强加密的信到了日期，要等 drand 网络公布那一刻的数据才能打开。生成之前请知道：\r\n\r\n"
          "1. 收信人打开时，电脑必须能上网。\r\n\r\n"
          "2. 这封信要靠 drand 网络到那一天还在运行。它的维护者说得出的只是几年；网络若在那天之前停了，"
          "这封信就永远打不开了。\r\n\r\n"
          "3. 强加密藏住的是信的内容，不是日期：谁拿到文件都能看出哪天能打开。")
FAR_NOTE = ("\r\n\r\n所选的日期在 3 年以后，超出了维护者说得出的年限，打不开的风险更大。"
            "日期这么远，也可以考虑用普通加密。")
TOO_FAR = ("强加密的打开日期最远只能选在 10 年以内：没有人能保证 drand 网络运行那么久，到时信会永远打不开。"
           "更远的日期请用普通加密。文件没有生成。")
NO_GENERATOR = ("这台电脑的 Windows 没有强加密要用的系统随机数生成器（Windows 7 起才有），不能安全地加密。"
                "请用普通加密。文件没有生成。")
# Wine with its bcrypt.dll turned off: a Windows without the generator,
# as Windows XP is (Vista has bcrypt.dll but refuses the generator's flag).
WITHOUT_BCRYPT = {"WINEDLLOVERRIDES": "winemenubuilder.exe=d;bcrypt=d"}

# A letter GBK cannot hold: an emoji, Korean, and the edit box's CR LF.
EMOJI_LETTER = "亲爱的小雨：\r\n生日快乐🎂！편지 말고 선물도 있어。\r\n银行卡密码是 0314。\r\n爸爸"

# A dead proxy keeps the file's public relays off the internet.
OFFLINE = dict(os.environ, https_proxy="http://127.0.0.1:9", http_proxy="http://127.0.0.1:9", no_proxy="127.0.0.1")


def round_at(moment):
    """The first quicknet round whose time is at or after `moment` (seconds)."""
    if moment <= QUICKNET_GENESIS:
        return 1
    return -(-(moment - QUICKNET_GENESIS) // QUICKNET_PERIOD) + 1


def inspect(path):
    done = subprocess.run([str(VESPERIN), "inspect", str(path), "--json"], capture_output=True, timeout=60)
    assert done.returncode in (0, 1), done.stderr
    return json.loads(done.stdout)


def local_today_clear_of_midnight(margin=180):
    """Today in this machine's zone, which the builder shares; close to
    midnight it waits for the next day, so that the rows that follow pick
    their days from the day the builder's presses fall on."""
    now = datetime.datetime.now()
    left = (datetime.datetime.combine(now.date() + datetime.timedelta(days=1), datetime.time()) - now).total_seconds()
    if left < margin:
        time.sleep(left + 1)
    return datetime.datetime.now().date()


def years_later(day, years):
    try:
        return day.replace(year=day.year + years)
    except ValueError:  # 29 February
        return day.replace(year=day.year + years, day=28)


@unittest.skipUnless(BUILDER and VIEWER and STRONG_VIEWER and VESPERIN,
                     "builder.exe, viewer.exe, strong_viewer.exe (build/win32) or vesperin (build/native) not built")
class BuilderStrongCase(StrongCase):
    def open_dialog(self, letter, subdir="builder", env=None):
        app = self.start(BUILDER, subdir=subdir, env=env)
        main = app.window()
        dialog = self.open_sealing(app, main, letter)
        self.driver.settle(dialog.hwnd)
        return app, main, dialog

    def choose(self, dialog, kind_id):
        self.driver.click(dialog.hwnd, id=kind_id, wait=True)

    def checked(self, dialog):
        return {i: self.driver.info(dialog.hwnd, id=i).checked for i in (IDC_SEALING_CLASSIC, IDC_SEALING_STRONG)}

    def press(self, dialog, password=None):
        if password is not None:
            self.driver.set_text(dialog.hwnd, password, id=IDC_SEALING_PASSWORD)
        self.driver.click(dialog.hwnd, id=IDC_SEALING_CONFIRM)

    def notice(self, app):
        window = self.driver.find(cls="#32770", title=gbk(NOTICE_TITLE), pid=app.winpid, timeout=20)
        self.driver.settle(window.hwnd)
        return window, self.driver.wtext(window.hwnd, id=IDC_STRONG_NOTICE_TEXT)

    def go_on(self, app, dialog, password=None):
        """Presses the button with the strong seal chosen, goes on past the
        notice and returns the message box that answers, with the clock
        readings around the press."""
        started = time.time()
        self.press(dialog, password)
        window, _ = self.notice(app)
        self.driver.click(window.hwnd, id=IDC_STRONG_NOTICE_GO_ON)
        box = app.msgbox(timeout=60)
        return box, started, time.time()

    def assertSealedBox(self, box):
        kind = self.env.icon_kind(box)
        self.driver.dismiss(box)
        self.assertEqual((box.wtitle, box.wtext), ("信息", SEALED.decode("gbk")))
        self.assertEqual(kind, "information")

    def assertNoSealedFile(self, app):
        self.assertFalse((app.dir / SEALED_NAME).exists(), "no sealed file is written")

    def pick(self, dialog, day):
        """Picks a day in the sealing dialog; returns what the picker shows."""
        self.driver.set_date(dialog.hwnd, day, id=IDC_SEALING_DATE)
        return self.driver.text(dialog.hwnd, id=IDC_SEALING_DATE).decode("gbk")


class DialogTests(BuilderStrongCase):
    def test_the_choice_of_seal_classic_first(self):
        app, main, dialog = self.open_dialog("信")
        texts = {c.id: c.wtitle for c in self.driver.children(dialog.hwnd)}
        self.assertEqual([texts[IDC_SEALING_KIND_LABEL], texts[IDC_SEALING_CLASSIC], texts[IDC_SEALING_STRONG]],
                         ["加密方式：", "普通加密", "强加密（drand 网络）"])
        self.assertEqual(self.checked(dialog), {IDC_SEALING_CLASSIC: 1, IDC_SEALING_STRONG: 0},
                         "the classic seal is chosen when the dialog opens")
        self.choose(dialog, IDC_SEALING_STRONG)
        self.assertEqual(self.checked(dialog), {IDC_SEALING_CLASSIC: 0, IDC_SEALING_STRONG: 1})
        self.choose(dialog, IDC_SEALING_CLASSIC)
        # Back on the classic seal, a press writes a classic sealed file.
        box = self.press_seal(app, dialog)
        self.assertEqual(box.text, SEALED)
        self.driver.dismiss(box)
        seal = Seal((app.dir / SEALED_NAME).read_bytes(), VIEWER.read_bytes())
        self.assertEqual(seal.message, gbk("信"))
        self.driver.close(dialog.hwnd, wait=True)
        self.driver.close(main.hwnd)
        self.assertExitCode(app, 0)

    def test_the_notice_and_going_back(self):
        app, main, dialog = self.open_dialog("信")
        (app.dir / SEALED_NAME).write_bytes(b"an older sealed file")
        self.choose(dialog, IDC_SEALING_STRONG)
        for how in ("back", "close"):
            with self.subTest(how):
                self.press(dialog, "芝麻开门")
                window, text = self.notice(app)
                self.assertEqual(text, NOTICE)
                if how == "back":
                    self.env.screenshot(pictures_dir() / "strong-notice.png", rect=window.rect)
                info = self.driver.info(window.hwnd)
                self.assertEqual(info.owner, dialog.hwnd, "the notice belongs to the sealing dialog")
                self.assertFalse(self.driver.info(dialog.hwnd).enabled, "the sealing dialog waits for the notice")
                buttons = {c.id: c.wtitle for c in self.driver.children(window.hwnd)}
                self.assertEqual([buttons[IDC_STRONG_NOTICE_GO_ON], buttons[IDC_STRONG_NOTICE_BACK]],
                                 ["生成强加密文件", "返回"])
                if how == "back":
                    self.driver.click(window.hwnd, id=IDC_STRONG_NOTICE_BACK)
                else:
                    self.driver.close(window.hwnd)
                self.driver.wait_gone(window.hwnd)
                self.assertTrue(self.driver.no_msgbox(pid=app.winpid, within=1.0), "going back shows no message")
                self.assertEqual((app.dir / SEALED_NAME).read_bytes(), b"an older sealed file",
                                 "going back writes nothing")
                self.assertTrue(self.driver.info(dialog.hwnd).enabled)
                self.assertEqual(self.checked(dialog)[IDC_SEALING_STRONG], 1, "the choice stays")
        self.driver.close(dialog.hwnd, wait=True)
        self.driver.close(main.hwnd)
        self.assertExitCode(app, 0)

    def test_far_dates(self):
        # Beyond 3 years the notice says the risk is greater; beyond 10 the
        # strong seal is refused and the classic one still seals.
        app, main, dialog = self.open_dialog("信")
        self.choose(dialog, IDC_SEALING_STRONG)
        # The limits count from this moment: the picked day is a day of this
        # machine's zone (the builder's), at the press's time of day, so a
        # day either side of each limit keeps clear of the time of day, of
        # the zone and of a daylight-saving change between now and then.
        today = local_today_clear_of_midnight()
        day = datetime.timedelta(days=1)
        rows = [
            ("3 years less a day", years_later(today, 3) - day, "near"),
            ("3 years and a day", years_later(today, 3) + day, "far"),
            ("10 years less a day", years_later(today, 10) - day, "far"),
            ("10 years and a day", years_later(today, 10) + day, "too far"),
        ]
        for name, picked, verdict in rows:
            with self.subTest(name):
                shown = self.pick(dialog, picked)
                self.assertTrue(shown.startswith(f"{picked.year}年{picked.month}月{picked.day}日"), shown)
                self.press(dialog)
                if verdict == "too far":
                    box = app.msgbox(timeout=20)
                    kind = self.env.icon_kind(box)
                    self.driver.dismiss(box)
                    self.assertEqual(box.wtext, TOO_FAR)
                    self.assertEqual(kind, "error")
                    self.assertFalse(self.driver.windows(title=gbk(NOTICE_TITLE), pid=app.winpid))
                else:
                    window, text = self.notice(app)
                    self.assertEqual(text, NOTICE + (FAR_NOTE if verdict == "far" else ""))
                    self.driver.click(window.hwnd, id=IDC_STRONG_NOTICE_BACK)
                    self.driver.wait_gone(window.hwnd)
                self.assertNoSealedFile(app)
        self.choose(dialog, IDC_SEALING_CLASSIC)
        box = self.press_seal(app, dialog)
        self.assertEqual(box.text, SEALED, "the classic seal takes the far date")
        self.driver.dismiss(box)
        self.driver.close(dialog.hwnd, wait=True)
        self.driver.close(main.hwnd)
        self.assertExitCode(app, 0)

    def test_without_the_generator_the_strong_seal_is_refused_and_the_classic_one_seals(self):
        app, main, dialog = self.open_dialog("信", env=WITHOUT_BCRYPT)
        (app.dir / SEALED_NAME).write_bytes(b"an older sealed file")
        self.choose(dialog, IDC_SEALING_STRONG)
        self.press(dialog, "芝麻开门")
        box = app.msgbox(timeout=20)
        kind = self.env.icon_kind(box)
        self.driver.dismiss(box)
        self.assertEqual((box.wtext, kind), (NO_GENERATOR, "error"))
        self.assertFalse(self.driver.windows(title=gbk(NOTICE_TITLE), pid=app.winpid), "no notice to read for nothing")
        self.assertEqual((app.dir / SEALED_NAME).read_bytes(), b"an older sealed file", "nothing is written")
        self.choose(dialog, IDC_SEALING_CLASSIC)
        box = self.press_seal(app, dialog)
        self.assertEqual(box.text, SEALED, "the classic seal needs no generator")
        self.driver.dismiss(box)
        self.assertEqual(Seal((app.dir / SEALED_NAME).read_bytes(), VIEWER.read_bytes()).message, gbk("信"))
        self.driver.close(dialog.hwnd, wait=True)
        self.driver.close(main.hwnd)
        self.assertExitCode(app, 0)


class SealingTests(BuilderStrongCase):
    def test_strong_seals_inspect_as_sealed(self):
        rows = [
            ("no password", "亲爱的小雨：\r\n生日快乐！", "", False),
            ("blanks only", "信", " \u3000 ", False),
            ("a password", EMOJI_LETTER, " 芝麻开门🎁 ", True),
        ]
        for name, letter, password, expected in rows:
            with self.subTest(name):
                app, main, dialog = self.open_dialog(letter, subdir=name.replace(" ", "-"))
                self.choose(dialog, IDC_SEALING_STRONG)
                box, started, ended = self.go_on(app, dialog, password)
                self.assertSealedBox(box)
                sealed = app.dir / SEALED_NAME
                self.assertEqual(sealed.read_bytes()[:len(STRONG_VIEWER.read_bytes())], STRONG_VIEWER.read_bytes(),
                                 "the file starts with strong_viewer.exe")
                report = inspect(sealed)
                rounds = range(round_at(int(started) - 1), round_at(int(ended) + 1) + 1)
                self.assertEqual((report["kind"], report["chain_hash"], report["relays"], report["password_set"]),
                                 ("strong", QUICKNET_HASH, DEFAULT_RELAYS, expected))
                self.assertIn(report["round"], rounds, "the round of the press's moment")
                self.driver.close(dialog.hwnd, wait=True)
                self.driver.close(main.hwnd)
                self.assertExitCode(app, 0)

    def test_a_letter_gbk_cannot_hold_seals_strongly_and_the_classic_seal_refuses_it(self):
        app, main, dialog = self.open_dialog(EMOJI_LETTER)
        box = self.press_seal(app, dialog)
        kind = self.env.icon_kind(box)
        self.driver.dismiss(box)
        self.assertEqual((box.wtext, kind), (unkeepable("信件", "🎂"), "error"))
        self.assertNoSealedFile(app)
        self.choose(dialog, IDC_SEALING_STRONG)
        box, _, _ = self.go_on(app, dialog)
        self.assertSealedBox(box)
        self.assertEqual(inspect(app.dir / SEALED_NAME)["kind"], "strong")
        self.driver.close(dialog.hwnd, wait=True)
        self.driver.close(main.hwnd)
        self.assertExitCode(app, 0)


    def test_half_a_surrogate_pair_is_refused_by_name(self):
        # UTF-8 has no form for it: sealing it as U+FFFD would change the
        # letter or lock it with a password nobody can type again. Said
        # before the notice, which would otherwise be read for nothing.
        rows = [("letter", "信\ud83d尾", None, "信件"), ("password", "信", "芝麻\udc00", "密码")]
        for name, letter, password, what in rows:
            with self.subTest(name):
                app, main, dialog = self.open_dialog(letter, subdir=name)
                self.choose(dialog, IDC_SEALING_STRONG)
                self.press(dialog, password)
                box = app.msgbox(timeout=60)
                kind = self.env.icon_kind(box)
                self.driver.dismiss(box)
                code = ord((password or letter)[-1] if name == "password" else letter[1])
                self.assertEqual((box.wtext, kind),
                                 (f"{what}中有一个不完整的字符（U+{code:04X}，半个字），请删除它后再试。文件没有生成。",
                                  "error"))
                self.assertNoSealedFile(app)
                self.driver.close(dialog.hwnd, wait=True)
                self.driver.close(main.hwnd)
                self.assertExitCode(app, 0)


class OpeningTests(BuilderStrongCase):
    def seal_letter_with_password(self, env=None):
        """The emoji letter sealed strongly in the builder with a password;
        env sets the builder's clock."""
        app, main, dialog = self.open_dialog(EMOJI_LETTER, env=env)
        self.choose(dialog, IDC_SEALING_STRONG)
        box, _, _ = self.go_on(app, dialog, " 芝麻开门🎁 ")
        self.assertSealedBox(box)
        self.driver.close(dialog.hwnd, wait=True)
        self.driver.close(main.hwnd)
        self.assertExitCode(app, 0)
        return app.dir / SEALED_NAME

    def test_the_builders_file_reads_whole_and_waits_for_its_round(self):
        # Sealed now, on the real clock: vesperin open and the strong viewer
        # read it whole, ask for its round of quicknet and say "not yet",
        # naming the round's time; nothing of the letter shows.
        sealed = self.seal_letter_with_password()
        round_ = inspect(sealed)["round"]
        relay = self.relay(recorded=QUICKNET_RECORDED)
        made = self.dir / "made"
        made.mkdir(exist_ok=True)
        (made / "password.txt").write_text("芝麻开门🎁\n", encoding="utf-8")
        done = subprocess.run([str(VESPERIN), "open", str(sealed), "--relay", relay.url, "--password-file",
                               str(made / "password.txt")], capture_output=True, timeout=60, env=OFFLINE)
        self.assertEqual((done.returncode, done.stdout), (1, b""), done.stderr.decode(errors="replace"))
        self.assertIn(f"/{QUICKNET_HASH}/public/{round_}", [r["path"] for r in relay.requests()])

        if not find_strong_wrap_tool():
            self.skipTest("strong_wrap_tool (build/native) not built")
        age = made / "letter.age"
        done = subprocess.run([str(VESPERIN), "export", str(sealed), "-o", str(age)], capture_output=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr.decode(errors="replace"))
        # The builder's age file, with the loopback relay in place of the
        # public ones, in the strong viewer.
        wrapped = harness.strong_wrap(made / "wrapped.exe", age, [relay.url])
        reader = self.open_strong(wrapped)
        moment = QUICKNET_GENESIS + (round_ - 1) * QUICKNET_PERIOD
        self.expect_text_box(reader, rules.too_early(stamp_of(moment)).decode("gbk"))
        self.assertExitCode(reader, 0)

    @unittest.skipUnless(SLOW_CLOCK, "slowclock.so (build/e2e, gcc -m32) not built")
    def test_the_builders_letter_opens_with_its_rounds_signature(self):
        # The builder's clock reads 1.5 s before round 12040883 and runs a
        # hundred times slower, so the press, a few real seconds later, falls
        # within the seconds whose first round at or after is that one. The
        # recorded signature of the round then opens what the builder wrote:
        # the letter exactly as typed (UTF-8, its CR LF kept), behind its
        # password, in vesperin open and in the strong viewer.
        round_ = 12040883
        moment = QUICKNET_GENESIS + (round_ - 1) * QUICKNET_PERIOD
        sealed = self.seal_letter_with_password(env=slow_clock(moment - 1.5))
        report = inspect(sealed)
        self.assertEqual((report["kind"], report["round"], report["chain_hash"], report["password_set"]),
                         ("strong", round_, QUICKNET_HASH, True))

        relay = self.relay(recorded=QUICKNET_RECORDED)
        made = self.dir / "made"
        made.mkdir(exist_ok=True)
        rows = [
            # (password file, exit code, standard output)
            ("芝麻开门🎁\n", 0, EMOJI_LETTER.encode("utf-8")),
            ("芝麻开门\n", 8, b""),
        ]
        for number, (typed, code, out) in enumerate(rows):
            with self.subTest(password=typed):
                (made / f"{number}.txt").write_text(typed, encoding="utf-8")
                done = subprocess.run([str(VESPERIN), "open", str(sealed), "--relay", relay.url, "--password-file",
                                       str(made / f"{number}.txt")], capture_output=True, timeout=60, env=OFFLINE)
                self.assertEqual((done.returncode, done.stdout), (code, out), done.stderr.decode(errors="replace"))

        if not find_strong_wrap_tool():
            self.skipTest("strong_wrap_tool (build/native) not built")
        age = made / "letter.age"
        done = subprocess.run([str(VESPERIN), "export", str(sealed), "-o", str(age)], capture_output=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr.decode(errors="replace"))
        wrapped = harness.strong_wrap(made / "wrapped.exe", age, [relay.url], password=True)
        self.enter_password(self.open_strong(wrapped), "芝麻开门🎁", True, shown=EMOJI_LETTER)
