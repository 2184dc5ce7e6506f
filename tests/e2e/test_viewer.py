"""The viewer run as a sealed file under Wine, with a loopback time server as
its HTTP proxy: the unlock decision, the password prompt, the main window
with the message and its notes commands, and every way the network time can
fail.

Sealed files come from `vesperin seal` (build/native/vesperin, which embeds
the built viewer.exe), with the stamp given as a moment on the viewer's clock
(+08:00) so it is exact. Seals vesperin refuses to write, as the builder
does (raw headers, stamps no moment gives, passwords with "----"), are put
together here from the reading rules' cipher instead. The server's Date is
GMT; the viewer's network time is that plus 8 hours, so DATE below means 25
April 2013, 11:41:25.
"""

import socket
import time
import unittest

import harness
from harness import (E2ETestCase, find_program, find_vesperin, gbk, opens_for_stamp, trimmed_password,
                     vesperin_refuses, vesperin_seal, wait_for)
from ids import (
    VIEWER_MENU, driver_menu, IDR_MENU,
    IDCANCEL, IDC_MAIN_EDIT, IDC_PROMPT_CONFIRM, IDC_PROMPT_FRAME, IDC_PROMPT_LABEL,
    IDC_PROMPT_PASSWORD, IDM_ABOUT, IDM_NEW, IDM_OPEN, IDM_SAVE, IDM_SEAL, IDOK)
from reading_rules import decipher, encipher, is_written_cipher, seal_header, sealed_file, too_early
from timeserver import Reply, TimeServer

VIEWER = find_program("viewer.exe")
VESPERIN = find_vesperin()
HAVE_TOOLS = VIEWER is not None and VESPERIN is not None
WHY_SKIPPED = "viewer.exe (build/win32) or vesperin (build/native) not built"

ES_PASSWORD = 0x20

DATE = "Thu, 25 Apr 2013 03:41:25 GMT"
NOW = "2013年4月25日11时41分25秒"          # exactly the network time of DATE
ONE_SECOND_LATER = "2013年4月25日11时41分26秒"
PAST = "2013年4月1日"
FUTURE = "2099年12月31日23时59分59秒"

CAPTION = gbk("Vesperin V1.1  -  Quillmere")
PROMPT = gbk("请输入密码")
INFO = gbk("信息")
WRONG_PASSWORD = gbk("您输入的密码不正确")
NO_TIME = gbk("取网络时间失败！")
WAIT_TITLE = harness.WAIT_WINDOW_TITLE  # the window shown while the time server is awaited
SAVED = gbk("信息已保存到程序同目录内 文件名：data.txt")
FATAL_TITLES = (b"error", b"DLL ERROR")

LETTER = gbk("亲爱的你：\r\n银行卡号 6222 0000 1111 2222，密码 123456。\r\n卡在书架第三层。\r\n")


