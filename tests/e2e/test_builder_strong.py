"""The builder's strong seal under Wine: the sealing dialog's choice of
seal (the classic one first) and of a recovery key (on, for the strong seal
alone), the notice before a strong seal and going back from it, how far
ahead a strong seal may open with and without a recovery key, the strong
sealed file the builder writes, read back with `vesperin inspect --json`
(native, build/native) and opened with `vesperin open` and the strong
viewer, and the recovery key file beside it: its name and text, read by
age-keygen, opening the letter before its round, used again by the next
seal and never replaced; a key file the builder did not make for this
Windows user used only after the user says it is theirs, which the builder
remembers in the user's registry (the run's shared Wine prefix: each test
here starts with none remembered).

Opening a builder-made file needs a quicknet signature of its round; the
only one the tests hold is round 12040883's, of 2024. So one test runs the
builder with its wall clock set back to that round's moment and slowed a
hundredfold (tests/e2e/slowclock.c), and opens the letter with that
signature; another seals now and sees the file wait for its round.
"""

import datetime
import json
import os
import re
import shutil
import subprocess
import time
import unittest
import zipfile

import harness
import reading_rules as rules
from harness import (SEALED, SEALED_NAME, SLOW_CLOCK, find_program, slow_clock, pictures_dir, find_strong_wrap_tool,
                     find_vesperin, gbk, wait_for, windows_path)
from ids import (
    IDC_KEY_QUESTION_BACK, IDC_KEY_QUESTION_MORE, IDC_KEY_QUESTION_RECIPIENT, IDC_KEY_QUESTION_TEXT,
    IDC_KEY_QUESTION_USE, IDC_MAIN_EDIT, IDC_SEALING_ADD_FILES, IDC_SEALING_CLASSIC, IDC_SEALING_CONFIRM,
    IDC_SEALING_DATE, IDC_SEALING_FILES, IDC_SEALING_FILES_LABEL, IDC_SEALING_FILES_NOTE, IDC_SEALING_KIND_LABEL,
    IDC_SEALING_PASSWORD, IDC_SEALING_RECOVERY, IDC_SEALING_REMOVE_FILES, IDC_SEALING_STRONG, IDC_STRONG_NOTICE_BACK,
    IDC_STRONG_NOTICE_GO_ON, IDC_STRONG_NOTICE_TEXT)
from relay import QUICKNET_RECORDED
from test_faults import FaultTestCase, fill_with_data, make_read_only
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
TOO_LATE = ("强加密的打开时刻最晚是北京时间 9999 年 12 月 31 日 0 时，所选的日期（加上现在的钟点）比它晚。"
            "请选早一些的日期。文件没有生成。")
# The recovery key: its file beside the builder, what the notice says of
# it, the far lines with it, and the message after sealing.
KEY_NAME = "恢复密钥_自己保管_不要交给收信人.txt"
KEY_MEANS = "拿着它随时都能打开这封信，drand 停了也能。请像保管信本身一样保管它，千万不要交给收信人。"
KEY_NOTES = {
    "new": ("\r\n\r\n4. 这封信另加了一把恢复密钥。这是一把新生成的密钥，会和加密文件一起写在程序目录下，名称为“"
            + KEY_NAME + "”；以后在这里封的信也用它。" + KEY_MEANS),
    "kept": "\r\n\r\n4. 这封信另加了恢复密钥，用的是程序目录下已有的“" + KEY_NAME + "”里的那一把，这个文件不会改动。" + KEY_MEANS,
}
KEY_NOTE = KEY_NOTES["new"]
FAR_NOTE_WITH_KEY = ("\r\n\r\n所选的日期在 3 年以后，超出了维护者说得出的年限：网络若在那天之前停了，"
                     "这封信就只能用恢复密钥打开。")
BEYOND_LIMIT_WITH_KEY = ("\r\n\r\n所选的日期在 10 年以后，没有人能保证 drand 网络运行那么久：网络若在那天之前停了，"
                         "这封信就只能用恢复密钥打开，请务必保管好它。")
KEY_SAYS = "\n拿着它随时都能打开这封信：请自己保管好，千万不要交给收信人。"
# A new key's file written for a letter whose sealed file then failed.
KEY_WRITTEN_ALONE = ("，原来的文件没有改动，文件没有生成。\n\n不过恢复密钥已经生成，在程序目录下，名称为：" + KEY_NAME
                     + "\n还没有信用到它；再加密时会沿用它。请自己保管好，千万不要交给收信人。")
SEALED_TEXTS = {
    None: SEALED.decode("gbk"),
    "new": SEALED.decode("gbk") + "\n\n恢复密钥也已生成，在同一目录，名称为：" + KEY_NAME + KEY_SAYS,
    "kept": SEALED.decode("gbk") + "\n\n这封信用的是同一目录里原有的恢复密钥：" + KEY_NAME + KEY_SAYS,
}
# The key file: its first line says when it was made (this computer's
# time), the others what it is, who opens a letter with it and how (the
# page first: the builder's package carries no command line).
KEY_MADE = re.compile(r"# Vesperin 恢复密钥（age 格式的身份文件），由 Vesperin 定时信件生成器于 "
                      r"(\d{4}-\d\d-\d\d \d\d:\d\d) 生成（按生成它的设备的时钟）。")
KEY_COMMENTS = [
    "# 用它加过锁的强加密信，谁拿着这个文件，谁就随时都能打开，不必等到打开日期，drand 网络停了也能打开；"
    "设了密码的信还要输入密码。",
    "# 所以只能你自己保管：像保管信本身一样收好（比如另存一份到 U 盘），千万不要交给收信人，"
    "也不要和加密文件一起发出去。不要修改这个文件。",
    "# 怎样用它打开：在网页 vesperin.html（和生成器在同一个压缩包里）打开加密文件，选“用恢复密钥打开”，"
    "再选这个文件；用 age 的话，先 vesperin export 加密文件 -o 信.age，再 age -d -i 这个文件 信.age"
    "（设了密码的信，得到的还是 age 文件，再用 age -d 输入密码解开）。",
]
# An identity file as age-keygen writes it (a key for these tests alone).
AGE_KEYGEN_RECIPIENT = "age177c6vfle807zjez4zr5gc6tnfg74f9al85a3l3999yvchw6g2qyqz5daxd"
AGE_KEYGEN_FILE = (b"# created: 2026-12-13T21:16:08Z\n"
                   b"# public key: " + AGE_KEYGEN_RECIPIENT.encode() + b"\n"
                   b"AGE-SECRET-KEY-1DLWVQA97PSH6CGTWQS88WZW22KWA0EWZNYK327R79Y05X9ZRS0HQ56YATR\n")
