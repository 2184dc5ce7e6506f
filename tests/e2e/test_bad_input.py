"""Bad input never crashes the programs, hangs them or loses data.

Damaged sealed files, a hostile or broken time server and strange data.txt
files, each run through the real programs under Wine. Every row states
what the reading rules make of its input, and reading_rules.py (the same
rules written again in Python) checks that statement before the program
runs; the program must then show exactly that, end with exit code 0 and
never show a fatal error.

The time server says Thu, 25 Apr 2013 03:41:25 GMT, so the network time
is 25 April 2013, 11:41:25, unless a row's server says otherwise.
"""

import random
import unittest

import reading_rules as rules
from harness import E2ETestCase, DriverError, find_program, gbk, wait_for
from ids import IDC_MAIN_EDIT, IDC_PROMPT_CONFIRM, IDC_PROMPT_PASSWORD, IDM_OPEN
from timeserver import Reply, TimeServer

VIEWER = find_program("viewer.exe")
BUILDER = find_program("builder.exe")
IMAGE = VIEWER.read_bytes() if VIEWER else b""

SERVER_DATE = "Thu, 25 Apr 2013 03:41:25 GMT"
NOW_STAMP = gbk("2013年4月25日11时41分25秒")   # the network time to the second: due
PAST = gbk("2013年1月1日")
FUTURE = gbk("2030年1月1日")
MESSAGE = gbk("信已收到。\r\nSecond line: 123")
PASSWORD = b"Pw7"

PROMPT_TITLE = gbk("请输入密码")
MAIN_TITLE = gbk("Vesperin V1.1  -  Quillmere")
INFO_TITLE = gbk("信息")
NO_TIME = gbk("取网络时间失败！")
WRONG_PASSWORD = gbk("您输入的密码不正确")

# How long the viewer may take to show anything: it gives a dead time
# server up to 20 s before the failure message, and the machine is shared.
SHOW_TIMEOUT = 45

# What the viewer does once it has read its file and the time.
OPEN, PROMPT, EARLY = "opens", "asks for the password", "too early"

# Whatever the reading rules make of a garbled field (checked through the
# Python rules, not written out).
RULES = object()


def sealed(header=rules.seal_header(b"", PAST), message=MESSAGE, header_salt=b"1A00", message_salt=b"7FFF"):
    return rules.sealed_file(IMAGE, header, message, header_salt, message_salt)


def replace_once(data, old, new, start=0):
    at = data.index(old, start)
    return data[:at] + new + data[at + len(old):]


