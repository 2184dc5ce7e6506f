"""The harness proves itself: the sample program driven under Wine, and the
time server answered through Python's own HTTP client on loopback. Run it
under both locales (E2E_LOCALE=en_US.UTF-8 too): the same bytes must come
back whatever Wine's ANSI code page."""

import socket
import struct
import time
import unittest
import urllib.error
import urllib.request

import harness
from harness import DriverError, E2ETestCase, LossyText, find_program, gbk
from timeserver import Reply, TimeServer

SAMPLE = find_program("sample.exe")

# Ids of tests/e2e/sample/sample.h.
IDC_EDIT, IDC_SHOW, IDC_LABEL, IDC_CLEAR = 1004, 1005, 1006, 1007
(IDM_CLEAR, IDM_GREET, IDM_EXIT3, IDM_CRASH, IDM_ABOUT, IDM_ERROR, IDM_FETCH, IDM_BUSY,
 IDM_ZONE) = range(10002, 10011)
BUSY_SECONDS = 2.0    # how long IDM_BUSY keeps posted messages waiting

INTRO = gbk("第一行\r\n第二行 ABC")
WS_CHILD, ES_MULTILINE, WS_EX_CLIENTEDGE = 0x40000000, 0x0004, 0x200
# Wine labels the OK button in the language of its locale.
OK = gbk(harness.OK_BUTTON)

# Texts GBK cannot spell, for the UTF-16 channel.
KOREAN, EMOJI = "편지", "🎁"