# The recipient of another key of age-keygen's, for these tests alone.
OTHER_RECIPIENT = "age1v3jt0y4mlmwrpc0auk6vqn520drdytm26prp5q0ydze8cejrzyeqlmnn7f"
KEY_NOT_REPLACED = "它可能是以前的信唯一的恢复密钥，所以程序不会覆盖它。"
# The question before a key file this Windows user did not make or accept.
QUESTION_TITLE = "确认恢复密钥"
QUESTION = ("程序目录下的“" + KEY_NAME + "”里有一把恢复密钥，但它不是这台电脑上的你（这个 Windows 用户）"
            "用本程序生成或确认过的。它的公钥是：")
QUESTION_MORE = ("谁有这个文件，谁就随时能打开用它加过锁的信。它若是别人留下的（比如整个文件夹是别人转给你的，"
                 "或者下载时就带着它），你封的信那个人不等日期就能打开。\r\n\r\n"
                 "只有确定这是你自己的恢复密钥（比如你从另一台电脑带过来的），才按“是我的，用它”："
                 "这封信和以后在这里封的信都会用它。\r\n\r\n"
                 "否则请按“返回”：什么也不生成，这个文件原样留着。把它移走后再加密，程序会生成一把你自己的新密钥；"
                 "也可以不加恢复密钥。")
# Where the builder remembers the recovery keys this Windows user made or
# accepted: their public keys, by value name.
VESPERIN_REGISTRY = r"HKCU\Software\Vesperin"
KNOWN_KEYS = r"HKEY_CURRENT_USER\Software\Vesperin\Recovery keys"
AGE_KEYGEN = shutil.which("age-keygen")
AGE = shutil.which("age")

NO_GENERATOR = ("这台电脑的 Windows 没有强加密要用的系统随机数生成器（Windows 7 起才有），不能安全地加密。"
                "请用普通加密。文件没有生成。")
# Wine with its bcrypt.dll turned off: a Windows without the generator,
# as Windows XP is (Vista has bcrypt.dll but refuses the generator's flag).
WITHOUT_BCRYPT = {"WINEDLLOVERRIDES": "winemenubuilder.exe=d;bcrypt=d"}

# A letter GBK cannot hold: an emoji, Korean, and the edit box's CR LF.
EMOJI_LETTER = "亲爱的小雨：\r\n生日快乐🎂！편지 말고 선물도 있어。\r\n银行卡密码是 0314。\r\n爸爸"

# A dead proxy keeps the file's public relays off the internet.
OFFLINE = dict(os.environ, https_proxy="http://127.0.0.1:9", http_proxy="http://127.0.0.1:9", no_proxy="127.0.0.1")


# A letter's files: the open dialog the builder shows for them (its file
# name field, the common dialog's cmb13), the line under the list, and what
# it says of files it leaves out.
ADD_FILES_TITLE = "添加附加文件"
OPEN_DIALOG_NAME = 0x47C
NEEDS_STRONG = "附加文件需要选择强加密。"
DROP_HINT = "也可以把文件拖到这个窗口里。"
WS_EX_ACCEPTFILES = 0x10


