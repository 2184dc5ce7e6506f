"""The whole road under Wine: the builder seals a letter through its sealing
dialog, and the sealed file it writes runs as the viewer against the loopback
time server.

The sealed file is checked with reading_rules.py, a decipher written again from
the cipher rules (key "7352816403", key positions cycling over 9 characters,
salt positions over 3), so a fault shared by the builder and the viewer still
shows.

Clocks: the unlock stamp is the picked day at the local time of day of the
press (Wine's local time is this machine's), and the viewer takes the server's
GMT plus 8 hours as the current time. So for a stamp S read back from the file
the server answers S - 8 h to be exactly due and one second less to be early.
"""

import datetime
import re
import time
import unittest

import reading_rules as rules
import harness
from harness import SEALED, SEALED_NAME, SEALING_TITLE, E2ETestCase, find_program, gbk, wait_for, pictures_dir
from ids import (
    IDCANCEL, IDC_MAIN_EDIT, IDC_PROMPT_CONFIRM, IDC_PROMPT_PASSWORD, IDC_SEALING_CLASSIC, IDC_SEALING_CONFIRM,
    IDC_SEALING_DATE, IDC_SEALING_PASSWORD, IDM_SEAL, IDOK)
from timeserver import Reply, TimeServer

BUILDER = find_program("builder.exe")
VIEWER = find_program("viewer.exe")
IMAGES = pictures_dir()

PROMPT_TITLE = gbk("请输入密码")
WRONG_PASSWORD = gbk("您输入的密码不正确")
REFUSED_SEPARATOR = gbk("密码中不能含有“----”，请换一个密码。文件没有生成。")
REFUSED_DASH = gbk("密码不能以“-”结尾，请换一个密码。文件没有生成。")
REFUSED_MARK = gbk("密码不能是“%%”，请换一个密码，不加密码请留空。文件没有生成。")
WRITE_FAILED = gbk("生成失败：无法写入程序目录下的 已经生成加密文件_请改名.exe（文件夹是只读的，或没有写入的权限），"
                   "原来的文件没有改动，文件没有生成。")

NETWORK_SHIFT = datetime.timedelta(hours=8)
SERVER_LIFETIME = 90

# A letter for the pictures, and one far beyond the 3186 bytes the sealing
# once kept, with Chinese text whose double-byte characters straddle 3186.
LETTER = gbk("亲爱的小雨：\r\n\r\n等你打开这封信的时候，春天应该已经来了。\r\n"
             "银行卡在书架第二层的蓝色盒子里，密码是你的生日。\r\n\r\n"
             "永远爱你的爸爸\r\n2026年冬")
LONG_MESSAGE = b"".join(gbk(f"第{i}行：这是一封很长的信，写给多年以后的你。ABC abc 123\r\n")
                        for i in range(1, 121))


# -- the file layout --

class Seal:
    """A sealed file taken apart as the builder must write it: the viewer,
    "@AAA", header cipher, "@BBB", message cipher, "@###" and nothing else;
    header and message, plain and enciphered."""

    def __init__(self, data, viewer):
        self.data = data
        self.head = data[:len(viewer)]
        payload = data[len(viewer):]
        assert payload[:4] == b"@AAA" and payload[-4:] == b"@###", payload[:8] + b"..." + payload[-8:]
        self.header_cipher, self.message_cipher = payload[4:-4].split(b"@BBB")
        for cipher in (self.header_cipher, self.message_cipher):
            assert rules.is_written_cipher(cipher), cipher[:40]
        self.header = rules.decipher(self.header_cipher)
        self.message = rules.decipher(self.message_cipher)
        fields = re.fullmatch(rb"\|(.*?)----(.*)\|", self.header, re.S)
        assert fields, self.header
        self.password, self.stamp = fields.groups()

    def unlock_moment(self):
        """The stamp as a local date-time (a missing unit is 0)."""
        m = re.fullmatch(r"(\d+)年(\d+)月(\d+)日(?:(\d+)时(?:(\d+)分(?:(\d+)秒)?)?)?",
                         self.stamp.decode("gbk"))
        assert m, self.stamp
        return datetime.datetime(*(int(v or 0) for v in m.groups()))