@unittest.skipUnless(SAMPLE, "sample.exe not built (scripts/e2e.sh builds it)")
class SampleWindowTests(E2ETestCase):
    def open(self, **kwargs):
        app = self.start(SAMPLE, **kwargs)
        return app, app.window()

    def test_caption_and_control_texts_are_gbk_bytes(self):
        app, main = self.open()
        self.assertEqual(main.title, gbk("样例 - 测试"))
        self.assertEqual(main.wtitle, "样例 - 测试")
        self.assertTrue(main.visible)
        self.assertNotEqual(main.menu, 0)
        children = {c.id: c for c in self.driver.children(main.hwnd)}
        self.assertEqual(sorted(children), [IDC_EDIT, IDC_SHOW, IDC_LABEL, IDC_CLEAR])
        cases = [
            (IDC_EDIT, "Edit", INTRO),
            (IDC_LABEL, "Static", gbk("标签：中文")),
            (IDC_SHOW, "Button", gbk("显示")),
            (IDC_CLEAR, "Button", gbk("清空")),
        ]
        for id, cls, text in cases:
            with self.subTest(id=id):
                self.assertEqual(children[id].cls, cls)
                self.assertEqual(children[id].text, text)
                self.assertEqual(children[id].wtext, text.decode("gbk"))
                self.assertEqual(self.driver.text(main.hwnd, id=id), text)
        edit = children[IDC_EDIT]
        self.assertTrue(edit.style & WS_CHILD and edit.style & ES_MULTILINE)
        self.assertEqual(edit.exstyle & WS_EX_CLIENTEDGE, WS_EX_CLIENTEDGE)
        self.driver.close(main.hwnd, wait=True)
        self.assertExitCode(app, 0)

    def test_set_text_round_trips_exact_bytes(self):
        app, main = self.open()
        d, h = self.driver, main.hwnd
        cases = [
            ("chinese", gbk("你好，世界！\r\n第二行")),
            ("empty", b""),
            ("long", (gbk("长文本") + b"0123456789") * 400),
            ("ascii", b"plain ASCII ~!@#$%^&*()"),
            # Trail bytes that read as ASCII \ | @ [ on their own.
            ("ascii-like trail bytes", gbk("乗亅丂乕")),
            # Letters Latin-1 has too, with one byte there and two in GBK.
            ("pinyin letters", gbk("lǜ ü é à")),
            ("a real question mark", gbk("问?号")),
        ]
        for name, text in cases:
            with self.subTest(name):
                d.set_text(h, text, id=IDC_EDIT)
                self.assertEqual(d.text(h, id=IDC_EDIT), text)
                self.assertEqual(d.wtext(h, id=IDC_EDIT), text.decode("gbk"))
        # Sent, not posted: handled before the read below, however loaded
        # the machine (a posted clear once lost this race).
        d.command(h, IDM_CLEAR, wait=True)
        self.assertEqual(d.text(h, id=IDC_EDIT), b"")

    def test_wide_texts_round_trip_and_gbk_never_hides_a_loss(self):
        app, main = self.open()
        d, h = self.driver, main.hwnd
        cases = [
            # (text sent as UTF-16, its GBK form or None when GBK lacks a character)
            ("中文 ASCII", gbk("中文 ASCII")),
            (KOREAN, None),
            (EMOJI, None),
            (f"信 {KOREAN} {EMOJI} end", None),
            ("?", b"?"),
            (f"{KOREAN}?", None),
            ("", b""),
        ]
        for text, as_gbk in cases:
            with self.subTest(text):
                d.set_text(h, text, id=IDC_EDIT)
                self.assertEqual(d.wtext(h, id=IDC_EDIT), text)
                if as_gbk is None:
                    with self.assertRaises(LossyText):
                        d.text(h, id=IDC_EDIT)
                else:
                    self.assertEqual(d.text(h, id=IDC_EDIT), as_gbk)

    def test_typed_text_arrives_whole(self):
        app, main = self.open()
        d, h = self.driver, main.hwnd
        cases = [
            # A GBK pair is one character, not a lead and a trail byte.
            (gbk("甲A"), "甲A"),
            (gbk("乗亅"), "乗亅"),
            (b"line 1", "line 1"),
            # A str goes as UTF-16: the emoji as its two surrogates.
            (f"{KOREAN}{EMOJI}!", f"{KOREAN}{EMOJI}!"),
        ]
        for data, expected in cases:
            with self.subTest(expected):
                d.set_text(h, b"", id=IDC_EDIT)
                d.type(h, data, id=IDC_EDIT)
                self.assertEqual(d.wtext(h, id=IDC_EDIT), expected)

    def test_menu_tree_from_the_executable(self):
        app, main = self.open()
        expected = [
            {"text": "F.菜单", "popup": [
                {"text": "E.清空", "id": IDM_CLEAR},
                {"text": "B.问候", "id": IDM_GREET},
                {"text": "N.联网", "id": IDM_FETCH},
                {"text": "U.忙一会儿", "id": IDM_BUSY},
                {"text": "Z.时区", "id": IDM_ZONE},
                {"text": "", "separator": True},
                {"text": "S.子菜单", "popup": [
                    {"text": "X.退出码3", "id": IDM_EXIT3},
                    {"text": "C.崩溃", "id": IDM_CRASH},
                ]},
            ]},
            {"text": "H.关于", "popup": [
                {"text": "A.关于作者", "id": IDM_ABOUT},
                {"text": "R.错误", "id": IDM_ERROR},
            ]},
        ]

        def as_gbk(items):
            return [{**item, "text": gbk(item["text"]), **({"popup": as_gbk(item["popup"])} if "popup" in item else {})}
                    for item in items]

        for wide, tree in ((False, as_gbk(expected)), (True, expected)):
            with self.subTest(wide=wide):
                languages, menu = self.driver.menu(app.exe, 10000, wide=wide)
                self.assertEqual(languages, [2052])
                self.assertEqual(menu, tree)

    def test_message_boxes_read_and_dismissed(self):
        app, main = self.open()
        self.driver.set_text(main.hwnd, gbk("框里的字"), id=IDC_EDIT)
        cases = [
            # (how, title, text, icon kind)
            (lambda: self.driver.command(main.hwnd, IDM_GREET), "提示", gbk("你好，世界！"), None),
            (lambda: self.driver.click(main.hwnd, id=IDC_SHOW), "显示", gbk("框里的字"), "information"),
            (lambda: self.driver.command(main.hwnd, IDM_ERROR), "错误", gbk("出错了"), "error"),
        ]
        for action, title, text, kind in cases:
            with self.subTest(title):
                action()
                box = app.msgbox()
                self.assertEqual(box.title, gbk(title))
                self.assertEqual(box.text, text)
                self.assertEqual(box.icon, kind is not None)
                self.assertEqual(self.env.icon_kind(box), kind)
                self.assertEqual(box.buttons, [(1, OK)])
                self.driver.dismiss(box)
                self.assertFalse(self.driver.exists(box.hwnd))
                self.assertTrue(self.driver.exists(main.hwnd))
        self.assertNoMessageBox(app, main.hwnd, IDC_EDIT)
        self.driver.close(main.hwnd, wait=True)
        self.assertExitCode(app, 0)

    def test_titles_and_boxes_carry_characters_gbk_lacks(self):
        app, main = self.open()
        d, h = self.driver, main.hwnd
        caption = f"{KOREAN} {EMOJI} 样例"
        d.set_text(h, caption)
        found = d.find(title=caption, pid=app.winpid)
        self.assertEqual(found.hwnd, h)
        self.assertEqual(found.wtitle, caption)
        with self.assertRaises(LossyText):
            found.title
        self.assertEqual(d.windows(title=gbk("样例 - 测试"), pid=app.winpid), [])

        d.set_text(h, f"{KOREAN} {EMOJI}", id=IDC_EDIT)
        d.click(h, id=IDC_SHOW)
        box = app.msgbox()
        self.assertEqual((box.wtitle, box.wtext), ("显示", f"{KOREAN} {EMOJI}"))
        self.assertEqual(box.title, gbk("显示"))
        with self.assertRaises(LossyText):
            box.text
        self.assertEqual(box.wbuttons, [(1, harness.OK_BUTTON)])
        d.dismiss(box)

    def test_keys_arrive_as_typed(self):
        app, main = self.open()
        d, h = self.driver, main.hwnd
        d.set_text(h, b"", id=IDC_EDIT)
        d.type(h, gbk("甲A"), id=IDC_EDIT)
        self.assertEqual(d.text(h, id=IDC_EDIT), gbk("甲A"))
        d.key(h, "enter", id=IDC_EDIT)   # ES_WANTRETURN: a line break
        d.wait_text(h, gbk("甲A\r\n"), id=IDC_EDIT)
        d.type(h, "B", id=IDC_EDIT)
        self.assertEqual(d.text(h, id=IDC_EDIT), gbk("甲A\r\nB"))
        # IDOK and IDCANCEL do nothing in the sample: the window stays.
        for command in (1, 2):
            d.command(h, command, wait=True)
        self.assertTrue(d.exists(h))
        # Tab moves the focus on to the button; Enter then presses it.
        d.key(h, "tab", id=IDC_EDIT)
        harness.wait_for(lambda: d.focus(h)["focus_id"] == IDC_SHOW, message="focus on the button")
        d.key(h, "enter")
        box = app.msgbox()
        self.assertEqual(box.text, gbk("甲A\r\nB"))
        d.key(box.hwnd, "enter")
        d.wait_gone(box.hwnd)

    def test_escape_in_the_multiline_edit_closes_the_dialog(self):
        # The edit control of a dialog turns Esc into WM_CLOSE to its parent
        # (as on Windows); a program whose WM_CLOSE ends the dialog ends.
        app, main = self.open()
        self.driver.key(main.hwnd, "esc", id=IDC_EDIT)
        self.assertExitCode(app, 0)

    def test_exit_codes(self):
        cases = [
            # (name, action, exit code or None for any, a crash)
            ("close", lambda d, h: d.close(h), 0, False),
            ("exit 3", lambda d, h: d.command(h, IDM_EXIT3), 3, False),
            # A crash ends the program (no debugger dialog waits for a
            # click) and is told by Wine's report, whatever the exit code.
            ("crash", lambda d, h: d.command(h, IDM_CRASH), None, True),
        ]
        for name, action, expected, crash in cases:
            with self.subTest(name):
                app = self.start(SAMPLE, subdir=name.replace(" ", "_"))
                main = app.window()
                action(self.driver, main.hwnd)
                code = app.wait(timeout=30)
                if expected is not None:
                    self.assertEqual(code, expected)
                self.assertEqual(app.crashed(), crash, app.log().decode(errors="replace")[-2000:])
                self.assertFalse(self.driver.exists(main.hwnd))

    def test_two_programs_are_told_apart(self):
        first = self.start(SAMPLE, subdir="one")
        second = self.start(SAMPLE, subdir="two")
        one, two = first.window(), second.window()
        self.assertNotEqual(first.winpid, second.winpid)
        self.assertNotEqual(one.hwnd, two.hwnd)
        self.driver.command(two.hwnd, IDM_GREET)
        box = self.driver.msgbox()
        self.assertEqual(box.pid, second.winpid)
        self.assertNoMessageBox(first, one.hwnd, IDC_EDIT)

    def test_programs_in_folders_gbk_or_the_code_page_cannot_spell(self):
        cases = [
            (f"{KOREAN} {EMOJI}", f"{KOREAN}.exe"),
            ("信件 ü", "样例.exe"),
        ]
        for subdir, name in cases:
            with self.subTest(subdir):
                app, main = self.open(subdir=subdir, name=name)   # found by its wide path
                self.assertEqual(main.wtitle, "样例 - 测试")
                self.assertEqual(app.exe.parent.name, subdir)
                languages, menu = self.driver.menu(app.exe, 10000, wide=True)
                self.assertEqual((languages, menu[0]["text"]), ([2052], "F.菜单"))
                # The file helper takes such paths too.
                held = app.dir / f"{KOREAN}{EMOJI}.txt"
                held.write_bytes(b"x")
                self.hold(held).stop()
                self.driver.close(main.hwnd, wait=True)
                self.assertExitCode(app, 0)

    def test_time_zone_from_the_environment(self):
        cases = [("Asia/Shanghai", "-480"), ("America/New_York", "300"), ("UTC", "0")]
        for zone, bias in cases:
            with self.subTest(zone):
                app, main = self.open(subdir=zone.replace("/", "_"), env={"TZ": zone})
                self.driver.command(main.hwnd, IDM_ZONE)
                box = app.msgbox()
                self.assertEqual((box.wtitle, box.wtext), ("时区", bias))
                self.driver.dismiss(box)
                self.driver.close(main.hwnd, wait=True)
                self.assertExitCode(app, 0)

    def test_screenshot_is_written(self):
        app, main = self.open()
        screen = self.env.screenshot(self.dir / "screen.png")
        window = self.env.screenshot(self.dir / "window.png", rect=main.rect)
        for path, size in ((screen, (1024, 768)), (window, (main.rect[2] - main.rect[0], main.rect[3] - main.rect[1]))):
            data = path.read_bytes()
            self.assertEqual(data[:8], b"\x89PNG\r\n\x1a\n")
            self.assertEqual(struct.unpack(">II", data[16:24]), size)
        # The window is drawn: its pixels are not all one colour.
        _, _, rgb = self.env.pixels(main.rect)
        self.assertGreater(len(set(rgb[i:i + 3] for i in range(0, len(rgb), 3))), 2)