class ViewerRuns(E2ETestCase):
    """Runs a sealed file and follows it to its end as a user would."""

    def describe(self, app):
        """What the program shows right now, for failure messages."""
        if not app.running():
            return f"ended with exit code {app.proc.returncode}"
        try:
            shown = [(w.cls, w.title.decode("gbk", "replace")) for w in self.driver.windows(pid=app.winpid)]
        except (DriverError, OSError) as error:
            shown = f"(windows unreadable: {error})"
        return f"running={app.running()} windows={shown}"

    def expect_box(self, app, text, title=INFO_TITLE):
        """The next thing on screen is a message box with this text; a fatal
        error ("error", "program internal error ...") fails here too."""
        try:
            box = app.msgbox(timeout=SHOW_TIMEOUT)
        except DriverError:
            self.fail(f"no message box {text.decode('gbk')!r}: {self.describe(app)}")
        self.driver.dismiss(box)
        self.assertEqual((box.title.decode("gbk"), box.text.decode("gbk", "replace")),
                         (title.decode("gbk"), text.decode("gbk", "replace")))

    def expect_window(self, app, title):
        try:
            return app.window(title=title, timeout=SHOW_TIMEOUT)
        except DriverError:
            self.fail(f"no window {title.decode('gbk')!r}: {self.describe(app)}")

    def expect_message(self, app, message):
        main = self.expect_window(app, MAIN_TITLE)
        shown = self.driver.text(main.hwnd, id=IDC_MAIN_EDIT)
        expected = rules.as_edit_box_shows(message)
        if shown != expected:
            same = next((i for i, (a, b) in enumerate(zip(shown, expected)) if a != b), min(len(shown), len(expected)))
            self.fail(f"message of {len(shown)} bytes shown, {len(expected)} expected, the same up to byte "
                      f"{same}: {shown[same:same + 40]!r} / {expected[same:same + 40]!r}")
        return main

    def read_the_time(self, app):
        """Whether the viewer read the time: its main window comes, or the
        message that it has none."""
        def shown():
            titles = {w.title for w in self.driver.windows(cls="#32770", pid=app.winpid, visible=True)}
            return MAIN_TITLE in titles or INFO_TITLE in titles
        try:
            wait_for(shown, timeout=SHOW_TIMEOUT, interval=0.2)
        except TimeoutError:
            self.fail(f"neither the letter nor a message: {self.describe(app)}")
        titles = {w.title for w in self.driver.windows(cls="#32770", pid=app.winpid, visible=True)}
        return MAIN_TITLE in titles

    def follow(self, app, outcome, password=b"", stamp=b"", message=b"", entry=b"", no_time=False):
        """Drives the viewer through the expected outcome and checks its end."""
        if no_time:
            self.expect_box(app, NO_TIME)
        if outcome == EARLY:
            self.expect_box(app, rules.too_early(stamp))
        elif outcome == OPEN:
            main = self.expect_message(app, message)
            self.driver.close(main.hwnd)
        else:
            prompt = self.expect_window(app, PROMPT_TITLE)
            if entry:
                self.driver.type(prompt.hwnd, entry, id=IDC_PROMPT_PASSWORD)
            self.driver.click(prompt.hwnd, id=IDC_PROMPT_CONFIRM)
            if entry == password:
                main = self.expect_message(app, message)
                self.driver.close(main.hwnd)
            else:
                self.expect_box(app, WRONG_PASSWORD)
        self.assertExitCode(app, 0, timeout=30)

    def run_batched(self, rows, start, check, size=4, numbered_from=0):
        """Starts the programs of `size` rows at once, so their start-up and
        their wait for the time server overlap, then checks each row in
        turn as a subtest. start(number, row) -> program;
        check(number, row, program)."""
        for first in range(0, len(rows), size):
            batch = list(enumerate(rows[first:first + size], numbered_from + first))
            programs = [start(number, row) for number, row in batch]
            for (number, row), program in zip(batch, programs):
                with self.subTest(row[0]):
                    try:
                        check(number, row, program)
                    finally:
                        program.kill()


# ---- Damaged sealed files ----------------------------------------------------