# -- clocks and dates --

def date_text(day):
    return gbk(f"{day.year}年{day.month}月{day.day}日")


def time_of_day_text(t):
    """The short forms: trailing zero units and leading zeros left out."""
    if t.second:
        return gbk(f"{t.hour}时{t.minute}分{t.second}秒")
    if t.minute:
        return gbk(f"{t.hour}时{t.minute}分")
    if t.hour:
        return gbk(f"{t.hour}时")
    return b""


def viewer_moment(local):
    """A moment on this computer's clock (the programs run in its time zone)
    as the viewer's clock reads it: GMT+8."""
    utc = local.astimezone(datetime.timezone.utc).replace(tzinfo=None)
    return utc + datetime.timedelta(hours=8)


def stamp_of(moment):
    return date_text(moment) + time_of_day_text(moment)


def stamps_for_press(picked, started, ended):
    """Every stamp a press between the two clock readings may give, a
    second of slack either side: the picked day at the time of day of the
    press, taken to GMT+8."""
    y, m, d = (int(n) for n in re.findall(rb"\d+", picked)[:3])
    stamps = set()
    for second in range(int(started) - 1, int(ended) + 2):
        t = datetime.datetime.fromtimestamp(second)
        stamps.add(stamp_of(viewer_moment(datetime.datetime(y, m, d, t.hour, t.minute, t.second))))
    return stamps


DAY_NAMES = ("Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun")
MONTH_NAMES = ("Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec")


def http_date(moment):
    return (f"{DAY_NAMES[moment.weekday()]}, {moment.day:02d} {MONTH_NAMES[moment.month - 1]} "
            f"{moment.year} {moment:%H:%M:%S} GMT")


def server_date_for(moment):
    """The Date a server sends so that the viewer's clock reads `moment`."""
    return http_date(moment - NETWORK_SHIFT)