@unittest.skipUnless(SAMPLE, "sample.exe not built (scripts/e2e.sh builds it)")
class WaitingTests(E2ETestCase):
    """What the harness waits for holds even while the program is busy: the
    sample's IDM_BUSY answers sent messages for a while but leaves posted
    ones queued, as the viewer does inside its network call."""

    BEFORE = gbk("清空之前")

    def open_busy(self):
        app = self.start(SAMPLE)
        main = app.window()
        self.driver.set_text(main.hwnd, self.BEFORE, id=IDC_EDIT)
        self.driver.command(main.hwnd, IDM_BUSY)
        return app, main

    def test_a_round_trip_does_not_prove_a_posted_command_handled(self):
        # The fault the harness guards against, shown by the fixture: sent
        # messages overtake the posted clear. A reading that comes after the
        # busy spell (a machine this loaded) shows nothing either way: the
        # test tries again, and fails only when no try could read in time.
        late = 0
        for attempt in range(5):
            app, main = self.open_busy()
            d, h = self.driver, main.hwnd
            started = time.monotonic()
            d.command(h, IDM_CLEAR)
            synced = d.sync(h)
            text = d.text(h, id=IDC_EDIT)
            in_time = time.monotonic() - started < BUSY_SECONDS
            d.wait_text(h, b"", id=IDC_EDIT)
            d.close(h, wait=True)
            self.assertExitCode(app, 0)
            if in_time:
                self.assertTrue(synced)
                self.assertEqual(text, self.BEFORE)
                return
            late += 1
        self.fail(f"each of {late} readings came after the {BUSY_SECONDS} s busy spell")

    def test_each_way_of_waiting_sees_its_effect(self):
        line_added = self.BEFORE + b"\r\n"

        def key_then_its_effect(d, h):
            d.key(h, "end", id=IDC_EDIT)
            d.key(h, "enter", id=IDC_EDIT)
            d.wait_text(h, line_added, id=IDC_EDIT)

        cases = [
            # (what the test asks for, what must hold as soon as that returns)
            ("command sent", lambda d, h: d.command(h, IDM_CLEAR, wait=True),
             lambda d, h: d.text(h, id=IDC_EDIT) == b""),
            ("click sent", lambda d, h: d.click(h, id=IDC_CLEAR, wait=True),
             lambda d, h: d.text(h, id=IDC_EDIT) == b""),
            ("key, its effect awaited", key_then_its_effect,
             lambda d, h: d.text(h, id=IDC_EDIT) == line_added),
            ("close awaited", lambda d, h: d.close(h, wait=True), lambda d, h: not d.exists(h)),
        ]
        for name, act, done in cases:
            with self.subTest(name):
                app, main = self.open_busy()
                act(self.driver, main.hwnd)
                self.assertTrue(done(self.driver, main.hwnd))
                if self.driver.exists(main.hwnd):
                    self.driver.close(main.hwnd, wait=True)
                self.assertExitCode(app, 0)

    def test_a_sent_command_that_opens_a_box_fails_in_time(self):
        app = self.start(SAMPLE)
        main = app.window()
        started = time.monotonic()
        with self.assertRaises(DriverError):
            self.driver.command(main.hwnd, IDM_GREET, wait=True, timeout=0.5)
        self.assertLess(time.monotonic() - started, 3)
        self.driver.dismiss(app.msgbox())