def _damaged_files():
    """(name, file, stored password, unlock stamp, message, outcome, entry)."""
    # The viewer image holds "@BBB" itself (only "@AAA" and "@###" never
    # occur in it), so every edit of the payload starts after the image.
    no_password = sealed()
    with_password = sealed(rules.seal_header(PASSWORD, PAST))
    at_open = len(IMAGE)
    at_bbb = no_password.index(b"@BBB", at_open)
    at_close = no_password.index(b"@###", at_open)
    payload = len(IMAGE)
    header_cipher = rules.encipher(rules.seal_header(b"", FUTURE), b"1A00")
    message_cipher = rules.encipher(MESSAGE, b"7FFF")
    pw_header = rules.encipher(rules.seal_header(PASSWORD, PAST), b"1A00")

    rows = [
        # The whole file, and bytes appended after "@###" (a second payload
        # with another message): only the first payload counts.
        ("complete", no_password, b"%%", PAST, MESSAGE, OPEN, b""),
        ("second payload appended", no_password + sealed(message=b"other")[len(IMAGE):],
         b"%%", PAST, MESSAGE, OPEN, b""),
        ("complete with a password", with_password, PASSWORD, PAST, MESSAGE, PROMPT, PASSWORD),
    ]
    # Cut at and around every marker. Without "@###" after "@AAA" the
    # payload body is empty, so password and stamp are empty: the empty
    # stamp is the earliest date-time, always due; the empty password is
    # not "%%", so the prompt asks, and only the empty entry opens (an empty
    # message). Any other entry is wrong.
    cuts = [
        ("cut before @AAA (viewer alone)", at_open, b""),
        ("cut inside @AAA", at_open + 2, b""),
        ("cut after @AAA", at_open + 4, b"x"),
        ("cut inside the header cipher", at_open + 20, b""),
        ("cut before @BBB", at_bbb, b""),
        ("cut inside @BBB", at_bbb + 1, b""),
        ("cut after @BBB", at_bbb + 4, b"x"),
        ("cut inside the message cipher", at_bbb + 11, b""),
        ("cut before @###", at_close, b""),
        ("cut inside @###", at_close + 3, b"x"),
    ]
    rows += [(name, no_password[:length], b"", b"", b"", PROMPT, entry) for name, length, entry in cuts]
    rows += [
        # Markers missing: each leaves the header empty, as above.
        ("no @AAA", replace_once(no_password, b"@AAA", b"@AAB", payload), b"", b"", b"", PROMPT, b""),
        ("no @BBB", replace_once(no_password, b"@BBB", b"", payload), b"", b"", b"", PROMPT, b""),
        ("no @###", replace_once(no_password, b"@###", b"", payload), b"", b"", b"", PROMPT, b""),
        # "@###" before "@BBB": the body ends before "@BBB", so it holds no
        # "@BBB": empty header and empty message.
        ("@### before @BBB", IMAGE + b"@AAA" + header_cipher + b"@###@BBB" + message_cipher + b"@###",
         b"", b"", b"", PROMPT, b""),
        # Two "@AAA": the second one becomes the header cipher's salt and the
        # real salt is read as two hex pairs, so the header deciphers to
        # bytes without "|...----": empty password and stamp. The message
        # after "@BBB" is untouched.
        ("two @AAA", IMAGE + b"@AAA@AAA" + header_cipher + b"@BBB" + message_cipher + b"@###",
         b"", b"", MESSAGE, PROMPT, b""),
        # Two "@BBB": the header is whole (too early is still too early), ...
        ("two @BBB, future stamp", IMAGE + b"@AAA" + header_cipher + b"@BBB@BBB" + message_cipher + b"@###",
         b"%%", FUTURE, RULES, EARLY, b""),
        # ... and once due, the message is read from the first "@BBB" on, so
        # the second becomes its salt: garbled text, shown as it comes.
        ("two @BBB, due", replace_once(no_password, b"@BBB", b"@BBB@BBB", payload), b"%%", PAST, RULES, OPEN, b""),
        # Cipher characters: lowercase hex after the salt deciphers like
        # uppercase, in the header and in the message.
        ("lowercase hex after the salt",
         IMAGE + b"@AAA" + pw_header[:4] + pw_header[4:].lower() + b"@BBB"
         + message_cipher[:4] + message_cipher[4:].lower() + b"@###",
         PASSWORD, PAST, MESSAGE, PROMPT, PASSWORD),
        # A lowercase salt is another salt ("a" is not "A"): every third
        # byte changes, which breaks the header's "----", so the header
        # gives an empty password and stamp; the message comes out garbled.
        ("lowercase salt", IMAGE + b"@AAA" + pw_header.lower() + b"@BBB" + message_cipher.lower() + b"@###",
         b"", b"", RULES, PROMPT, b""),
        # Non-hex characters count as 0: garbled bytes where they stand.
        ("non-hex characters in the message",
         replace_once(no_password, message_cipher, message_cipher[:6] + b"GZ" + message_cipher[8:12]
                      + b"\xff." + message_cipher[14:20] + b"zz" + message_cipher[22:], payload),
         b"%%", PAST, RULES, OPEN, b""),
        # The stamp's year digits replaced by non-hex: the stamp no longer
        # converts, so the future date is due at once.
        ("non-hex characters in the stamp",
         IMAGE + b"@AAA" + header_cipher[:4 + 2 * 7] + b"GGGGGGGG" + header_cipher[4 + 2 * 11:]
         + b"@BBB" + message_cipher + b"@###",
         b"%%", RULES, MESSAGE, OPEN, b""),
        # A zero byte ends a cipher text: the message stops before the pair
        # that holds it...
        ("zero byte in the message cipher",
         replace_once(no_password, message_cipher, message_cipher[:4 + 2 * 4] + b"\0" + message_cipher[4 + 2 * 4:],
                      payload),
         b"%%", PAST, MESSAGE[:4], OPEN, b""),
        # ... and a header cut before its closing "|" has no stamp: the
        # future date is lost and the file opens at once.
        ("zero byte in the header cipher",
         IMAGE + b"@AAA" + header_cipher[:-6] + b"\0" + header_cipher[-6:] + b"@BBB" + message_cipher + b"@###",
         b"%%", b"", MESSAGE, OPEN, b""),
        # A lone last character makes no pair and stands for no byte.
        ("odd message cipher", replace_once(no_password, b"@###", b"7@###", payload), b"%%", PAST, MESSAGE, OPEN, b""),
        ("empty header cipher", IMAGE + b"@AAA@BBB" + message_cipher + b"@###", b"", b"", MESSAGE, PROMPT, b""),
        ("salt-only message", sealed(message=b""), b"%%", PAST, b"", OPEN, b""),
        ("header without fields", sealed(b"|"), b"", b"", MESSAGE, PROMPT, b""),
    ]
    return rows