def size_text(n):
    """A size as the builder's list shows it: bytes below 1 KB, else tenths
    of KB, MB or GB rounded half up (1024 of a unit is the next one)."""
    if n < 1024:
        return f"{n} 字节"
    for power, unit in ((1, "KB"), (2, "MB"), (3, "GB")):
        tenths = (n * 10 + 1024 ** power // 2) // 1024 ** power
        if tenths < 10240 or unit == "GB":
            return f"{tenths // 10}.{tenths % 10} {unit}"


def files_note(sizes):
    return f"共 {len(sizes)} 个文件，合计 {size_text(sum(sizes))}" if sizes else DROP_HINT


def add_files(driver, app, dialog, folder, names):
    """Adds the files `names` of `folder` through the builder's open dialog,
    as a user types them: the folder first, then the names quoted."""
    driver.click(dialog.hwnd, id=IDC_SEALING_ADD_FILES)
    chooser = driver.find(cls="#32770", title=gbk(ADD_FILES_TITLE), pid=app.winpid, timeout=20)
    driver.settle(chooser.hwnd)
    driver.set_text(chooser.hwnd, windows_path(folder), id=OPEN_DIALOG_NAME)
    # Sent: the dialog has gone into the folder when it returns.
    driver.click(chooser.hwnd, id=1, wait=True)
    typed = names[0] if len(names) == 1 else " ".join(f'"{n}"' for n in names)
    driver.set_text(chooser.hwnd, typed, id=OPEN_DIALOG_NAME)
    driver.click(chooser.hwnd, id=1)
    driver.wait_gone(chooser.hwnd, timeout=20)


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
    def setUp(self):
        super().setUp()
        # The run shares one prefix, and with it one Windows user: each test
        # starts as a user who has made or accepted no recovery key.
        self.env.delete_registry_key(VESPERIN_REGISTRY)
        self.addCleanup(self.env.delete_registry_key, VESPERIN_REGISTRY)

    def known_keys(self):
        """{recipient: how it came} of the keys the builder remembers for this
        Windows user, after checking that nothing else is there: public keys
        by name, no secret anywhere."""
        values = self.env.registry(VESPERIN_REGISTRY)
        self.assertNotIn("AGE-SECRET-KEY", repr(values).upper(), "no secret in the registry")
        known = {}
        for (key, name), (kind, data) in values.items():
            self.assertEqual((key, kind), (KNOWN_KEYS, "REG_SZ"), values)
            self.assertRegex(name, r"^age1[02-9ac-hj-np-z]{58}$")
            known[name] = data
        return known

    def keygen_recipient(self, key):
        if not AGE_KEYGEN:
            self.skipTest("age-keygen (Debian's age, scripts/setup.sh installs it) not found")
        done = subprocess.run([AGE_KEYGEN, "-y", str(key)], capture_output=True, timeout=30)
        self.assertEqual(done.returncode, 0, done.stderr.decode(errors="replace"))
        return done.stdout.decode().strip()

    def question(self, app):
        """The question before a key this user did not make: (window, its
        text, the recipient it shows, the rest of its text)."""
        window = self.driver.find(cls="#32770", title=QUESTION_TITLE, pid=app.winpid, timeout=20)
        self.driver.settle(window.hwnd)
        texts = [self.driver.wtext(window.hwnd, id=i)
                 for i in (IDC_KEY_QUESTION_TEXT, IDC_KEY_QUESTION_RECIPIENT, IDC_KEY_QUESTION_MORE)]
        return (window, *texts)

    def no_question(self, app):
        return not self.driver.windows(title=QUESTION_TITLE, pid=app.winpid)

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

    def recovery_box(self, dialog):
        """(checked, enabled) of the recovery key's box."""
        info = self.driver.info(dialog.hwnd, id=IDC_SEALING_RECOVERY)
        return info.checked, info.enabled

    def set_recovery(self, dialog, on):
        if self.recovery_box(dialog)[0] != on:
            self.driver.click(dialog.hwnd, id=IDC_SEALING_RECOVERY, wait=True)
        self.assertEqual(self.recovery_box(dialog), (on, 1))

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
        window, self.notice_text = self.notice(app)
        self.driver.click(window.hwnd, id=IDC_STRONG_NOTICE_GO_ON)
        box = app.msgbox(timeout=60)
        return box, started, time.time()

    def assertSealedBox(self, box, key="new"):
        """The message after sealing, which names the recovery key file
        written ("new") or used ("kept") for the letter, or none (None)."""
        kind = self.env.icon_kind(box)
        self.driver.dismiss(box)
        self.assertEqual((box.wtitle, box.wtext), ("信息", SEALED_TEXTS[key]))
        self.assertEqual(kind, "information")

    def assertRefused(self, app, text):
        box = app.msgbox(timeout=20)
        kind = self.env.icon_kind(box)
        self.driver.dismiss(box)
        self.assertEqual((box.wtext, kind), (text, "error"))

    def assertNoSealedFile(self, app):
        self.assertFalse((app.dir / SEALED_NAME).exists(), "no sealed file is written")

    def open_with_key(self, sealed, key, password=None):
        """What `vesperin open --identity KEY` prints for the sealed file,
        which must open: before its round, asking no relay (the loopback
        relay it is given hears nothing, the public ones are off line)."""
        relay = self.relay(recorded=QUICKNET_RECORDED)
        argv = [str(VESPERIN), "open", str(sealed), "--identity", str(key), "--relay", relay.url]
        if password is not None:
            made = self.dir / "made"
            made.mkdir(exist_ok=True)
            (made / "key-password.txt").write_text(password + "\n", encoding="utf-8")
            argv += ["--password-file", str(made / "key-password.txt")]
        done = subprocess.run(argv, capture_output=True, timeout=60, env=OFFLINE)
        self.assertEqual(done.returncode, 0, done.stderr.decode(errors="replace"))
        self.assertEqual(relay.requests(), [], "a recovery key asks no relay")
        return done.stdout

    def pick(self, dialog, day):
        """Picks a day in the sealing dialog; returns what the picker shows."""
        self.driver.set_date(dialog.hwnd, day, id=IDC_SEALING_DATE)
        return self.driver.text(dialog.hwnd, id=IDC_SEALING_DATE).decode("gbk")


class DialogTests(BuilderStrongCase):
    def test_the_choice_of_seal_classic_first(self):
        app, main, dialog = self.open_dialog("信")
        texts = {c.id: c.wtitle for c in self.driver.children(dialog.hwnd)}
        self.assertEqual([texts[i] for i in (IDC_SEALING_KIND_LABEL, IDC_SEALING_CLASSIC, IDC_SEALING_STRONG,
                                             IDC_SEALING_RECOVERY)],
                         ["加密方式：", "普通加密", "强加密（drand 网络）", "另加恢复密钥（自己保管）"])
        self.assertEqual(self.checked(dialog), {IDC_SEALING_CLASSIC: 1, IDC_SEALING_STRONG: 0},
                         "the classic seal is chosen when the dialog opens")
        # The recovery key belongs to the strong seal alone: a classic letter
        # never has one, so the box is unticked and greyed out with it.
        self.assertEqual(self.recovery_box(dialog), (0, 0), "no key with the classic seal")
        self.choose(dialog, IDC_SEALING_STRONG)
        self.assertEqual(self.checked(dialog), {IDC_SEALING_CLASSIC: 0, IDC_SEALING_STRONG: 1})
        self.assertEqual(self.recovery_box(dialog), (1, 1), "a key by default with the strong seal, open to change")
        self.driver.settle(dialog.hwnd)
        self.env.screenshot(pictures_dir() / "sealing-dialog-strong.png", rect=dialog.rect)
        # The strong seal brings back what the sealer chose, however often
        # the seal changes in between.
        steps = [
            # (what is done, the box's (checked, enabled) after it)
            ("untick the key", IDC_SEALING_RECOVERY, (0, 1)),
            ("classic", IDC_SEALING_CLASSIC, (0, 0)),
            ("classic again", IDC_SEALING_CLASSIC, (0, 0)),
            ("strong: still unticked", IDC_SEALING_STRONG, (0, 1)),
            ("tick the key", IDC_SEALING_RECOVERY, (1, 1)),
            ("strong again", IDC_SEALING_STRONG, (1, 1)),
            ("classic", IDC_SEALING_CLASSIC, (0, 0)),
            ("strong: ticked again", IDC_SEALING_STRONG, (1, 1)),
            ("classic, to seal", IDC_SEALING_CLASSIC, (0, 0)),
        ]
        for name, control, box in steps:
            with self.subTest(name):
                self.driver.click(dialog.hwnd, id=control, wait=True)
                self.assertEqual(self.recovery_box(dialog), box)
        # Back on the classic seal, a press writes a classic sealed file.
        box = self.press_seal(app, dialog)
        self.assertEqual(box.text, SEALED)
        self.driver.dismiss(box)
        seal = Seal((app.dir / SEALED_NAME).read_bytes(), VIEWER.read_bytes())
        self.assertEqual(seal.message, gbk("信"))
        self.assertFalse((app.dir / KEY_NAME).exists(), "the classic seal makes no recovery key")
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
                self.assertEqual(text, NOTICE + KEY_NOTE)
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
                self.assertNoMessageBox(app, dialog.hwnd, IDC_SEALING_PASSWORD, "going back shows no message")
                self.assertEqual((app.dir / SEALED_NAME).read_bytes(), b"an older sealed file",
                                 "going back writes nothing")
                self.assertFalse((app.dir / KEY_NAME).exists(), "nor a recovery key")
                self.assertTrue(self.driver.info(dialog.hwnd).enabled)
                self.assertEqual(self.checked(dialog)[IDC_SEALING_STRONG], 1, "the choice stays")
        self.driver.close(dialog.hwnd, wait=True)
        self.driver.close(main.hwnd)
        self.assertExitCode(app, 0)

    def test_far_dates(self):
        # Beyond 3 years the notice says the risk is greater; beyond 10 the
        # strong seal is refused without a recovery key, and sealed after
        # the notice's warning with one; the classic one takes any date.
        app, main, dialog = self.open_dialog("信")
        self.choose(dialog, IDC_SEALING_STRONG)
        # The limits count from this moment: the picked day is a day of this
        # machine's zone (the builder's), at the press's time of day, so a
        # day either side of each limit keeps clear of the time of day, of
        # the zone and of a daylight-saving change between now and then.
        today = local_today_clear_of_midnight()
        day = datetime.timedelta(days=1)
        rows = [
            # (name, day, recovery key, what the notice adds, or the refusal)
            ("3 years less a day", years_later(today, 3) - day, True, KEY_NOTE),
            ("3 years and a day", years_later(today, 3) + day, False, FAR_NOTE),
            ("3 years and a day, a key", years_later(today, 3) + day, True, KEY_NOTE + FAR_NOTE_WITH_KEY),
            ("10 years less a day", years_later(today, 10) - day, False, FAR_NOTE),
            ("10 years less a day, a key", years_later(today, 10) - day, True, KEY_NOTE + FAR_NOTE_WITH_KEY),
            ("10 years and a day", years_later(today, 10) + day, False, None),
            ("10 years and a day, a key", years_later(today, 10) + day, True, KEY_NOTE + BEYOND_LIMIT_WITH_KEY),
        ]
        for name, picked, key, added in rows:
            with self.subTest(name):
                shown = self.pick(dialog, picked)
                self.assertTrue(shown.startswith(f"{picked.year}年{picked.month}月{picked.day}日"), shown)
                self.set_recovery(dialog, key)
                self.press(dialog)
                if added is None:
                    self.assertRefused(app, TOO_FAR)
                    self.assertFalse(self.driver.windows(title=gbk(NOTICE_TITLE), pid=app.winpid))
                else:
                    window, text = self.notice(app)
                    self.assertEqual(text, NOTICE + added)
                    self.driver.click(window.hwnd, id=IDC_STRONG_NOTICE_BACK)
                    self.driver.wait_gone(window.hwnd)
                self.assertNoSealedFile(app)
                self.assertFalse((app.dir / KEY_NAME).exists())
        with self.subTest("10 years and a day, a key, going on"):
            box, _, _ = self.go_on(app, dialog)
            self.assertSealedBox(box, "new")
            report = inspect(app.dir / SEALED_NAME)
            self.assertTrue(report["recovery"])
            opens = datetime.datetime.fromisoformat(report["opens_local"].replace("Z", "+00:00")).date()
            self.assertEqual(opens, years_later(today, 10) + day, "the far day, sealed")
            # The letter opens with its key, whatever drand does by then.
            self.assertEqual(self.open_with_key(app.dir / SEALED_NAME, app.dir / KEY_NAME), "信".encode("utf-8"))
        self.choose(dialog, IDC_SEALING_CLASSIC)
        box = self.press_seal(app, dialog)
        self.assertEqual(box.text, SEALED, "the classic seal takes the far date")
        self.driver.dismiss(box)
        self.driver.close(dialog.hwnd, wait=True)
        self.driver.close(main.hwnd)
        self.assertExitCode(app, 0)

    @unittest.skipUnless(SLOW_CLOCK, "slowclock.so (build/e2e, gcc -m32) not built")
    def test_a_moment_past_the_calendar_is_refused_before_anything_is_made(self):
        # No round may fall after 9999-12-31 00:00 on the viewer's clock
        # (GMT+8), the last moment the readers show, and a recovery key does
        # not change that. The picked day takes the press's time of day: with
        # the builder in UTC and its clock at 20:00, 30 December 9999 is
        # 31 December 04:00 on the viewer's clock. That is refused in words
        # before the notice, no key made and nothing written (without a key
        # the 10 years come first); 29 December seals.
        today = datetime.datetime.now(datetime.timezone.utc).date()
        evening = datetime.datetime.combine(today, datetime.time(20), datetime.timezone.utc).timestamp()
        app, main, dialog = self.open_dialog("信", env={"TZ": "UTC", **slow_clock(evening)})
        self.choose(dialog, IDC_SEALING_STRONG)
        rows = [
            # (name, recovery key, the refusal)
            ("with a key", True, TOO_LATE),
            ("without a key", False, TOO_FAR),
        ]
        for name, key, refusal in rows:
            with self.subTest(name):
                self.assertEqual(self.pick(dialog, datetime.date(9999, 12, 30)), "9999年12月30日")
                self.set_recovery(dialog, key)
                self.press(dialog)
                self.assertRefused(app, refusal)
                self.assertFalse(self.driver.windows(title=gbk(NOTICE_TITLE), pid=app.winpid), "said before the notice")
                self.assertEqual(sorted(p.name for p in app.dir.iterdir()), [app.exe.name], "nothing is written")
                self.assertEqual(self.known_keys(), {}, "no key is made")
        with self.subTest("a day earlier, with a key"):
            self.assertEqual(self.pick(dialog, datetime.date(9999, 12, 29)), "9999年12月29日")
            self.set_recovery(dialog, True)
            box, _, _ = self.go_on(app, dialog)
            self.assertEqual(self.notice_text, NOTICE + KEY_NOTE + BEYOND_LIMIT_WITH_KEY)
            self.assertSealedBox(box, "new")
            report = inspect(app.dir / SEALED_NAME)
            opens = QUICKNET_GENESIS + (report["round"] - 1) * QUICKNET_PERIOD
            viewer_clock = datetime.timezone(datetime.timedelta(hours=8))
            self.assertEqual(datetime.datetime.fromtimestamp(opens, viewer_clock).date(), datetime.date(9999, 12, 30))
            self.assertEqual(self.open_with_key(app.dir / SEALED_NAME, app.dir / KEY_NAME), "信".encode("utf-8"))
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
                self.assertEqual((report["kind"], report["chain_hash"], report["relays"], report["password_set"],
                                  report["recovery"]),
                                 ("strong", QUICKNET_HASH, DEFAULT_RELAYS, expected, True))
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


class RecoveryKeyTests(BuilderStrongCase):
    def seal_in(self, app, main, letter, password, key, day, said):
        """Seals `letter` strongly to `day` in a sealing dialog of its own,
        with the recovery key or without, and checks the message after
        sealing (`said`: see assertSealedBox)."""
        dialog = self.open_sealing(app, main, letter)
        self.driver.settle(dialog.hwnd)
        self.choose(dialog, IDC_SEALING_STRONG)
        self.set_recovery(dialog, key)
        self.pick(dialog, day)
        box, _, _ = self.go_on(app, dialog, password)
        self.assertSealedBox(box, said)
        # The notice said which key, new or the one here already.
        self.assertEqual(self.notice_text, NOTICE + (KEY_NOTES[said] if said else ""))
        self.driver.close(dialog.hwnd, wait=True)

    def assertKeyFile(self, path, made_from, made_to):
        """The key file's form and text: UTF-8 without a byte-order mark
        (age reads no other), every line ending in CR LF (Notepad before
        Windows 10 shows a bare LF as no break), the comments, then the
        recipient and the identity as age-keygen lays them out. Returns the
        recipient."""
        data = path.read_bytes()
        self.assertFalse(data.startswith(b"\xef\xbb\xbf"), "no byte-order mark")
        self.assertTrue(data.endswith(b"\r\n") and b"\n" not in data.replace(b"\r\n", b""), "CR LF lines")
        lines = data.decode("utf-8").split("\r\n")[:-1]
        self.assertEqual(len(lines), 6, lines)
        made = KEY_MADE.fullmatch(lines[0])
        self.assertTrue(made, lines[0])
        self.assertTrue(made_from.strftime("%Y-%m-%d %H:%M") <= made.group(1) <= made_to.strftime("%Y-%m-%d %H:%M"),
                        f"made {made.group(1)}, this computer's time of the press")
        self.assertEqual(lines[1:4], KEY_COMMENTS)
        self.assertRegex(lines[4], r"^# public key: age1[02-9ac-hj-np-z]{58}$")
        self.assertRegex(lines[5], r"^AGE-SECRET-KEY-1[02-9AC-HJ-NP-Z]{58}$")
        return lines[4][len("# public key: "):]

    def test_the_first_seal_makes_the_key_and_the_next_ones_use_it(self):
        # One sealer, one key: the first strong seal with a key writes the
        # file beside the sealed one, the next uses the key in it and
        # leaves the file as it is, a seal without a key leaves it alone.
        # Each letter opens with the key a year before its round.
        app = self.start(BUILDER)
        main = app.window()
        key_file, sealed = app.dir / KEY_NAME, app.dir / SEALED_NAME
        next_year = years_later(local_today_clear_of_midnight(), 1)
        rows = [
            # (name, letter, password, recovery key, the message's word on the key)
            ("first", EMOJI_LETTER, " 芝麻开门🎁 ", True, "new"),
            ("second", "第二封信", "", True, "kept"),
            ("without a key", "第三封信", "", False, None),
        ]
        recipient = kept = None
        for name, letter, password, key, said in rows:
            with self.subTest(name):
                before = datetime.datetime.now()
                self.seal_in(app, main, letter, password, key, next_year, said)
                after = datetime.datetime.now()
                report = inspect(sealed)
                self.assertEqual(report["recovery"], key)
                if name == "first":
                    self.assertEqual(sorted(p.name for p in app.dir.iterdir()),
                                     sorted([app.exe.name, SEALED_NAME, KEY_NAME]), "the key beside the sealed file")
                    recipient = self.assertKeyFile(key_file, before, after)
                    kept = key_file.read_bytes()
                    self.assertEqual(self.keygen_recipient(key_file), recipient, "age reads the key file")
                    self.assertEqual(self.known_keys(), {recipient: "made"}, "remembered as made here")
                self.assertEqual(key_file.read_bytes(), kept, "the key file is never replaced")
                if not key:
                    continue
                self.assertEqual(report["recovery_recipient"], recipient)
                self.assertEqual(self.open_with_key(sealed, key_file, password.strip() or None),
                                 letter.encode("utf-8"))
                if name == "first" and AGE:
                    # age itself, as the key file says: the exported age
                    # file gives the password layer, an age file of its own.
                    age = self.dir / "letter.age"
                    done = subprocess.run([str(VESPERIN), "export", str(sealed), "-o", str(age)],
                                          capture_output=True, timeout=60)
                    self.assertEqual(done.returncode, 0, done.stderr.decode(errors="replace"))
                    done = subprocess.run([AGE, "-d", "-i", str(key_file), str(age)], capture_output=True, timeout=60)
                    self.assertEqual(done.returncode, 0, done.stderr.decode(errors="replace"))
                    self.assertTrue(done.stdout.startswith(b"age-encryption.org/v1\n-> scrypt "), done.stdout[:40])
        self.driver.close(main.hwnd)
        self.assertExitCode(app, 0)

    def test_a_key_file_that_gives_no_key_is_named_and_left_as_it_is(self):
        # It may be the only way into earlier letters: never replaced, and
        # nothing sealed until the sealer puts it right or leaves the key out.
        rows = [
            # (name, what stands at the key file's name, what is wrong with it)
            ("not a key file", b"my notes\r\n", "不是能用的恢复密钥（第 1 行不对）。"),
            ("comments only", "# 恢复密钥\r\n".encode("utf-8"), "不是能用的恢复密钥（里面没有密钥）。"),
            ("an empty file", b"", "不是能用的恢复密钥（里面没有密钥）。"),
            ("saved again with a byte-order mark", None, "不是能用的恢复密钥（第 1 行不对）。"),
            ("a public key line that names another key",
             AGE_KEYGEN_FILE.replace(AGE_KEYGEN_RECIPIENT.encode(), OTHER_RECIPIENT.encode()),
             "不是能用的恢复密钥（第 2 行写的公钥和文件里的密钥对不上，文件被改过）。"),
            ("a broken identity line", AGE_KEYGEN_FILE.replace(b"YATR\n", b"YATQ\n"),
             "不是能用的恢复密钥（第 3 行的密钥不完整或有错字）。"),
            ("a folder in its place", "folder", "（没有读取的权限）。"),
        ]
        for name, content, wrong in rows:
            with self.subTest(name):
                app, main, dialog = self.open_dialog("信", subdir=name.replace(" ", "-"))
                key_file = app.dir / KEY_NAME
                if content == "folder":
                    key_file.mkdir()
                    message = "无法读取程序目录下的 " + KEY_NAME + wrong
                else:
                    if content is None:
                        content = b"\xef\xbb\xbf" + AGE_KEYGEN_FILE
                    key_file.write_bytes(content)
                    message = "程序目录下的 " + KEY_NAME + " " + wrong
                message += KEY_NOT_REPLACED + (
                    "文件没有生成。" if content == "folder"
                    else "请把它改回原样，或者移到别处保管后再加密；也可以不加恢复密钥。文件没有生成。")
                listing = sorted(p.name for p in app.dir.iterdir())
                self.choose(dialog, IDC_SEALING_STRONG)
                self.press(dialog)
                # Read before the notice, which is not shown for nothing.
                self.assertRefused(app, message)
                self.assertFalse(self.driver.windows(title=gbk(NOTICE_TITLE), pid=app.winpid))
                self.assertEqual(sorted(p.name for p in app.dir.iterdir()), listing, "nothing is written")
                self.assertTrue(self.no_question(app), "nothing to ask about")
                self.assertEqual(self.known_keys(), {})
                if content != "folder":
                    self.assertEqual(key_file.read_bytes(), content)
                # Without the key the letter seals, and the file stays.
                self.set_recovery(dialog, False)
                box, _, _ = self.go_on(app, dialog)
                self.assertSealedBox(box, None)
                self.assertFalse(inspect(app.dir / SEALED_NAME)["recovery"])
                self.driver.close(dialog.hwnd, wait=True)
                self.driver.close(main.hwnd)
                self.assertExitCode(app, 0)


class KeyTrustTests(BuilderStrongCase):
    """A key file beside the builder that this Windows user did not make or
    accept there: a folder passed on whole, or a download, can bring someone
    else's key, and every letter sealed to it would open for them at once."""

    def answer(self, app, dialog, recipient, button):
        """Waits for the question, checks what it says (the key's recipient
        among it) and presses `button`."""
        window, text, shown, more = self.question(app)
        self.assertEqual((text, shown, more), (QUESTION, recipient, QUESTION_MORE))
        self.assertEqual(self.driver.info(window.hwnd).owner, dialog.hwnd, "it belongs to the sealing dialog")
        buttons = {c.id: c.wtitle for c in self.driver.children(window.hwnd)}
        self.assertEqual([buttons[IDC_KEY_QUESTION_USE], buttons[IDC_KEY_QUESTION_BACK]], ["是我的，用它", "返回"])
        if button is None:
            self.driver.close(window.hwnd)
        else:
            self.driver.click(window.hwnd, id=button)
        self.driver.wait_gone(window.hwnd)

    def test_a_planted_key_file_is_used_only_after_the_user_says_it_is_theirs(self):
        app, main, dialog = self.open_dialog("信")
        key_file = app.dir / KEY_NAME
        key_file.write_bytes(AGE_KEYGEN_FILE)
        listing = sorted(p.name for p in app.dir.iterdir())
        self.choose(dialog, IDC_SEALING_STRONG)
        rows = [("back", IDC_KEY_QUESTION_BACK), ("closed", None)]
        for name, button in rows:
            with self.subTest(name):
                self.press(dialog)
                self.answer(app, dialog, AGE_KEYGEN_RECIPIENT, button)
                self.assertNoMessageBox(app, dialog.hwnd, IDC_SEALING_PASSWORD, "going back says nothing more")
                self.assertFalse(self.driver.windows(title=gbk(NOTICE_TITLE), pid=app.winpid), "no notice")
                self.assertEqual(sorted(p.name for p in app.dir.iterdir()), listing, "nothing is written")
                self.assertEqual(key_file.read_bytes(), AGE_KEYGEN_FILE, "the file is left as it is")
                self.assertEqual(self.known_keys(), {}, "nor is its key remembered")
                self.assertTrue(self.driver.info(dialog.hwnd).enabled)
        with self.subTest("the user's yes"):
            self.press(dialog)
            self.answer(app, dialog, AGE_KEYGEN_RECIPIENT, IDC_KEY_QUESTION_USE)
            window, text = self.notice(app)
            self.assertEqual(text, NOTICE + KEY_NOTES["kept"])
            self.driver.click(window.hwnd, id=IDC_STRONG_NOTICE_GO_ON)
            self.assertSealedBox(app.msgbox(timeout=60), "kept")
            self.assertEqual(inspect(app.dir / SEALED_NAME)["recovery_recipient"], AGE_KEYGEN_RECIPIENT)
            self.assertEqual(self.known_keys(), {AGE_KEYGEN_RECIPIENT: "accepted"})
            self.assertEqual(key_file.read_bytes(), AGE_KEYGEN_FILE)
        with self.subTest("asked once"):
            box, _, _ = self.go_on(app, dialog)
            self.assertEqual(self.notice_text, NOTICE + KEY_NOTES["kept"])
            self.assertSealedBox(box, "kept")
        self.driver.close(dialog.hwnd, wait=True)
        self.driver.close(main.hwnd)
        self.assertExitCode(app, 0)

    def test_a_key_made_here_is_taken_without_asking_by_its_user_alone(self):
        # The key a user's builder made is theirs wherever they copy the
        # folder; the same folder given to someone else (here: the registry
        # emptied, as a friend's Windows user has it) brings a key they are
        # asked about before it seals anything.
        app, main, dialog = self.open_dialog("信", subdir="giver")
        self.choose(dialog, IDC_SEALING_STRONG)
        box, _, _ = self.go_on(app, dialog)
        self.assertSealedBox(box, "new")
        recipient = inspect(app.dir / SEALED_NAME)["recovery_recipient"]
        self.assertEqual(self.known_keys(), {recipient: "made"})
        self.driver.close(dialog.hwnd, wait=True)
        self.driver.close(main.hwnd)
        self.assertExitCode(app, 0)
        giver = app.dir
        copy = self.dir / "copy"
        copy.mkdir()
        shutil.copyfile(giver / KEY_NAME, copy / KEY_NAME)
        sealed = (giver / SEALED_NAME).read_bytes()
        rows = [
            # (name, folder, another Windows user, asked)
            ("the folder copied elsewhere by its user", "copy", False, False),
            ("the folder given to someone else", "giver", True, True),
        ]
        for name, folder, other_user, asked in rows:
            with self.subTest(name):
                if other_user:
                    self.env.delete_registry_key(VESPERIN_REGISTRY)
                app, main, dialog = self.open_dialog("信", subdir=folder)
                self.choose(dialog, IDC_SEALING_STRONG)
                self.press(dialog)
                if asked:
                    self.answer(app, dialog, recipient, IDC_KEY_QUESTION_BACK)
                    self.assertNoMessageBox(app, dialog.hwnd, IDC_SEALING_PASSWORD)
                    self.assertEqual((giver / SEALED_NAME).read_bytes(), sealed, "nothing is written")
                    self.assertEqual(self.known_keys(), {})
                else:
                    window, text = self.notice(app)
                    self.assertTrue(self.no_question(app))
                    self.assertEqual(text, NOTICE + KEY_NOTES["kept"])
                    self.driver.click(window.hwnd, id=IDC_STRONG_NOTICE_BACK)
                    self.driver.wait_gone(window.hwnd)
                self.driver.close(dialog.hwnd, wait=True)
                self.driver.close(main.hwnd)
                self.assertExitCode(app, 0)


class RecoveryKeyFaultTests(BuilderStrongCase, FaultTestCase):
    def check_key_fault(self, fault, cause):
        """The key goes first, so that no letter names a key that was never
        kept: where it cannot be written nothing is, and the message names
        the key file and the cause (a small file system of its own)."""
        folder = self.small_disk("size=2m,mode=0777")
        app, main, dialog = self.open_dialog("信", subdir=folder.name)
        fault(folder)
        listing = sorted(p.name for p in folder.iterdir())
        self.choose(dialog, IDC_SEALING_STRONG)
        self.press(dialog)
        window, _ = self.notice(app)
        self.driver.click(window.hwnd, id=IDC_STRONG_NOTICE_GO_ON)
        self.assertRefused(app, f"生成失败：无法写入程序目录下的 {KEY_NAME}（{cause}），文件没有生成。")
        self.assertEqual(sorted(p.name for p in folder.iterdir()), listing, "no sealed file, no key, no temporary file")
        self.assertEqual(self.known_keys(), {}, "a key never written is not remembered")
        self.driver.close(dialog.hwnd, wait=True)
        self.driver.close(main.hwnd)
        self.assertExitCode(app, 0)

    def test_read_only_folder(self):
        self.check_key_fault(make_read_only, "文件夹是只读的，或没有写入的权限")

    def test_disk_full(self):
        self.check_key_fault(fill_with_data, "磁盘已满")

    def test_a_sealed_file_that_cannot_be_written_leaves_the_key_for_the_next_seal(self):
        app, main, dialog = self.open_dialog("信")
        sealed = app.dir / SEALED_NAME
        sealed.mkdir()
        self.choose(dialog, IDC_SEALING_STRONG)
        self.press(dialog)
        window, _ = self.notice(app)
        self.driver.click(window.hwnd, id=IDC_STRONG_NOTICE_GO_ON)
        box = app.msgbox(timeout=60)
        kind = self.env.icon_kind(box)
        self.driver.dismiss(box)
        self.assertEqual(kind, "error")
        # The new key's file was written before the sealed file failed: the
        # message says so, and where, and that no letter uses it yet.
        self.assertTrue(box.wtext.startswith("生成失败：无法写入程序目录下的 " + SEALED_NAME), box.wtext)
        self.assertTrue(box.wtext.endswith(KEY_WRITTEN_ALONE), box.wtext)
        kept = (app.dir / KEY_NAME).read_bytes()
        recipient = self.keygen_recipient(app.dir / KEY_NAME) if AGE_KEYGEN else None
        if recipient:
            self.assertEqual(self.known_keys(), {recipient: "made"})
        sealed.rmdir()
        box, _, _ = self.go_on(app, dialog)
        self.assertEqual(self.notice_text, NOTICE + KEY_NOTES["kept"], "the next seal uses it, without asking")
        self.assertSealedBox(box, "kept")
        self.assertEqual((app.dir / KEY_NAME).read_bytes(), kept)
        self.assertEqual(self.open_with_key(sealed, app.dir / KEY_NAME), "信".encode("utf-8"))
        self.driver.close(dialog.hwnd, wait=True)
        self.driver.close(main.hwnd)
        self.assertExitCode(app, 0)


class FilesTests(BuilderStrongCase):
    """A strong letter's files: added through the open dialog, listed with
    their sizes and total, removed and added back, sealed beside the words
    and opened by name and byte; each refused in words as the core would
    refuse it; none with the classic seal."""

    def listed(self, dialog):
        return self.driver.list_items(dialog.hwnd, id=IDC_SEALING_FILES)

    def wait_listed(self, dialog, count):
        wait_for(lambda: len(self.listed(dialog)) == count, timeout=20, message=f"{count} files listed")
        return self.listed(dialog)

    def note(self, dialog):
        return self.driver.wtext(dialog.hwnd, id=IDC_SEALING_FILES_NOTE)

    def file_controls(self, dialog):
        """(enabled of the list, the add and the remove buttons), and whether
        the window takes dropped files."""
        enabled = tuple(self.driver.info(dialog.hwnd, id=i).enabled
                        for i in (IDC_SEALING_FILES, IDC_SEALING_ADD_FILES, IDC_SEALING_REMOVE_FILES))
        return enabled, bool(self.driver.info(dialog.hwnd).exstyle & WS_EX_ACCEPTFILES)

    def make_files(self, folder, files):
        folder.mkdir(parents=True, exist_ok=True)
        for name, data in files.items():
            (folder / name).write_bytes(data)
        return folder

    def test_files_are_listed_sealed_and_opened_byte_for_byte(self):
        # Sizes either side of each step of the list's units; a Chinese name
        # whose text file must come out whole under either locale.
        files = {
            "照片 2024.jpg": bytes(range(256)) * 1200,               # 300.0 KB
            "给小雨的信.txt": "生日快乐，小雨！\n爸爸".encode("utf-8"),  # bytes
            "recording.m4a": os.urandom(1024 * 1024 + 60000),       # 1.1 MB
        }
        app, main, dialog = self.open_dialog("亲爱的小雨：\r\n附件里有照片。")
        folder = self.make_files(app.dir / "附件", files)
        # A time the archive keeps, on this computer's clock (the builder's).
        changed = datetime.datetime(2021, 6, 15, 10, 20, 30)
        for name in files:
            os.utime(folder / name, (changed.timestamp(), changed.timestamp()))
        texts = {c.id: c.wtitle for c in self.driver.children(dialog.hwnd)}
        self.assertEqual([texts[i] for i in (IDC_SEALING_FILES_LABEL, IDC_SEALING_ADD_FILES, IDC_SEALING_REMOVE_FILES)],
                         ["附加文件：", "添加文件...", "移除"])
        self.assertEqual((self.note(dialog), self.file_controls(dialog)), (NEEDS_STRONG, ((0, 0, 0), False)))
        self.choose(dialog, IDC_SEALING_STRONG)
        self.assertEqual((self.note(dialog), self.file_controls(dialog)), (DROP_HINT, ((1, 1, 1), True)))

        names = list(files)
        add_files(self.driver, app, dialog, folder, names)
        expected = [(f"{n}\t{size_text(len(files[n]))}", False) for n in names]
        self.assertEqual(self.wait_listed(dialog, 3), expected)
        self.assertEqual([size_text(len(files[n])) for n in names], ["300.0 KB", "31 字节", "1.1 MB"])
        self.assertEqual(self.note(dialog), files_note([len(d) for d in files.values()]))
        self.assertTrue(self.driver.no_msgbox(pid=app.winpid, within=0.5), "every file taken, nothing said")

        # The photo removed, then added back: it comes last.
        self.driver.select(dialog.hwnd, [0], id=IDC_SEALING_FILES)
        self.driver.click(dialog.hwnd, id=IDC_SEALING_REMOVE_FILES, wait=True)
        self.assertEqual([text for text, _ in self.listed(dialog)], [expected[1][0], expected[2][0]])
        self.assertEqual(self.note(dialog), files_note([len(files[n]) for n in names[1:]]))
        add_files(self.driver, app, dialog, folder, names[:1])
        order = names[1:] + names[:1]
        self.assertEqual([text for text, _ in self.wait_listed(dialog, 3)],
                         [f"{n}\t{size_text(len(files[n]))}" for n in order])
        self.driver.settle(dialog.hwnd)
        self.env.screenshot(pictures_dir() / "sealing-dialog-files.png", rect=dialog.rect)

        box, _, _ = self.go_on(app, dialog)
        self.assertSealedBox(box, "new")
        sealed = app.dir / SEALED_NAME
        report = inspect(sealed)
        self.assertEqual((report["kind"], report["files"], report["recovery"]), ("strong", True, True))
        # Opened with the recovery key: the words, then every file under its
        # own name, byte for byte.
        out = self.dir / "opened"
        relay = self.relay(recorded=QUICKNET_RECORDED)
        done = subprocess.run([str(VESPERIN), "open", str(sealed), "--identity", str(app.dir / KEY_NAME), "--relay",
                               relay.url, "--files", str(out)], capture_output=True, timeout=60, env=OFFLINE)
        self.assertEqual(done.returncode, 0, done.stderr.decode(errors="replace"))
        self.assertEqual(done.stdout, "亲爱的小雨：\r\n附件里有照片。".encode("utf-8"))
        self.assertEqual({p.name: p.read_bytes() for p in out.iterdir()}, files)
        if AGE:
            # The archive inside: the words first, the files in the list's
            # order, each dated by its last change on the sealer's clock.
            age_file = self.dir / "letter.age"
            subprocess.run([str(VESPERIN), "export", str(sealed), "-o", str(age_file)], check=True, timeout=60,
                           capture_output=True)
            plain = subprocess.run([AGE, "-d", "-i", str(app.dir / KEY_NAME), str(age_file)], capture_output=True,
                                   timeout=60, check=True).stdout
            (self.dir / "letter.zip").write_bytes(plain)
            with zipfile.ZipFile(self.dir / "letter.zip") as archive:
                infos = archive.infolist()
                self.assertEqual([i.filename for i in infos], ["letter.txt"] + order)
                self.assertEqual({i.filename: i.date_time for i in infos[1:]},
                                 {n: (2021, 6, 15, 10, 20, 30) for n in order})
        self.driver.close(dialog.hwnd, wait=True)
        self.driver.close(main.hwnd)
        self.assertExitCode(app, 0)

    def test_refused_files_and_the_classic_seal(self):
        app, main, dialog = self.open_dialog("信")
        first = self.make_files(app.dir / "one", {"a.txt": b"a", "ok.txt": b"ok", "b.txt": b"bb"})
        second = self.make_files(app.dir / "two", {"A.TXT": b"another a", "Letter.TXT": b"words?",
                                                   "photo\u202egpj.exe": b"MZ", "CON.txt": b"device"})
        self.choose(dialog, IDC_SEALING_STRONG)
        add_files(self.driver, app, dialog, first, ["a.txt"])
        self.wait_listed(dialog, 1)
        rows = [
            # (name, files of folder two, what the message says of each, in order)
            ("a name already listed, in another case", ["A.TXT"],
             ["“A.TXT”和列表里已有的“a.txt”同名（Windows 不分大小写），打开信保存文件时一个会盖掉另一个；"
              "是另一个文件的话请改名"]),
            ("the words' own name, and a reordering mark", ["Letter.TXT", "photo\u202egpj.exe"],
             ["“Letter.TXT”和信的正文同名：信的文字在附件里就叫 letter.txt（Windows 不分大小写），请改名",
              "“photo\u202egpj.exe”的名称里有改变文字方向的控制字符，能让一个名称看起来像另一个"
              "（比如把程序装扮成照片），请改名"]),
            ("a device's name", ["CON.txt"],
             ["“CON.txt”的名称是 Windows 的设备名（CON、PRN、AUX、NUL、COM1、LPT1 等，带不带扩展名都一样），"
              "Windows 会打开设备而不是保存文件，请改名"]),
        ]
        for name, names, lines in rows:
            with self.subTest(name):
                add_files(self.driver, app, dialog, app.dir / "two", names)
                box = app.msgbox(timeout=20)
                kind = self.env.icon_kind(box)
                self.driver.dismiss(box)
                head = "这个文件没有加入：" if len(lines) == 1 else "这些文件没有加入："
                self.assertEqual((box.wtext, kind), (head + "".join("\n\n" + line for line in lines), "warning"))
                self.assertEqual([t for t, _ in self.listed(dialog)], [f"a.txt\t{size_text(1)}"], "nothing added")
        # Delete removes the selected file, as the button does.
        add_files(self.driver, app, dialog, first, ["ok.txt", "b.txt"])
        self.wait_listed(dialog, 3)
        self.driver.select(dialog.hwnd, [0, 2], id=IDC_SEALING_FILES)
        self.driver.key(dialog.hwnd, "delete", id=IDC_SEALING_FILES)
        wait_for(lambda: len(self.listed(dialog)) == 1, timeout=10, message="two files removed")
        self.assertEqual([t for t, _ in self.listed(dialog)], [f"ok.txt\t{size_text(2)}"])

        # The classic seal: the list stays, greyed, with the line that says
        # files need the strong seal; sealing with files listed is refused.
        self.choose(dialog, IDC_SEALING_CLASSIC)
        self.assertEqual((self.note(dialog), self.file_controls(dialog)), (NEEDS_STRONG, ((0, 0, 0), False)))
        self.assertEqual(len(self.listed(dialog)), 1)
        self.press(dialog)
        self.assertRefused(app, "普通加密的信不能带附加文件，而列表里还有 1 个文件：请选择强加密；不要这些文件的话，"
                                "请在强加密下把它们移除。文件没有生成。")
        self.assertNoSealedFile(app)
        self.choose(dialog, IDC_SEALING_STRONG)
        self.assertEqual((self.note(dialog), self.file_controls(dialog)), (files_note([2]), ((1, 1, 1), True)))
        self.assertEqual([t for t, _ in self.listed(dialog)], [f"ok.txt\t{size_text(2)}"], "the list is kept")

        # At seal time each file is read again: one that changed or went
        # away since it was listed seals nothing, and says which.
        rows = [
            ("changed", lambda: (first / "ok.txt").write_bytes(b"ok, longer now"),
             "附加的文件“ok.txt”在添加之后改动过（大小变了），请把它移除后重新添加，确认要封进去的是哪一份。文件没有生成。"),
            ("gone", lambda: (first / "ok.txt").unlink(),
             "附加的文件“ok.txt”现在读不出来（找不到文件或文件夹），请检查它还在不在，或者把它移除。文件没有生成。"),
        ]
        for name, change, said in rows:
            with self.subTest(name):
                change()
                self.press(dialog)
                window, _ = self.notice(app)
                self.driver.click(window.hwnd, id=IDC_STRONG_NOTICE_GO_ON)
                self.assertRefused(app, said)
                self.assertNoSealedFile(app)
                self.assertFalse((app.dir / KEY_NAME).exists(), "no key is kept for a letter not sealed")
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
        report = inspect(sealed)
        round_ = report["round"]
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
        wrapped = harness.strong_wrap(made / "wrapped.exe", age, [relay.url], recovery=report["recovery_recipient"])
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
        # password, in vesperin open and in the strong viewer, the recovery
        # key's stanza beside the lock.
        round_ = 12040883
        moment = QUICKNET_GENESIS + (round_ - 1) * QUICKNET_PERIOD
        sealed = self.seal_letter_with_password(env=slow_clock(moment - 1.5))
        report = inspect(sealed)
        self.assertEqual((report["kind"], report["round"], report["chain_hash"], report["password_set"],
                          report["recovery"]),
                         ("strong", round_, QUICKNET_HASH, True, True))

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
        wrapped = harness.strong_wrap(made / "wrapped.exe", age, [relay.url], password=True,
                                      recovery=report["recovery_recipient"])
        self.enter_password(self.open_strong(wrapped), "芝麻开门🎁", True, shown=EMOJI_LETTER)