DATE = "Thu, 25 Apr 2013 03:41:25 GMT"
TAIL = b"Content-Length: 0\r\nConnection: close\r\n\r\n"


@unittest.skipUnless(SAMPLE, "sample.exe not built (scripts/e2e.sh builds it)")
class SampleThroughTimeServerTests(E2ETestCase):
    """Wine's HTTP component, used as the viewer uses it, reaches the time
    server through http_proxy: what the server receives and what comes back
    as the header block (the sample writes it to headers.bin)."""

    def fetch(self, reply, subdir):
        with TimeServer(reply, lifetime=60) as server:
            app = self.start(SAMPLE, subdir=subdir, env={"http_proxy": server.url})
            main = app.window()
            self.driver.command(main.hwnd, IDM_FETCH)
            box = app.msgbox(timeout=30)
            self.assertEqual(box.title, gbk("联网"))
            self.driver.dismiss(box)
            self.driver.close(main.hwnd)
            self.assertExitCode(app, 0)
            return server.requests, (app.dir / "headers.bin").read_bytes()

    def test_request_as_the_server_sees_it(self):
        requests, block = self.fetch(Reply.date(DATE), "request")
        self.assertEqual(len(requests), 1)
        self.assertEqual(requests[0].line, b"GET http://time.example:80/123.123 HTTP/1.1")
        self.assertEqual(requests[0].header("If-Modified-Since"), "0")
        self.assertEqual(requests[0].header("Host"), "time.example")
        self.assertEqual(block, b"Date: " + DATE.encode() + b"\r\n" + TAIL)

    def test_header_blocks(self):
        cases = [
            ("404 with a date", Reply.date(DATE, status=404), b"Date: " + DATE.encode() + b"\r\n" + TAIL),
            ("no date", Reply(), TAIL),
            ("closed unanswered", Reply.close(), b"\r\n"),
            ("not http", Reply.raw_bytes(b"\x00\xffnot http\r\n\r\n"), b"\r\n"),
            ("a hundred dates", Reply.dates([DATE] * 100), (b"Date: " + DATE.encode() + b"\r\n") * 100 + TAIL),
        ]
        for name, reply, expected in cases:
            with self.subTest(name):
                _, block = self.fetch(reply, name.replace(" ", "_"))
                self.assertEqual(block, expected)

    def test_megabyte_header_block_comes_back_whole(self):
        reply = Reply.big_headers(date=DATE)
        _, block = self.fetch(reply, "big")
        self.assertGreaterEqual(len(block), 1 << 20)
        self.assertTrue(block.startswith(b"X-Filler-00000: aaa"))
        self.assertTrue(block.endswith(b"\r\nDate: " + DATE.encode() + b"\r\n" + TAIL))