@unittest.skipUnless(VIEWER, "viewer.exe not built")
class DamagedSealedFileTests(ViewerRuns):
    def run_rows(self, rows, server):
        def start(number, row):
            source = self.dir / f"row{number:02d}.bin"
            source.write_bytes(row[1])
            return self.start(source, subdir=f"row{number:02d}", name="sealed.exe", env={"http_proxy": server.url})

        def check(number, row, app):
            name, file, password, stamp, message, outcome, entry = row
            seal = rules.Seal(file)
            # The row's statement agrees with the rules.
            self.assertEqual(seal.password, password, "stored password")
            if stamp is not RULES:
                self.assertEqual(seal.stamp, stamp, "unlock stamp")
            if message is RULES:
                self.assertNotEqual(seal.message, MESSAGE)
                message = seal.message
            else:
                self.assertEqual(seal.message, message, "message")
            # Half a character at the end is a case of its own (below).
            self.assertFalse(rules.ends_in_half_character(message))
            self.follow(app, outcome, password, stamp, message, entry)

        self.run_batched(rows, start, check)

    def test_cut_doubled_and_garbled_markers_and_ciphers(self):
        with TimeServer(Reply.date(SERVER_DATE), lifetime=600) as server:
            self.run_rows(_damaged_files(), server)

    def test_huge_message_and_header(self):
        # 10 MB of message cipher (5 MB of text in lines), and 1 MB headers:
        # one whose password nobody can type (the field takes 255 bytes at
        # most), and one whose fields are followed by 1 MB of filler, which
        # the stamp's cut ignores.
        line = gbk("第一行 the quick brown fox 0123456789\r\n")
        big_message = line * (5_000_000 // len(line) + 1)
        long_password = b"p" * 500_000
        rows = [
            ("10 MB message", sealed(message=big_message), b"%%", PAST, big_message, OPEN, b""),
            ("1 MB header, long password", sealed(rules.seal_header(long_password, PAST)),
             long_password, PAST, MESSAGE, PROMPT, b"p"),
            ("1 MB header, filler after the fields", sealed(rules.seal_header(b"", PAST) + b"x" * 500_000),
             b"%%", PAST, MESSAGE, OPEN, b""),
        ]
        with TimeServer(Reply.date(SERVER_DATE), lifetime=600) as server:
            self.run_rows(rows, server)


# ---- A hostile or broken time server ---------------------------------------

BINARY_HEADERS = (b"HTTP/1.1 200 OK\r\nX-Binary: \x80\xff\xfe\x81\x01\x7f\x1b[2J\r\nDate: " + SERVER_DATE.encode()
                  + b"\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
BINARY_DATE = (b"HTTP/1.1 200 OK\r\nDate: binary\x80\xff\xfe\x81\x01\x7f\xc4\xea\x00\x02 GMT\r\n"
               b"Content-Length: 0\r\nConnection: close\r\n\r\n")

# (name, reply, the time is read (None: either), outcome for a seal due
# exactly at the network time). Without a time the viewer says so and takes day 0, which is
# too early for every stamp; a time that does not convert is 1 January 100,
# also too early, but without a message.
SERVER_ROWS = [
    ("plain date", Reply.date(SERVER_DATE), True, OPEN),
    # The first Date counts; the 99 later ones (a day earlier) would make it too early.
    ("a hundred Date headers", Reply.dates([SERVER_DATE] + ["Wed, 24 Apr 2013 03:41:25 GMT"] * 99), True, OPEN),
    ("binary bytes, no HTTP", Reply.raw_bytes(bytes(range(256)) * 4 + b"\r\n\r\n"), False, EARLY),
    ("binary bytes in another header", Reply.raw_bytes(BINARY_HEADERS), True, OPEN),
    ("binary Date value", Reply.raw_bytes(BINARY_DATE), False, EARLY),
    # Windows' own limit on a header block is 64 KB: these fit it.
    ("60 KB header block, Date last", Reply.big_headers(size=60_000, date=SERVER_DATE), True, OPEN),
    ("60 KB header block, Date first", Reply.big_headers(size=60_000, date=SERVER_DATE, date_first=True), True, OPEN),
    # Past that limit Windows gives no time, and Wine reads the block at a
    # speed that depends on the machine's load, against the viewer's 12 s
    # wait: the time is read or it is not, and either way nothing opens early.
    ("1 MB header block, Date last", Reply.big_headers(date=SERVER_DATE), None, OPEN),
    ("1 MB header block, Date first", Reply.big_headers(date=SERVER_DATE, date_first=True), None, OPEN),
    ("1 MB header block, no Date", Reply.big_headers(), False, EARLY),
    ("connection closed", Reply.close(), False, EARLY),
    ("connection closed after 3 s", Reply.close(delay=3), False, EARLY),
    ("no answer at all", Reply.hang(), False, EARLY),
    # Date values of 6 bytes or more that do not split as "Www, d Mon yyyy h:m:s".
    ("Date without a comma", Reply.date("Thu 25 Apr 2013 03:41:25 GMT"), False, EARLY),
    ("Date with dashes", Reply.date("Thu, 25-Apr-2013 03:41:25 GMT"), False, EARLY),
    ("Date with a dotted time", Reply.date("Thu, 25 Apr 2013 03.41.25 GMT"), False, EARLY),
    ("Date without seconds", Reply.date("Thu, 25 Apr 2013 03:41 GMT"), False, EARLY),
    ("Date of 5 bytes", Reply.date("Thu,5 GMT"), False, EARLY),
    # These split, but the assembled date does not convert: 1 January 100.
    ("month in capitals", Reply.date("Thu, 25 APR 2013 03:41:25 GMT"), True, EARLY),
    ("day 99", Reply.date("Thu, 99 Apr 2013 03:41:25 GMT"), True, EARLY),
]


@unittest.skipUnless(VIEWER, "viewer.exe not built")
class HostileTimeServerTests(ViewerRuns):
    def test_server_replies(self):
        file = self.dir / "due-now.bin"
        file.write_bytes(sealed(rules.seal_header(b"", NOW_STAMP)))
        servers = {}

        def start(number, row):
            servers[number] = server = TimeServer(row[1], lifetime=180).start()
            return self.start(file, subdir=f"row{number:02d}", name="sealed.exe", env={"http_proxy": server.url})

        def check(number, row, app):
            name, reply, time_read, outcome = row
            server = servers[number]
            try:
                if time_read is None:
                    time_read = self.read_the_time(app)
                self.follow(app, outcome if time_read else EARLY, b"%%", NOW_STAMP, MESSAGE,
                            no_time=not time_read)
                self.assertEqual(len(server.requests), 1)
            finally:
                server.stop()

        # The megabyte header blocks one at a time, so that they mostly
        # test the reading of the time rather than the machine's load.
        big = [row for row in SERVER_ROWS if row[0].startswith("1 MB")]
        small = [row for row in SERVER_ROWS if row not in big]
        self.run_batched(small, start, check)
        self.run_batched(big, start, check, size=1, numbered_from=len(small))


# ---- data.txt that Save did not write ---------------------------------------

def wait_for_text(test, main, expected, timeout=30):
    """Waits until the edit box holds expected. Commands are posted, and
    under Wine a large text can be read back half set while the program is
    still putting it in, so the first change is not the answer."""
    seen = [None]

    def probe():
        seen[0] = test.driver.text(main.hwnd, id=IDC_MAIN_EDIT)
        return seen[0] == expected

    try:
        wait_for(probe, timeout=timeout)
    except TimeoutError:
        test.fail(f"the edit box holds {len(seen[0])} bytes {seen[0][:60]!r}, "
                  f"not the {len(expected)} bytes {expected[:60]!r}")


def _notes_files():
    """(name, data.txt bytes or None for no file, what Open shows or RULES)."""
    rnd = random.Random(1)
    text = gbk("笔记：第一行\r\nnotes, line 2")
    cipher = rules.encipher(text, b"4D20")
    big_text = (gbk("一兆") + b"0123456789abcdef" * 3 + b"\r\n") * (500_000 // 54)
    return [
        ("no data.txt", None, b""),
        ("zero bytes", b"", b""),
        ("4 bytes, salt only", b"4D20", b""),
        ("3 bytes", b"4D2", b""),
        ("salt and a lone character", b"4D20A", b""),
        ("a saved text", cipher, text),
        ("lowercase hex", cipher[:4] + cipher[4:].lower(), text),
        # A zero byte ends the file's text: the notes stop at its pair.
        ("zero byte inside", cipher[:4 + 2 * 6] + b"\0" + cipher[4 + 2 * 6:], text[:6]),
        ("zero byte first", b"\0" + cipher, b""),
        ("non-hex text", b"This is not a notes file.\r\n" * 20, RULES),
        ("garbage bytes", bytes(rnd.randrange(1, 256) for _ in range(4096)), RULES),
        ("1 MB", rules.encipher(big_text, b"7FFF"), big_text),
    ]


@unittest.skipUnless(BUILDER, "builder.exe not built")
class NotesOpenBuilderTests(E2ETestCase):
    def test_open_of_bad_data_txt(self):
        app = self.start(BUILDER)
        main = app.window()
        self.open_rows(app, main)
        self.driver.close(main.hwnd)
        self.assertExitCode(app, 0)

    def test_open_of_text_ending_in_half_a_character(self):
        # Deciphered bytes can end in a lead byte without its second byte.
        # The box must show it as "?" and nothing after it: the text ends
        # where its terminator is, not wherever memory next holds a zero.
        rows = [
            ("short", rules.encipher(b"abc\xb6", b"1A00"), b"abc\xb6"),
            ("after a whole character", rules.encipher(gbk("你好") + b"\xd2", b"1A00"), gbk("你好") + b"\xd2"),
            ("long", rules.encipher(b"x" * 600 + b"\x81", b"1A00"), b"x" * 600 + b"\x81"),
        ]
        app = self.start(BUILDER)
        main = app.window()
        self.open_rows(app, main, rows, half_characters=True)
        self.driver.close(main.hwnd)
        self.assertExitCode(app, 0)

    def open_rows(self, app, main, rows=None, half_characters=False):
        for name, data, expected in rows or _notes_files():
            with self.subTest(name):
                path = app.dir / "data.txt"
                path.unlink(missing_ok=True)
                if data is not None:
                    path.write_bytes(data)
                if expected is RULES:
                    expected = rules.notes_open(data)
                else:
                    self.assertEqual(rules.notes_open(data or b""), expected)
                if not half_characters:
                    self.assertFalse(rules.ends_in_half_character(expected))
                self.driver.set_text(main.hwnd, b"(before Open)", id=IDC_MAIN_EDIT)
                self.driver.command(main.hwnd, IDM_OPEN)
                wait_for_text(self, main, rules.as_edit_box_shows(expected))
                self.assertNoMessageBox(app, main.hwnd, IDC_MAIN_EDIT)
                # Open only reads: the file is as it was.
                if data is not None:
                    self.assertEqual(path.read_bytes(), data)


@unittest.skipUnless(VIEWER, "viewer.exe not built")
class HalfCharacterMessageTests(ViewerRuns):
    def test_message_ending_in_half_a_character(self):
        # A damaged message can end in a lead byte alone: shown as "?", and
        # nothing after it.
        rows = [("short", b"abc\xb6"), ("long", b"x" * 600 + b"\x81")]
        with TimeServer(Reply.date(SERVER_DATE), lifetime=120) as server:
            for name, message in rows:
                with self.subTest(name):
                    source = self.dir / f"{name}.bin"
                    source.write_bytes(sealed(message=message))
                    app = self.start(source, subdir=name, name="sealed.exe", env={"http_proxy": server.url})
                    self.follow(app, OPEN, b"%%", PAST, message)


@unittest.skipUnless(VIEWER, "viewer.exe not built")
class NotesOpenViewerTests(ViewerRuns):
    def test_open_of_garbage_data_txt(self):
        garbage = bytes(random.Random(4).randrange(1, 256) for _ in range(4096))
        self.assertFalse(rules.ends_in_half_character(rules.notes_open(garbage)))
        source = self.dir / "sealed.bin"
        source.write_bytes(sealed())
        with TimeServer(Reply.date(SERVER_DATE), lifetime=120) as server:
            app = self.start(source, subdir="viewer", name="sealed.exe", env={"http_proxy": server.url})
            main = self.expect_message(app, MESSAGE)
            (app.dir / "data.txt").write_bytes(garbage)
            self.driver.command(main.hwnd, IDM_OPEN)
            wait_for_text(self, main, rules.as_edit_box_shows(rules.notes_open(garbage)))
            self.assertNoMessageBox(app, main.hwnd, IDC_MAIN_EDIT)
            self.driver.close(main.hwnd)
            self.assertExitCode(app, 0)


if __name__ == "__main__":
    unittest.main()