@unittest.skipUnless(BUILDER and VIEWER, "builder.exe and viewer.exe not built")
class SealingRoadTests(E2ETestCase):
    # -- the builder --

    def open_builder(self, subdir="builder"):
        app = self.start(BUILDER, subdir=subdir)
        return app, app.window()

    def capture(self, app, main, message, exclude=()):
        """Puts the message in the main window, chooses command 10001 and
        returns the sealing dialog that opens."""
        self.driver.set_text(main.hwnd, message, id=IDC_MAIN_EDIT)
        self.driver.command(main.hwnd, IDM_SEAL)
        dialog = self.driver.find(cls="#32770", title=SEALING_TITLE, pid=app.winpid, exclude=exclude)
        self.driver.settle(dialog.hwnd)
        return dialog

    def picker_text(self, dialog):
        return self.driver.text(dialog.hwnd, id=IDC_SEALING_DATE)

    def assertPickerStartsToday(self, app, main, message):
        """Opens the sealing dialog and checks that its picker starts at
        today, in the fixed form without a weekday; returns the dialog and
        that day. Today is read before and after the dialog opens, so a
        midnight between the two cannot fail the check: the picker's day
        must be one of them."""
        before = datetime.date.today()
        dialog = self.capture(app, main, message)
        shown = self.picker_text(dialog)
        after = datetime.date.today()
        days = {date_text(before): before, date_text(after): after}
        self.assertIn(shown, days, f"the picker starts at today ({before} or {after})")
        return dialog, days[shown]

    def press(self, app, dialog, password=None):
        """Sets the password (unless None), clicks 1104 and returns the
        message box with the clock readings around the press."""
        if password is not None:
            self.driver.set_text(dialog.hwnd, password, id=IDC_SEALING_PASSWORD)
        started = time.time()
        self.driver.click(dialog.hwnd, id=IDC_SEALING_CONFIRM)
        box = app.msgbox(timeout=20)
        return box, started, time.time()

    def assertBox(self, box, text, kind):
        self.assertEqual((box.title, box.text), (gbk("信息"), text),
                         f"the box says {box.text.decode('gbk', 'replace')!r}")
        self.assertEqual(self.env.icon_kind(box), kind)
        self.assertEqual(box.buttons, [(1, gbk(harness.OK_BUTTON))])

    def seal(self, app, dialog, password=None):
        """A press that must succeed: dismisses the success message and
        returns the sealed file and the stamps the press may have given."""
        picked = self.picker_text(dialog)
        box, started, ended = self.press(app, dialog, password)
        self.last_press_ended = ended
        self.assertBox(box, SEALED, "information")
        self.driver.dismiss(box)
        self.assertTrue(self.driver.exists(dialog.hwnd), "the sealing dialog stays open")
        seal = Seal((app.dir / SEALED_NAME).read_bytes(), VIEWER.read_bytes())
        return seal, stamps_for_press(picked, started, ended)

    def assertSealed(self, seal, password, stamps, message):
        """The file is the viewer followed by the payload, and the payload
        holds exactly this password (or the no-password mark), a stamp of the
        press and this message."""
        viewer = VIEWER.read_bytes()
        self.assertTrue(seal.head == viewer, "the sealed file starts with viewer.exe byte for byte")
        self.assertEqual(seal.password, password)
        self.assertIn(seal.stamp, stamps)
        self.assertTrue(seal.message == message, f"sealed message of {len(seal.message)} bytes, "
                                                 f"expected {len(message)}")
        h, m = len(seal.header), len(message)
        self.assertEqual(len(seal.data), len(viewer) + 20 + 2 * h + 2 * m)

    def assertNoSealedFile(self, folder):
        # Neither the file nor a temporary file left over from writing it.
        self.assertEqual(sorted(p.name for p in folder.iterdir()), ["builder.exe"])

    def close_builder(self, app, *windows):
        for window in windows:
            self.driver.close(window.hwnd)
            self.driver.wait_gone(window.hwnd)
        self.assertExitCode(app, 0)

    # -- the sealed file --

    def run_sealed(self, seal_path, moment, subdir):
        """Starts a copy of the sealed file with a time server whose Date
        makes the viewer's clock read `moment`; returns (app, server)."""
        server = TimeServer(Reply.date(server_date_for(moment)), lifetime=SERVER_LIFETIME).start()
        self.addCleanup(server.stop)
        app = self.start(seal_path, subdir=subdir, env={"http_proxy": server.url})
        return app, server

    def assertTooEarly(self, app, stamp, picture=None):
        box = app.msgbox(timeout=30)
        self.assertBox(box, rules.too_early(stamp), "information")
        if picture:
            self.env.screenshot(IMAGES / picture, rect=box.rect)
        self.driver.dismiss(box)
        self.assertExitCode(app, 0)

    def message_window(self, app, exclude=()):
        window = app.window_after_wait(exclude=exclude)
        self.assertNotEqual(window.title, PROMPT_TITLE)
        return window

    def enter_password(self, app, entry):
        prompt = app.window(title=PROMPT_TITLE, timeout=30)
        self.driver.set_text(prompt.hwnd, entry, id=IDC_PROMPT_PASSWORD)
        self.driver.click(prompt.hwnd, id=IDC_PROMPT_CONFIRM)
        return prompt

    # -- the road --

    def test_letter_sealed_with_a_password_opens_on_its_day(self):
        app, main = self.open_builder()
        dialog, today = self.assertPickerStartsToday(app, main, LETTER)

        # A year ahead, by keys on the picker as a user picks it.
        d = self.driver
        d.key(dialog.hwnd, "tab", id=IDC_SEALING_PASSWORD)
        wait_for(lambda: d.focus(dialog.hwnd)["focus_id"] == IDC_SEALING_CLASSIC, message="focus on the kind of seal")
        d.key(dialog.hwnd, "tab", id=IDC_SEALING_CLASSIC)
        wait_for(lambda: d.focus(dialog.hwnd)["focus_id"] == IDC_SEALING_CONFIRM, message="focus on the button")
        d.key(dialog.hwnd, "tab", id=IDC_SEALING_CONFIRM)
        wait_for(lambda: d.focus(dialog.hwnd)["focus_id"] == IDC_SEALING_DATE, message="focus on the picker")
        next_year = today.replace(year=today.year + 1, day=min(today.day, 28 if today.month == 2 else 31))
        d.key(dialog.hwnd, "right", id=IDC_SEALING_DATE)   # selects the year field
        d.key(dialog.hwnd, "up", id=IDC_SEALING_DATE)
        wait_for(lambda: self.picker_text(dialog) == date_text(next_year), message="a year ahead")

        # Blanks around the password are no part of it.
        d.type(dialog.hwnd, gbk(" 芝麻开门 "), id=IDC_SEALING_PASSWORD)
        self.assertEqual(d.text(dialog.hwnd, id=IDC_SEALING_PASSWORD), gbk(" 芝麻开门 "))
        d.sync(dialog.hwnd)
        self.env.screenshot(IMAGES / "sealing-dialog.png", rect=dialog.rect)
        seal, stamps = self.seal(app, dialog)
        self.assertSealed(seal, gbk("芝麻开门"), stamps, LETTER)
        # The picked day at the press's time of day, on the viewer's clock:
        # from 16:00 UTC on, that is the next day in GMT+8.
        pressed = datetime.datetime.fromtimestamp(self.last_press_ended).time()
        self.assertTrue(seal.stamp.startswith(
            date_text(viewer_moment(datetime.datetime.combine(next_year, pressed)).date())))
        self.close_builder(app, dialog, main)

        path = app.dir / SEALED_NAME
        due = seal.unlock_moment()

        # One second before the moment: the stamp as stored, then the end.
        viewer, server = self.run_sealed(path, due - datetime.timedelta(seconds=1), "early")
        self.assertTooEarly(viewer, seal.stamp, picture="too-early.png")
        self.assertRegex(server.wait_request().line, rb"^GET http://example\.com(:80)?/123\.123 HTTP/1\.1$")

        # At the moment itself, to the second: the prompt; a wrong entry ends it.
        for name, entry in [("a part", gbk("芝麻开")), ("another", gbk("芝麻开门X")), ("empty", b"")]:
            with self.subTest(wrong=name):
                viewer, _ = self.run_sealed(path, due, f"wrong-{name}")
                self.enter_password(viewer, entry)
                box = viewer.msgbox(timeout=20)
                self.assertBox(box, WRONG_PASSWORD, "information")
                self.driver.dismiss(box)
                self.assertExitCode(viewer, 0)

        # The trimmed password opens the letter, byte for byte.
        viewer, _ = self.run_sealed(path, due, "open")
        prompt = self.enter_password(viewer, gbk("芝麻开门"))
        window = self.message_window(viewer, exclude=(prompt.hwnd,))
        self.assertEqual(self.driver.text(window.hwnd, id=IDC_MAIN_EDIT), LETTER)
        # The edit box opens with its text selected; the caret goes home for
        # a plain picture.
        self.driver.key(window.hwnd, "home", id=IDC_MAIN_EDIT)
        self.env.screenshot(IMAGES / "opened-message.png", rect=window.rect)
        self.driver.close(window.hwnd)
        self.assertExitCode(viewer, 0)

    def test_sealed_in_another_time_zone_opens_at_the_picked_moment_there(self):
        # West of UTC, and one zone east of UTC+8: the picked day at the
        # press's time of day in that zone is the moment, stored as GMT+8.
        from zoneinfo import ZoneInfo
        for zone in ("America/New_York", "Asia/Tokyo"):
            with self.subTest(zone):
                subdir = "tz-" + zone.replace("/", "-")
                app = self.start(BUILDER, subdir=subdir, env={"TZ": zone})
                main = app.window()
                dialog = self.capture(app, main, LETTER)
                y, m, d = (int(n) for n in re.findall(rb"\d+", self.picker_text(dialog))[:3])
                box, started, ended = self.press(app, dialog)
                self.assertBox(box, SEALED, "information")
                self.driver.dismiss(box)
                seal = Seal((app.dir / SEALED_NAME).read_bytes(), VIEWER.read_bytes())
                tz = ZoneInfo(zone)
                expected = set()
                for second in range(int(started) - 1, int(ended) + 2):
                    t = datetime.datetime.fromtimestamp(second, tz)
                    local = datetime.datetime(y, m, d, t.hour, t.minute, t.second, tzinfo=tz)
                    utc = local.astimezone(datetime.timezone.utc).replace(tzinfo=None)
                    expected.add(stamp_of(utc + datetime.timedelta(hours=8)))
                self.assertIn(seal.stamp, expected)
                self.close_builder(app, dialog, main)

                path = app.dir / SEALED_NAME
                due = seal.unlock_moment()
                viewer, _ = self.run_sealed(path, due - datetime.timedelta(seconds=1), subdir + "-early")
                self.assertTooEarly(viewer, seal.stamp)
                viewer, _ = self.run_sealed(path, due, subdir + "-due")
                window = self.message_window(viewer)
                self.assertTrue(self.driver.text(window.hwnd, id=IDC_MAIN_EDIT) == LETTER)
                self.driver.close(window.hwnd)
                self.assertExitCode(viewer, 0)

    def test_long_message_without_password_opens_without_a_prompt(self):
        self.assertGreater(len(LONG_MESSAGE), 2 * 3186)
        app, main = self.open_builder()
        dialog, _ = self.assertPickerStartsToday(app, main, LONG_MESSAGE)
        # Nothing, or only blanks: the no-password mark. Each press overwrites.
        for password in (b"", b"   ", gbk("　 　")):
            seal, stamps = self.seal(app, dialog, password)
            self.assertSealed(seal, b"%%", stamps, LONG_MESSAGE)
        self.close_builder(app, dialog, main)
        path = app.dir / SEALED_NAME
        due = seal.unlock_moment()

        viewer, _ = self.run_sealed(path, due - datetime.timedelta(seconds=1), "early")
        self.assertTooEarly(viewer, seal.stamp)

        viewer, _ = self.run_sealed(path, due, "due")
        window = self.message_window(viewer)
        self.assertTrue(self.driver.text(window.hwnd, id=IDC_MAIN_EDIT) == LONG_MESSAGE,
                        "the whole message shows, byte for byte")
        self.driver.close(window.hwnd)
        self.assertExitCode(viewer, 0)

    # -- the sealing dialog --

    def test_second_press_overwrites_with_its_own_time_and_salts(self):
        app, main = self.open_builder()
        dialog = self.capture(app, main, gbk("两次"))
        first, first_stamps = self.seal(app, dialog, b"one")
        self.assertSealed(first, b"one", first_stamps, gbk("两次"))
        # The next press falls in a later second.
        ended = self.last_press_ended
        wait_for(lambda: int(time.time()) > int(ended), timeout=3, message="a later second")
        second, second_stamps = self.seal(app, dialog, b"two")
        self.assertSealed(second, b"two", second_stamps, gbk("两次"))
        self.assertNotEqual(second.stamp, first.stamp)
        # New salts: the same message enciphers differently. (The salt comes
        # from the tick count; two ticks a second apart give the same salt
        # about once in 32768 runs.)
        self.assertNotEqual(second.message_cipher[:4], first.message_cipher[:4])
        self.assertEqual(sorted(p.name for p in app.dir.iterdir()), ["builder.exe", SEALED_NAME])

    def test_only_the_button_writes_and_only_closing_ends_the_dialog(self):
        app, main = self.open_builder()
        dialog = self.capture(app, main, gbk("不写"))
        self.driver.set_text(dialog.hwnd, b"secret", id=IDC_SEALING_PASSWORD)
        # IDOK and IDCANCEL, posted and as Enter and Esc, do nothing.
        for command in (IDOK, IDCANCEL):
            self.driver.command(dialog.hwnd, command)
        for key in ("enter", "esc"):
            self.driver.key(dialog.hwnd, key, id=IDC_SEALING_PASSWORD)
        self.assertNoMessageBox(app, dialog.hwnd, IDC_SEALING_PASSWORD)
        self.assertTrue(self.driver.info(dialog.hwnd).visible)
        self.assertNoSealedFile(app.dir)
        # Closing writes nothing and leaves the main window.
        self.driver.close(dialog.hwnd)
        self.driver.wait_gone(dialog.hwnd)
        self.assertNoMessageBox(app, main.hwnd, IDC_MAIN_EDIT)
        self.assertNoSealedFile(app.dir)
        self.assertTrue(self.driver.info(main.hwnd).visible)
        self.close_builder(app, main)
        self.assertNoSealedFile(app.dir)

    def test_sealed_message_is_the_one_captured_last(self):
        app, main = self.open_builder()
        first = self.capture(app, main, gbk("第一次取的信"))
        # Edits in the main window after the capture are not sealed.
        self.driver.set_text(main.hwnd, gbk("后来改过的信"), id=IDC_MAIN_EDIT)
        seal, stamps = self.seal(app, first, b"pw")
        self.assertSealed(seal, b"pw", stamps, gbk("第一次取的信"))
        # Command 10001 again, with the first dialog still open, captures
        # anew; a press in either dialog seals that capture.
        second = self.capture(app, main, gbk("第二次取的信"), exclude=(first.hwnd,))
        self.assertNotEqual(second.hwnd, first.hwnd)
        for name, dialog in [("first", first), ("second", second)]:
            with self.subTest(dialog=name):
                seal, stamps = self.seal(app, dialog, b"pw")
                self.assertSealed(seal, b"pw", stamps, gbk("第二次取的信"))

    def test_passwords_the_header_cannot_carry_are_refused(self):
        cases = [
            (b"a----b", REFUSED_SEPARATOR),
            (b"abc-", REFUSED_DASH),
            (b"abc- ", REFUSED_DASH),
            (b"%%", REFUSED_MARK),
            (b" %% ", REFUSED_MARK),
        ]
        app, main = self.open_builder()
        dialog = self.capture(app, main, gbk("拒绝"))
        path = app.dir / SEALED_NAME

        def refuse_all(before):
            for password, text in cases:
                with self.subTest(password=password, existing=before is not None):
                    box, _, _ = self.press(app, dialog, password)
                    self.assertBox(box, text, "error")
                    self.driver.dismiss(box)
                    self.assertTrue(self.driver.exists(dialog.hwnd))
                    if before is None:
                        self.assertNoSealedFile(app.dir)
                    else:
                        self.assertTrue(path.read_bytes() == before, "the sealed file is left as it was")

        refuse_all(None)
        seal, stamps = self.seal(app, dialog, b"ok")
        self.assertSealed(seal, b"ok", stamps, gbk("拒绝"))
        refuse_all(seal.data)
        self.assertEqual(sorted(p.name for p in app.dir.iterdir()), ["builder.exe", SEALED_NAME])

    def test_a_target_that_cannot_be_written_is_reported(self):
        app, main = self.open_builder()
        dialog = self.capture(app, main, gbk("写不进去"))
        # A directory stands where the sealed file must go.
        blocker = app.dir / SEALED_NAME
        blocker.mkdir()
        box, _, _ = self.press(app, dialog, b"pw")
        self.assertBox(box, WRITE_FAILED, "error")
        self.driver.dismiss(box)
        self.assertTrue(blocker.is_dir())
        self.assertEqual(list(blocker.iterdir()), [])
        self.assertEqual(sorted(p.name for p in app.dir.iterdir()), ["builder.exe", SEALED_NAME])
        # Once the way is clear the same dialog writes the file.
        blocker.rmdir()
        seal, stamps = self.seal(app, dialog)
        self.assertSealed(seal, b"pw", stamps, gbk("写不进去"))


if __name__ == "__main__":
    unittest.main()