def raw_exchange(server, request=b"GET http://time.example/123.123 HTTP/1.1\r\nHost: time.example\r\n\r\n",
                 timeout=10):
    """Sends a request to the server and reads everything until it closes."""
    with socket.create_connection(("127.0.0.1", server.port), timeout=timeout) as s:
        s.sendall(request)
        data = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                return data
            data += chunk


class TimeServerTests(unittest.TestCase):
    URL = "http://time.example/123.123"

    def fetch(self, server, timeout=10):
        opener = urllib.request.build_opener(urllib.request.ProxyHandler({"http": server.url}))
        request = urllib.request.Request(self.URL, headers={"If-Modified-Since": "0"})
        return opener.open(request, timeout=timeout)

    def test_date_through_the_proxy_and_the_request_recorded(self):
        date = "Thu, 25 Apr 2013 03:41:25 GMT"
        with TimeServer(Reply.date(date), lifetime=20) as server:
            with self.fetch(server) as response:
                self.assertEqual(response.status, 200)
                self.assertEqual(response.headers.get_all("Date"), [date])
            request = server.wait_request()
        self.assertEqual(request.line, b"GET http://time.example/123.123 HTTP/1.1")
        self.assertEqual(request.header("if-modified-since"), "0")
        self.assertEqual(request.header("Host"), "time.example")

    def test_status_and_date_headers(self):
        dates = [f"Sun, 06 Nov 1994 00:{i // 60:02d}:{i % 60:02d} GMT" for i in range(100)]
        cases = [
            ("404 with a date", Reply.date("Wed, 31 Dec 2014 20:15:00 GMT", status=404), 404, ["Wed, 31 Dec 2014 20:15:00 GMT"]),
            ("no date", Reply(), 200, []),
            ("two dates", Reply.dates(["a GMT", "b GMT"]), 200, ["a GMT", "b GMT"]),
            ("a hundred dates", Reply.dates(dates), 200, dates),
        ]
        for name, reply, status, expected in cases:
            with self.subTest(name), TimeServer(reply, lifetime=20) as server:
                head = raw_exchange(server).split(b"\r\n\r\n")[0].decode("latin-1").split("\r\n")
                self.assertEqual(head[0].split(" ")[1], str(status))
                self.assertEqual([h[6:] for h in head if h.startswith("Date: ")], expected)

    def test_header_block_of_a_megabyte(self):
        with TimeServer(Reply.big_headers(date="Thu, 25 Apr 2013 03:41:25 GMT"), lifetime=20) as server:
            head = raw_exchange(server).split(b"\r\n\r\n")[0]
        self.assertGreaterEqual(len(head), 1 << 20)
        self.assertTrue(head.endswith(b"\r\nDate: Thu, 25 Apr 2013 03:41:25 GMT\r\nContent-Length: 0\r\nConnection: close"))

    def test_raw_bytes_and_close_without_answer(self):
        cases = [("raw", Reply.raw_bytes(b"\x00\xffnot http\r\n\r\n"), b"\x00\xffnot http\r\n\r\n"),
                 ("close", Reply.close(), b"")]
        for name, reply, expected in cases:
            with self.subTest(name), TimeServer(reply, lifetime=20) as server:
                self.assertEqual(raw_exchange(server), expected)
                self.assertEqual(len(server.requests), 1)

    def test_delay_answers_late(self):
        with TimeServer(Reply.date("Thu, 25 Apr 2013 03:41:25 GMT", delay=1.0), lifetime=20) as server:
            started = time.monotonic()
            with self.fetch(server) as response:
                self.assertEqual(response.headers["Date"], "Thu, 25 Apr 2013 03:41:25 GMT")
            self.assertGreaterEqual(time.monotonic() - started, 1.0)

    def test_hang_holds_the_connection_until_the_lifetime_ends(self):
        with TimeServer(Reply.hang(), lifetime=3) as server:
            with self.assertRaises(OSError):     # socket.timeout: no answer
                self.fetch(server, timeout=0.5)
            # The server ends by itself and lets the held connection go.
            self.assertEqual(raw_exchange(server, timeout=10), b"")
            server._thread.join(10)
            self.assertFalse(server._thread.is_alive())
            with self.assertRaises(OSError):
                socket.create_connection(("127.0.0.1", server.port), timeout=2).close()

    def test_replies_in_turn(self):
        replies = [Reply.close(), Reply.date("Thu, 25 Apr 2013 03:41:25 GMT", status=404)]
        with TimeServer(replies=replies, lifetime=20) as server:
            self.assertEqual(raw_exchange(server), b"")
            for _ in range(2):   # the last reply repeats
                self.assertIn(b" 404 ", raw_exchange(server))
        self.assertEqual(server.connections, 3)

    def test_errors_reach_the_client(self):
        with TimeServer(Reply.date("Thu, 25 Apr 2013 03:41:25 GMT", status=404), lifetime=20) as server:
            with self.assertRaises(urllib.error.HTTPError) as caught:
                self.fetch(server)
            self.assertEqual(caught.exception.code, 404)
            self.assertEqual(caught.exception.headers["Date"], "Thu, 25 Apr 2013 03:41:25 GMT")


if __name__ == "__main__":
    unittest.main()