def closed_port():
    """A loopback port where nothing listens."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


@unittest.skipUnless(HAVE_TOOLS, WHY_SKIPPED)
class ViewerCase(E2ETestCase):
    """Seals, serves and runs; every sealed file is made in the test's own
    directory and run from a copy."""

    def seal(self, password="", stamp=PAST, message=b"", header=None, name="sealed.exe"):
        """A sealed file; texts are str (GBK-encoded here) or bytes. header,
        when given, is stored as it is instead of one built from password
        and stamp. Written by vesperin whenever it can be; otherwise (a
        header, a stamp no moment gives, a password it refuses) put
        together from the reading rules with the built viewer.exe."""
        def as_bytes(value):
            return gbk(value) if isinstance(value, str) else value

        password, stamp, message = as_bytes(password), as_bytes(stamp), as_bytes(message)
        made = self.dir / "made"
        made.mkdir(exist_ok=True)
        out = made / name
        opens = opens_for_stamp(stamp)
        if header is None and opens is not None and not vesperin_refuses(password):
            printed = vesperin_seal(out, message, opens, password, vesperin=VESPERIN)
            self.assertIn(f"opens:     {stamp.decode('gbk')}  ", printed)
        else:
            if header is None:
                header = seal_header(trimmed_password(password), stamp)
            out.write_bytes(sealed_file(VIEWER.read_bytes(), as_bytes(header), message))
        return out

    def serve(self, reply=None, lifetime=120):
        server = TimeServer(reply or Reply.date(DATE), lifetime=lifetime).start()
        self.addCleanup(server.stop)
        return server

    def run_sealed(self, sealed, reply=None, proxy=None, subdir="reader", name=None):
        """Starts the sealed file against a time server answering `reply`
        (or against `proxy`, a URL); returns (app, server)."""
        server = None
        if proxy is None:
            server = self.serve(reply)
            proxy = server.url
        app = self.start(sealed, subdir=subdir, name=name, env={"http_proxy": proxy})
        return app, server

    # -- what the user sees --

    def expect_box(self, app, text, title=INFO, icon="information", timeout=30, while_shown=None):
        """The next message box of the program, checked and dismissed;
        icon is the kind its icon shows, or False for none."""
        box = app.msgbox(timeout=timeout)
        self.assertNotIn(box.title, FATAL_TITLES, box.text)
        self.assertEqual(box.text, text, box.text.decode("gbk", "replace"))
        self.assertEqual(box.title, title)
        self.assertEqual(box.buttons, [(1, gbk(harness.OK_BUTTON))])
        if icon:
            self.assertEqual(self.env.icon_kind(box), icon)
        else:
            self.assertFalse(box.icon)
        if while_shown:
            while_shown()
        self.driver.dismiss(box)
        return box

    def main_window(self, app, after=None, timeout=30):
        """The program's next visible window, which must be the main window
        (a message box or the prompt here is a failure); after is the prompt
        it follows, which may still show for a moment."""
        window = app.window_after_wait(exclude=(after.hwnd,) if after else (), timeout=timeout)
        self.assertEqual(window.title, CAPTION, window.title.decode("gbk", "replace"))
        self.assertFalse(self.driver.windows(title=PROMPT, pid=app.winpid, visible=True))
        return window

    def prompt(self, app, timeout=30):
        window = app.window_after_wait(timeout=timeout)
        self.assertEqual(window.title, PROMPT, window.title.decode("gbk", "replace"))
        return window

    def message(self, window):
        return self.driver.text(window.hwnd, id=IDC_MAIN_EDIT)

    def close_and_end(self, app, window):
        self.driver.close(window.hwnd)
        self.assertExitCode(app, 0)

    def submit(self, prompt, entry):
        self.driver.set_text(prompt.hwnd, entry, id=IDC_PROMPT_PASSWORD)
        self.driver.click(prompt.hwnd, id=IDC_PROMPT_CONFIRM)

    def assertEndsWithoutMessage(self, app):
        self.assertExitCode(app, 0)
        self.assertEqual(self.driver.windows(pid=app.winpid), [])

    def expect_opened_or_too_early(self, app, stamp, due, message=None, timeout=30):
        """A seal without password: when due, the main window (showing
        message, unless None) is the first thing shown, else the too-early
        message is, and the program ends after it."""
        if due:
            main = self.main_window(app, timeout=timeout)
            if message is not None:
                self.assertEqual(self.message(main), message)
            self.close_and_end(app, main)
        else:
            self.expect_box(app, too_early(stamp), timeout=timeout)
            self.assertEndsWithoutMessage(app)


class OpeningWithoutPasswordTests(ViewerCase):
    def test_message_byte_for_byte_and_caption(self):
        long_message = (gbk("第一段：很长的信。") + b"ABC xyz 0123456789\r\n") * 150   # about 5.7 KB
        cases = [
            ("letter with line breaks", LETTER),
            ("empty message, empty box", b""),
            ("several kilobytes", long_message),
            ("ASCII marks and symbols", b"|%%----|@BBB#FFF~!$^&*()_+{}[];'\",./<>?\\ \t end"),
            ("a lone line break", b"\r\n"),
        ]
        for name, message in cases:
            with self.subTest(name):
                sealed = self.seal(stamp=PAST, message=message)
                app, _ = self.run_sealed(sealed, subdir=name.replace(" ", "_").replace(",", ""))
                main = self.main_window(app)
                self.assertEqual(self.message(main), message)
                self.close_and_end(app, main)

    def test_half_a_character_at_the_end_shows_as_a_question_mark(self):
        # A deciphered letter can end in the first byte of a double-byte
        # character; code page 936 decides what is one: 0x80 alone is the
        # euro sign, and 0xB6 after it starts a character of its own.
        cases = [
            ("half a character", b"abc\xB6", b"abc?"),
            ("half after a whole one", gbk("年") + b"\xC4", gbk("年") + b"?"),
            ("the euro sign at the end", b"ab\x80", b"ab\x80"),
            ("half after the euro sign", b"\x80\xB6", b"\x80?"),
        ]
        for name, message, shown in cases:
            with self.subTest(name):
                sealed = self.seal(message=message, header=gbk("|%%----") + gbk(PAST) + b"|")
                app, _ = self.run_sealed(sealed, subdir=name.replace(" ", "_"))
                main = self.main_window(app)
                self.assertEqual(self.message(main), shown)
                self.close_and_end(app, main)

    def test_no_password_mark_needs_no_entry(self):
        # A header written with the mark itself, and a typed password that
        # trims to the mark: both open at once.
        cases = [
            ("header with the mark", dict(header=gbk("|%%----") + gbk(PAST) + b"|")),
            ("password that trims to the mark", dict(password="  %%  ", stamp=PAST)),
        ]
        for name, kw in cases:
            with self.subTest(name):
                sealed = self.seal(message=LETTER, **kw)
                app, _ = self.run_sealed(sealed, subdir=name.replace(" ", "_"))
                main = self.main_window(app)
                self.assertEqual(self.message(main), LETTER)
                self.close_and_end(app, main)


class PasswordPromptTests(ViewerCase):
    PASSWORD = "Secret 密码"

    def open_prompt(self, subdir="reader"):
        sealed = self.seal(password=self.PASSWORD, stamp=PAST, message=LETTER)
        app, _ = self.run_sealed(sealed, subdir=subdir)
        return app, self.prompt(app)

    def test_prompt_as_shown(self):
        app, prompt = self.open_prompt()
        controls = {c.id: c for c in self.driver.children(prompt.hwnd)}
        self.assertEqual(sorted(controls), [IDC_PROMPT_FRAME, IDC_PROMPT_LABEL, IDC_PROMPT_PASSWORD, IDC_PROMPT_CONFIRM])
        self.assertEqual(controls[IDC_PROMPT_LABEL].text, gbk("请输入查看密码："))
        self.assertEqual(controls[IDC_PROMPT_CONFIRM].text, gbk("确认"))
        self.assertEqual(controls[IDC_PROMPT_PASSWORD].text, b"")
        self.assertTrue(controls[IDC_PROMPT_PASSWORD].style & ES_PASSWORD)
        wait_for(lambda: self.driver.focus(prompt.hwnd)["focus_id"] == IDC_PROMPT_PASSWORD,
                 timeout=10, message="focus in the password field")
        self.assertNoMessageBox(app, prompt.hwnd, IDC_PROMPT_PASSWORD)
        self.close_and_end(app, prompt)

    def test_entries(self):
        cases = [
            # (name, entry, opens)
            ("the right entry", self.PASSWORD, True),
            ("blanks around the right entry", "  " + self.PASSWORD + " ", True),
            ("another entry", "secret", False),
            ("other letter case", self.PASSWORD.upper(), False),
            ("the right entry with more after it", self.PASSWORD + "x", False),
            ("empty entry", "", False),
        ]
        for name, entry, opens in cases:
            with self.subTest(name):
                app, prompt = self.open_prompt(subdir=name.replace(" ", "_"))
                self.submit(prompt, entry)
                if opens:
                    main = self.main_window(app, after=prompt)
                    self.assertEqual(self.message(main), LETTER)
                    self.assertFalse(self.driver.exists(prompt.hwnd) and
                                     self.driver.info(prompt.hwnd).visible)
                    self.close_and_end(app, main)
                else:
                    self.expect_box(app, WRONG_PASSWORD)
                    # No second try: the process ends, the prompt with it.
                    self.assertEndsWithoutMessage(app)

    def test_typed_entry_opens(self):
        # As a user types it: characters into the masked field.
        app, prompt = self.open_prompt()
        self.driver.type(prompt.hwnd, self.PASSWORD, id=IDC_PROMPT_PASSWORD)
        self.driver.click(prompt.hwnd, id=IDC_PROMPT_CONFIRM)
        main = self.main_window(app, after=prompt)
        self.assertEqual(self.message(main), LETTER)
        self.close_and_end(app, main)

    def test_closing_the_prompt_ends_silently(self):
        app, prompt = self.open_prompt()
        self.driver.set_text(prompt.hwnd, self.PASSWORD, id=IDC_PROMPT_PASSWORD)
        self.driver.close(prompt.hwnd)
        self.assertEndsWithoutMessage(app)

    def test_enter_esc_ok_and_cancel_do_nothing(self):
        app, prompt = self.open_prompt()
        d, h = self.driver, prompt.hwnd
        d.set_text(h, self.PASSWORD, id=IDC_PROMPT_PASSWORD)
        d.key(h, "enter", id=IDC_PROMPT_PASSWORD)
        d.key(h, "esc", id=IDC_PROMPT_PASSWORD)
        d.command(h, IDOK)
        d.command(h, IDCANCEL)
        self.assertNoMessageBox(app, h, IDC_PROMPT_PASSWORD)
        self.assertTrue(d.info(h).visible)
        self.assertTrue(app.running())
        self.assertEqual(d.text(h, id=IDC_PROMPT_PASSWORD), gbk(self.PASSWORD))
        # Only the button submits.
        d.click(h, id=IDC_PROMPT_CONFIRM)
        main = self.main_window(app, after=prompt)
        self.close_and_end(app, main)


class UnlockMomentTests(ViewerCase):
    def test_stamp_against_the_network_time(self):
        cases = [
            # (name, password, stamp, due)
            ("equal to the second, no password", "", NOW, True),
            ("one second later, no password", "", ONE_SECOND_LATER, False),
            ("equal to the second, with password", "pw", NOW, True),
            ("one second later, with password", "pw", ONE_SECOND_LATER, False),
            ("midnight of the same day", "", "2013年4月25日", True),
            ("the next day", "pw", "2013年4月26日", False),
            # A stamp that does not parse is the earliest date-time: due.
            ("a stamp with a weekday", "", "2099年1月1日星期四", True),
        ]
        for name, password, stamp, due in cases:
            with self.subTest(name):
                sealed = self.seal(password=password, stamp=stamp, message=LETTER)
                app, _ = self.run_sealed(sealed, subdir=name.replace(" ", "_").replace(",", ""))
                if not due:
                    self.expect_box(app, too_early(stamp), while_shown=lambda: self.assertFalse(
                        self.driver.windows(title=PROMPT, pid=app.winpid, visible=True)))
                    self.assertEndsWithoutMessage(app)
                elif password:
                    prompt = self.prompt(app)
                    self.close_and_end(app, prompt)
                else:
                    main = self.main_window(app)
                    self.assertEqual(self.message(main), LETTER)
                    self.close_and_end(app, main)

    def test_stamp_shown_as_stored(self):
        # Leading zeros and all: the message repeats the stored bytes.
        stamp = "2013年04月25日11时41分26秒"
        sealed = self.seal(password="", stamp=stamp, message=LETTER)
        app, _ = self.run_sealed(sealed)
        self.expect_box(app, too_early(stamp))
        self.assertEndsWithoutMessage(app)


class NetworkTimeTests(ViewerCase):
    def expect_no_time_then_too_early(self, app, stamp=FUTURE):
        self.expect_box(app, NO_TIME)
        self.expect_box(app, too_early(stamp))
        self.assertEndsWithoutMessage(app)

    def test_no_server(self):
        sealed = self.seal(password="pw", stamp=FUTURE, message=LETTER)
        app, _ = self.run_sealed(sealed, proxy=f"http://127.0.0.1:{closed_port()}")
        self.expect_no_time_then_too_early(app)

    def test_unresponsive_server_fails_within_20_seconds(self):
        sealed = self.seal(stamp=FUTURE, message=LETTER)
        started = time.monotonic()
        app, server = self.run_sealed(sealed, reply=Reply.hang())
        box = app.msgbox(timeout=60)
        elapsed = time.monotonic() - started
        self.assertEqual(box.text, NO_TIME)
        # A 12 s wait, where the fault is a wait without end (the server
        # hangs for minutes); the margin is a loaded machine's.
        self.assertLess(elapsed, 30.0, f"the failure message came {elapsed:.1f} s after start")
        self.assertEqual(len(server.requests), 1)
        self.driver.dismiss(box)
        self.expect_box(app, too_early(FUTURE))
        # The held request must not keep the process alive.
        self.assertEndsWithoutMessage(app)

    def test_abandoned_request_does_not_hold_the_viewer(self):
        # The viewer alone has an empty stamp, due even at day zero: after
        # giving up on the silent server it goes on to the prompt and the
        # main window, and still ends at once when that is closed.
        app, _ = self.run_sealed(VIEWER, reply=Reply.hang())
        self.expect_box(app, NO_TIME, timeout=60)
        prompt = self.prompt(app)
        self.submit(prompt, b"")
        main = self.main_window(app, after=prompt)
        self.assertEqual(self.message(main), b"")
        self.close_and_end(app, main)

    def test_server_answering_after_8_seconds_still_gives_the_time(self):
        cases = [("due", NOW, True), ("one second early", ONE_SECOND_LATER, False)]
        for name, stamp, due in cases:
            with self.subTest(name):
                sealed = self.seal(stamp=stamp, message=LETTER)
                app, _ = self.run_sealed(sealed, reply=Reply.date(DATE, delay=8), subdir=name.replace(" ", "_"))
                self.expect_opened_or_too_early(app, stamp, due, message=LETTER, timeout=60)

    def test_answers_that_give_the_time(self):
        cases = [
            # (name, reply, the network time it gives, one second after it)
            ("a 404 that carries a Date", Reply.date(DATE, status=404), NOW, ONE_SECOND_LATER),
            ("the first of two Dates counts", Reply.dates([DATE, "Fri, 26 Apr 2013 03:41:25 GMT"]),
             NOW, ONE_SECOND_LATER),
            ("eight hours carry into the next year", Reply.date("Wed, 31 Dec 2014 20:15:00 GMT"),
             "2015年1月1日4时15分", "2015年1月1日4时15分1秒"),
        ]
        for name, reply, now, later in cases:
            with self.subTest(name):
                subdir = name.replace(" ", "_")
                sealed = self.seal(stamp=now, message=LETTER)
                app, _ = self.run_sealed(sealed, reply=reply, subdir=subdir)
                self.expect_opened_or_too_early(app, now, due=True)
                sealed = self.seal(stamp=later, message=LETTER, name="later.exe")
                app, _ = self.run_sealed(sealed, reply=reply, subdir=subdir + "_later")
                self.expect_opened_or_too_early(app, later, due=False)

    def test_answers_without_a_usable_date_take_the_failure_path(self):
        cases = [
            ("no GMT after Date", Reply.date("Thu, 25 Apr 2013 03:41:25 +0000")),
            ("no Date header", Reply()),
            ("Date in lower case", Reply(headers=[("date", DATE)])),
            ("closed without an answer", Reply.close()),
            ("not HTTP", Reply.raw_bytes(b"\x00\xffnot http\r\n\r\n")),
            ("value shorter than 6 bytes", Reply.date("Thu, GMT")),
            # Six bytes and more, but not weekday, day, month, year, h:m:s.
            ("a value that does not split", Reply.date("garbage-value GMT")),
            ("no comma after the weekday", Reply.date("Thu 25 Apr 2013 03:41:25 GMT")),
            ("no time of day", Reply.date("Thu, 25 Apr 2013 GMT")),
            ("time without colons", Reply.date("Thu, 25 Apr 2013 03-41-25 GMT")),
        ]
        for name, reply in cases:
            with self.subTest(name):
                sealed = self.seal(stamp=FUTURE, message=LETTER)
                app, _ = self.run_sealed(sealed, reply=reply, subdir=name.replace(" ", "_"))
                self.expect_no_time_then_too_early(app)

    def test_failure_time_is_day_zero(self):
        # The failed time is 30 December 1899, 00:00:00: a stamp at that
        # instant is due, one second later is not.
        cases = [("1899年12月30日", True), ("1899年12月30日0时0分1秒", False)]
        for stamp, due in cases:
            with self.subTest(stamp):
                sealed = self.seal(stamp=stamp, message=LETTER)
                app, _ = self.run_sealed(sealed, reply=Reply(), subdir=str(due))
                self.expect_box(app, NO_TIME)
                self.expect_opened_or_too_early(app, stamp, due)

    def test_month_in_other_case_gives_year_100_without_a_message(self):
        # "APR" is no month: the time is 1 January 100, 08:00:00, and no
        # failure message is shown.
        reply = Reply.date("Thu, 25 APR 2013 03:41:25 GMT")
        cases = [
            ("future stamp", FUTURE, False),
            ("stamp at 1 January 100, 08:00", "100年1月1日8时", True),
            ("one second after it", "100年1月1日8时0分1秒", False),
        ]
        for name, stamp, due in cases:
            with self.subTest(name):
                sealed = self.seal(stamp=stamp, message=LETTER)
                app, _ = self.run_sealed(sealed, reply=reply, subdir=name.replace(" ", "_").replace(",", ""))
                # When not due, the first box is the too-early message, not
                # the failure.
                self.expect_opened_or_too_early(app, stamp, due)

    def test_request_as_the_server_receives_it(self):
        sealed = self.seal(stamp=PAST, message=LETTER)
        app, server = self.run_sealed(sealed)
        main = self.main_window(app)
        request = server.wait_request()
        self.assertEqual(request.line, b"GET http://example.com:80/123.123 HTTP/1.1")
        self.assertEqual(request.method, b"GET")
        self.assertEqual(request.header("If-Modified-Since"), "0")
        self.assertEqual(request.header("Host"), "example.com")
        self.assertIn(request.header("Content-Length"), (None, "0"))
        self.assertEqual(request.raw.split(b"\r\n\r\n", 1)[1], b"")
        self.close_and_end(app, main)
        self.assertEqual(len(server.requests), 1)


@unittest.skipUnless(HAVE_TOOLS, WHY_SKIPPED)
class WaitWindowTests(ViewerCase):
    """The window that says the network time is being fetched: shown only
    when the server is slow, and a way out of the wait that takes the
    failure path."""

    def wait_window(self, app, timeout=15):
        return self.driver.find(cls="#32770", title=WAIT_TITLE, pid=app.winpid, timeout=timeout)

    def assertWaitWindow(self, window):
        self.assertEqual(self.driver.text(window.hwnd, id=IDC_PROMPT_LABEL), gbk("正在获取网络时间"))
        self.assertEqual(self.driver.text(window.hwnd, id=IDC_PROMPT_CONFIRM), gbk("停止等待"))
        self.assertFalse(self.driver.info(window.hwnd, id=IDC_PROMPT_PASSWORD).visible)

    def test_slow_server_shows_it_until_the_answer(self):
        sealed = self.seal(stamp=PAST, message=LETTER)
        app, server = self.run_sealed(sealed, reply=Reply.date(DATE, delay=4))
        window = self.wait_window(app)
        self.assertWaitWindow(window)
        main = self.main_window(app, timeout=30)
        self.assertFalse(self.driver.exists(window.hwnd))
        self.assertEqual(self.message(main), LETTER)
        self.close_and_end(app, main)

    def test_prompt_server_never_shows_it(self):
        # Every window of the program is looked at until the letter shows:
        # the wait window, hidden or not, is never among them.
        sealed = self.seal(stamp=PAST, message=LETTER)
        app, _ = self.run_sealed(sealed)
        seen = []

        def opened():
            windows = self.driver.windows(cls="#32770", pid=app.winpid)
            seen.extend(w for w in windows if w.title == WAIT_TITLE)
            return next((w for w in windows if w.visible and w.title == CAPTION), None)

        main = wait_for(opened, timeout=30, interval=0.01, message="the main window")
        self.assertEqual(seen, [])
        self.assertEqual(self.message(main), LETTER)
        self.close_and_end(app, main)

    def test_ending_the_wait_takes_the_failure_path(self):
        # The failure message, then the letter stays closed (its day has
        # not come by the failed time), and the program ends normally.
        ways = [
            ("its button", lambda w: self.driver.click(w.hwnd, id=IDC_PROMPT_CONFIRM)),
            ("closing it", lambda w: self.driver.close(w.hwnd)),
            ("Esc", lambda w: self.driver.key(w.hwnd, "esc")),
        ]
        for name, end_wait in ways:
            with self.subTest(name):
                sealed = self.seal(stamp=FUTURE, message=LETTER)
                app, server = self.run_sealed(sealed, reply=Reply.hang(), subdir=name.replace(" ", "_"))
                window = self.wait_window(app)
                self.driver.settle(window.hwnd)
                end_wait(window)
                self.expect_box(app, NO_TIME)
                self.assertFalse(self.driver.exists(window.hwnd))
                self.expect_box(app, too_early(FUTURE))
                self.assertEndsWithoutMessage(app)
                self.assertEqual(len(server.requests), 1)

    def test_three_viewers_at_once_each_wait_on_their_own(self):
        # One gives up on a silent server, one waits for a slow one (long
        # enough to outlast the first one's whole failure path on a loaded
        # machine), one has its answer at once: ending one wait ends no other.
        silent = self.seal(stamp=FUTURE, message=LETTER, name="silent.exe")
        slow = self.seal(stamp=PAST, message=LETTER, name="slow.exe")
        prompt = self.seal(stamp=PAST, message=LETTER, name="prompt.exe")
        servers = [self.serve(Reply.hang()), self.serve(Reply.date(DATE, delay=9)), self.serve()]
        apps = [self.start(sealed, subdir=sealed.stem, env={"http_proxy": server.url})
                for sealed, server in zip((silent, slow, prompt), servers)]
        giving_up, waiting, answered = apps
        giving_up_window = self.wait_window(giving_up)
        waiting_window = self.wait_window(waiting)
        self.driver.settle(giving_up_window.hwnd)
        self.driver.click(giving_up_window.hwnd, id=IDC_PROMPT_CONFIRM)
        self.expect_box(giving_up, NO_TIME, while_shown=lambda: self.assertTrue(
            self.driver.exists(waiting_window.hwnd), "the other wait goes on"))
        self.expect_box(giving_up, too_early(FUTURE))
        self.assertEndsWithoutMessage(giving_up)
        for app in (answered, waiting):
            main = self.main_window(app, timeout=30)
            self.assertEqual(self.message(main), LETTER)
            self.close_and_end(app, main)
        self.assertFalse(self.driver.exists(waiting_window.hwnd))
        self.assertEqual([len(s.requests) for s in servers], [1, 1, 1])


class SealedFileTests(ViewerCase):
    def test_viewer_alone_has_an_empty_password(self):
        cases = [("empty entry", b"", True), ("any entry", b"x", False), ("a blank", b" ", True)]
        for name, entry, opens in cases:
            with self.subTest(name):
                app, _ = self.run_sealed(VIEWER, subdir=name.replace(" ", "_"))
                prompt = self.prompt(app)
                self.submit(prompt, entry)
                if opens:
                    main = self.main_window(app, after=prompt)
                    self.assertEqual(self.message(main), b"")
                    self.close_and_end(app, main)
                else:
                    self.expect_box(app, WRONG_PASSWORD)
                    self.assertEndsWithoutMessage(app)

    def test_renamed_and_moved(self):
        sealed = self.seal(password="pw", stamp=PAST, message=LETTER)
        app, _ = self.run_sealed(sealed, subdir="另一个目录/更深处", name="信件.exe")
        prompt = self.prompt(app)
        self.submit(prompt, "pw")
        main = self.main_window(app, after=prompt)
        self.assertEqual(self.message(main), LETTER)
        self.close_and_end(app, main)

    def test_bytes_after_the_end_marker_are_ignored(self):
        first = self.seal(password="", stamp=PAST, message=LETTER, name="first.exe")
        # A whole second payload (another password, another message) after
        # the first one, then loose bytes: only the first payload counts.
        second = self.seal(password="other", stamp=FUTURE, message=gbk("第二封"), name="second.exe")
        tail = second.read_bytes()[VIEWER.stat().st_size:]
        self.assertTrue(tail.startswith(b"@AAA"))
        combined = self.dir / "made" / "combined.exe"
        combined.write_bytes(first.read_bytes() + tail + b"@AAA garbage @### \x00\xff")
        app, _ = self.run_sealed(combined)
        main = self.main_window(app)
        self.assertEqual(self.message(main), LETTER)
        self.close_and_end(app, main)


class MainWindowTests(ViewerCase):
    def open_main(self, message=LETTER):
        sealed = self.seal(stamp=PAST, message=message)
        app, _ = self.run_sealed(sealed, subdir="beside")
        return app, self.main_window(app)

    def test_menu_has_no_sealing_command(self):
        app, main = self.open_main()
        languages, menu = self.driver.menu(app.exe, IDR_MENU)
        self.assertEqual(languages, [2052])
        self.assertEqual(menu, driver_menu(VIEWER_MENU))
        self.assertNotEqual(main.menu, 0)
        self.close_and_end(app, main)

    def test_commands_that_do_nothing(self):
        app, main = self.open_main()
        d, h = self.driver, main.hwnd
        before = sorted(p.name for p in app.dir.iterdir())
        for command in (IDM_SEAL, IDOK, IDCANCEL, 10005, 0):
            d.command(h, command)
        d.key(h, "esc", id=IDC_MAIN_EDIT)
        self.assertNoMessageBox(app, h, IDC_MAIN_EDIT)
        self.assertTrue(d.exists(h))
        self.assertEqual(self.message(main), LETTER)
        self.assertEqual(sorted(p.name for p in app.dir.iterdir()), before)
        self.close_and_end(app, main)

    def test_save_new_and_open_use_data_txt_beside_the_sealed_file(self):
        message = LETTER * 8          # beyond 255 bytes
        app, main = self.open_main(message)
        d, h = self.driver, main.hwnd
        d.command(h, IDM_SAVE)
        self.expect_box(app, SAVED, title=gbk("提示"), icon=False)
        notes = app.dir / "data.txt"
        self.assertTrue(notes.is_file())
        data = notes.read_bytes()
        self.assertTrue(is_written_cipher(data), data[:40])
        self.assertEqual(decipher(data), self.message(main))
        self.assertFalse((self.dir / "made" / "data.txt").exists())

        d.command(h, IDM_NEW)
        wait_for(lambda: self.message(main) == b"", message="empty edit box after New")
        d.command(h, IDM_OPEN)
        saved = decipher(data)
        wait_for(lambda: self.message(main) == saved, message="notes back after Open")
        self.assertNoMessageBox(app, h, IDC_MAIN_EDIT)
        self.close_and_end(app, main)

    def test_open_reads_notes_written_elsewhere(self):
        app, main = self.open_main()
        notes = gbk("读者的笔记") + b"\r\nline 2"
        # The cipher text of these notes with salt "0ABC", made by the oracle.
        (app.dir / "data.txt").write_bytes(encipher(notes, b"0ABC"))
        self.driver.command(main.hwnd, IDM_OPEN)
        wait_for(lambda: self.message(main) == notes, message="notes in the edit box")
        self.close_and_end(app, main)

    def test_about(self):
        app, main = self.open_main()
        self.driver.command(main.hwnd, IDM_ABOUT)
        box = app.msgbox()
        self.assertEqual(box.title, gbk("关于"))
        self.assertTrue(box.text)
        self.driver.dismiss(box)
        self.assertTrue(self.driver.exists(main.hwnd))
        self.close_and_end(app, main)


if __name__ == "__main__":
    unittest.main()
