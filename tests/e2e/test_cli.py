"""The command line `vesperin`: letters it seals open in the viewer under Wine
exactly at their moment; `inspect` agrees with what the builder sealed and
names every kind of damage; the Windows console build seals and inspects
under Wine; and every bad input ends with one line, its exit code and
nothing written, without the password ever showing.

The native program is build/native/vesperin (scripts/e2e.sh builds it around
the viewer.exe under test), the console program build/win32/vesperin.exe.
"""

import datetime
import fcntl
import hashlib
import json
import os
import select
import shutil
import subprocess
import tempfile
import termios
import time
import unittest
from pathlib import Path

import reading_rules as rules
from harness import HOLDFILE, SEALED_NAME, E2ETestCase, find_program, find_vesperin, gbk
from timeserver import Reply, TimeServer
from ids import IDC_MAIN_EDIT, IDC_PROMPT_CONFIRM, IDC_PROMPT_PASSWORD

VESPERIN = find_vesperin()
VESPERIN_EXE = find_program("vesperin.exe")
VIEWER = find_program("viewer.exe")
BUILDER = find_program("builder.exe")
CP936_TABLE = find_program("cp936_table.exe")

EXIT_OK, EXIT_NOT_YET, EXIT_USAGE, EXIT_DAMAGED, EXIT_UNREADABLE, EXIT_REFUSED, EXIT_WRITE = 0, 1, 2, 3, 4, 5, 6

PROMPT_TITLE = gbk("请输入密码")
NETWORK_SHIFT = datetime.timedelta(hours=8)

# A letter as a user writes it on Linux: UTF-8, LF line breaks, the symbols
# where GBK tables disagree (€ · — ―).
LETTER_UTF8 = "亲爱的小雨：\n银行卡在书架第二层，密码是你的生日。\n价格 €12 · 注意——别忘了 ―\n永远爱你的爸爸"


def cp936(text):
    """Code page 936 bytes of text: GBK, plus the euro at 0x80 (Python's GBK
    codec has no euro)."""
    return b"\x80".join(part.encode("gbk") for part in text.split("€"))


LETTER_GBK = cp936(LETTER_UTF8.replace("\n", "\r\n"))

# The digest of Windows' code page 936 table outside the private-use area,
# lines "XXXX BYTES" (tests/cli/gbk_text_test.cpp pins the native side).
CP936_DIGEST = "c146a3798b8f69cb484369b3b998bdb37a5dcbd989624f8e4a0f6728c17537c6"

DAY_NAMES = ("Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun")
MONTH_NAMES = ("Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec")


def server_date_for(moment):
    """The Date a server sends so that the viewer's clock (GMT+8) reads `moment`."""
    utc = moment - NETWORK_SHIFT
    return (f"{DAY_NAMES[utc.weekday()]}, {utc.day:02d} {MONTH_NAMES[utc.month - 1]} {utc.year} "
            f"{utc:%H:%M:%S} GMT")


def run_native(*args, cwd=None, env=None, stdin=subprocess.DEVNULL, timeout=60):
    """vesperin with these arguments, without a controlling terminal."""
    environ = dict(os.environ)
    environ.update(env or {})
    return subprocess.run([str(VESPERIN), *map(str, args)], cwd=cwd, env=environ, stdin=stdin,
                          capture_output=True, timeout=timeout, start_new_session=True)


def listing(folder):
    return sorted(str(p.relative_to(folder)) for p in Path(folder).rglob("*"))


# -- sealed by vesperin, opened by the viewer --

@unittest.skipUnless(VESPERIN and VIEWER, "vesperin (build/native) or viewer.exe not built")
class SealedLettersOpenInTheViewer(E2ETestCase):
    def run_viewer(self, sealed, moment, subdir):
        server = TimeServer(Reply.date(server_date_for(moment)), lifetime=90).start()
        self.addCleanup(server.stop)
        return self.start(sealed, subdir=subdir, env={"http_proxy": server.url})

    def test_opens_byte_for_byte_at_the_moment_and_not_a_second_before(self):
        # Every row names the same moment on the viewer's clock.
        moment = datetime.datetime(2031, 2, 3, 4, 5, 6)
        stamp = "2031年2月3日4时5分6秒"
        cases = [
            ("with a password, at +08:00", "芝麻 开门", "2031-02-03T04:05:06+08:00"),
            ("without a password, at -05:00", None, "2031-02-02T15:05:06-05:00"),
            ("with a password, in UTC", "Secret 密码", "2031-02-02T20:05:06Z"),
        ]
        for name, password, opens in cases:
            with self.subTest(name):
                work = self.dir / name.replace(" ", "_").replace(",", "").replace(":", "")
                work.mkdir()
                (work / "letter.txt").write_text(LETTER_UTF8, encoding="utf-8")
                args = ["seal", "letter.txt", "--opens", opens]
                if password:
                    (work / "pw.txt").write_text(password + "\r\n", encoding="utf-8")
                    args += ["--password-file", "pw.txt"]
                done = run_native(*args, cwd=work)
                self.assertEqual(done.returncode, EXIT_OK, done.stderr.decode())
                out = done.stdout.decode()
                self.assertIn(f"opens:     {stamp}  ", out)
                self.assertIn("2031-02-03T04:05:06+08:00  on the viewer's clock", out)
                self.assertIn("password:  set" if password else "password:  none", out)
                sealed = work / SEALED_NAME
                self.assertEqual(sorted(p.name for p in work.iterdir()),
                                 sorted(["letter.txt", SEALED_NAME] + (["pw.txt"] if password else [])))
                seal = rules.Seal(sealed.read_bytes())
                self.assertEqual(seal.stamp, gbk(stamp))
                self.assertEqual(seal.message, LETTER_GBK)

                early = self.run_viewer(sealed, moment - datetime.timedelta(seconds=1), f"{work.name}-early")
                box = early.msgbox(timeout=30)
                self.assertEqual(box.text, rules.too_early(stamp))
                self.driver.dismiss(box)
                self.assertExitCode(early, 0)

                app = self.run_viewer(sealed, moment, f"{work.name}-due")
                exclude = ()
                if password:
                    prompt = app.window(title=PROMPT_TITLE, timeout=30)
                    self.driver.set_text(prompt.hwnd, gbk(password), id=IDC_PROMPT_PASSWORD)
                    self.driver.click(prompt.hwnd, id=IDC_PROMPT_CONFIRM)
                    exclude = (prompt.hwnd,)
                main = app.window_after_wait(exclude=exclude)
                self.assertNotEqual(main.title, PROMPT_TITLE)
                self.assertEqual(self.driver.text(main.hwnd, id=IDC_MAIN_EDIT), LETTER_GBK)
                self.driver.close(main.hwnd)
                self.assertExitCode(app, 0)


# -- inspect on what the builder sealed --

@unittest.skipUnless(VESPERIN and BUILDER and VIEWER, "vesperin, builder.exe or viewer.exe not built")
class InspectAgreesWithTheBuilder(E2ETestCase):
    def test_date_password_and_size_of_builder_seals(self):
        app = self.start(BUILDER, subdir="builder")
        main = app.window()
        letter = gbk("建造程序封存的信\r\n第二行 ABC")
        dialog = self.open_sealing(app, main, letter)
        for password, password_set in ((gbk("芝麻开门"), True), (b"", False)):
            with self.subTest(password_set=password_set):
                self.driver.dismiss(self.press_seal(app, dialog, password))
                sealed = app.dir / SEALED_NAME
                seal = rules.Seal(sealed.read_bytes())
                done = run_native("inspect", "--json", sealed)
                report = json.loads(done.stdout)
                self.assertTrue(report["whole"], report["problems"])
                self.assertEqual(report["viewer"], "this build")
                self.assertEqual(report["stamp"], seal.stamp.decode("gbk"))
                self.assertEqual(report["password_set"], password_set)
                self.assertEqual(report["letter_bytes"], len(letter))
                self.assertEqual(report["letter_characters"], len(letter.decode("gbk")))  # no euro here
                # Sealed today at the press's time of day: due by this clock.
                self.assertEqual(done.returncode, EXIT_OK)
                self.assertTrue(report["due_by_this_clock"])
                self.assertNotIn("芝麻", done.stdout.decode())
        self.driver.close(dialog.hwnd)
        self.driver.close(main.hwnd)
        self.assertExitCode(app, 0)


# -- inspect on damaged and foreign files (native) --

@unittest.skipUnless(VESPERIN and VIEWER, "vesperin (build/native) or viewer.exe not built")
class InspectNamesDamage(unittest.TestCase):
    def setUp(self):
        self.dir = Path(tempfile.mkdtemp(prefix="vesperin-inspect-"))
        self.addCleanup(shutil.rmtree, self.dir, True)
        (self.dir / "letter.txt").write_text(LETTER_UTF8, encoding="utf-8")
        (self.dir / "pw.txt").write_text("geheim\n", encoding="utf-8")
        # Far enough ahead that "not yet" holds by any real clock these tests meet.
        done = run_native("seal", "letter.txt", "--opens", "2099-02-03T04:05:06+08:00", "--password-file", "pw.txt",
                          "-o", "good.exe", cwd=self.dir)
        self.assertEqual(done.returncode, EXIT_OK, done.stderr)
        self.good = (self.dir / "good.exe").read_bytes()

    def inspect(self, data, name="file.exe"):
        path = self.dir / name
        path.write_bytes(data)
        done = run_native("inspect", "--json", path)
        self.assertGreaterEqual(done.returncode, 0, "ended by a signal")
        self.assertEqual(done.stderr, b"")
        return done.returncode, json.loads(done.stdout)

    def test_whole_file_before_its_moment(self):
        code, report = self.inspect(self.good)
        self.assertEqual(code, EXIT_NOT_YET)
        self.assertTrue(report["whole"])
        self.assertEqual(report["problems"], [])
        self.assertEqual(report["viewer"], "this build")
        self.assertEqual(report["viewer_size"], VIEWER.stat().st_size)
        self.assertEqual(report["stamp"], "2099年2月3日4时5分6秒")
        self.assertEqual(report["opens_gmt8"], "2099-02-03T04:05:06+08:00")
        self.assertEqual(report["opens_utc"], "2099-02-02T20:05:06Z")
        self.assertEqual(report["password_set"], True)
        self.assertEqual(report["letter_bytes"], len(LETTER_GBK))
        self.assertEqual(report["due_by_this_clock"], False)

    def test_damage_of_every_kind(self):
        good = self.good
        image = VIEWER.read_bytes()
        payload = good[len(image):]
        header_cipher, message_cipher = payload[4:-4].split(b"@BBB")

        def garble(data, at):
            return data[:at] + b"g" + data[at + 1:]

        cases = [
            ("empty file", b"", "the file is empty"),
            ("viewer.exe alone", image, 'no "@AAA" marker'),
            ("opening marker cut", image + payload[4:], 'no "@AAA" marker'),
            ("header end marker cut", good.replace(b"@BBB", b""), '"@BBB" marker'),
            ("closing marker cut", good[:-4], 'closing "@###" marker is missing'),
            ("cut in the middle of the letter", good[:len(good) - len(message_cipher) // 2], "closing"),
            ("header cipher garbled", image + b"@AAA" + garble(header_cipher, 6) + b"@BBB" + message_cipher + b"@###",
             "header cipher"),
            ("salt garbled", image + b"@AAA" + garble(header_cipher, 1) + b"@BBB" + message_cipher + b"@###",
             "header cipher"),
            ("letter cipher garbled", image + b"@AAA" + header_cipher + b"@BBB" + garble(message_cipher, 9) + b"@###",
             "letter's cipher"),
            ("markers out of order", image + b"@AAA" + header_cipher + b"@###" + message_cipher + b"@BBB",
             '"@BBB" marker'),
            ("header without its form",
             rules.sealed_file(image, b"|geheim|", LETTER_GBK), "not of the form |password----stamp|"),
            ("stamp that does not convert",
             rules.sealed_file(image, b"|geheim----soon|", LETTER_GBK), "stamp does not convert"),
            ("head that is no program", b"plain text" + payload, "does not start with a Windows program"),
        ]
        for name, data, problem in cases:
            with self.subTest(name):
                code, report = self.inspect(data)
                self.assertEqual(code, EXIT_DAMAGED)
                self.assertFalse(report["whole"])
                self.assertTrue(any(problem in p for p in report["problems"]), report["problems"])
                self.assertIsNone(report["due_by_this_clock"])
                self.assertNotIn("geheim", json.dumps(report, ensure_ascii=False))
                # The readable form says the same.
                text = run_native("inspect", self.dir / "file.exe")
                self.assertEqual(text.returncode, EXIT_DAMAGED)
                self.assertIn("DAMAGED or not a sealed file", text.stdout.decode())

    def test_other_viewer_and_trailing_bytes(self):
        other = bytearray(self.good)
        other[200] ^= 0xFF        # inside the viewer image: another build
        code, report = self.inspect(bytes(other))
        self.assertEqual(code, EXIT_NOT_YET)
        self.assertEqual(report["viewer"], "unknown viewer build")
        self.assertEqual(report["viewer_sha256"],
                         hashlib.sha256(bytes(other[:VIEWER.stat().st_size])).hexdigest())
        code, report = self.inspect(self.good + b"@AAA tail")
        self.assertEqual(code, EXIT_NOT_YET)
        self.assertTrue(report["whole"])
        self.assertEqual(report["notes"], ["9 bytes after the closing marker (the viewer ignores them)"])


# -- the Windows console build under Wine --

@unittest.skipUnless(VESPERIN_EXE and VESPERIN and VIEWER, "vesperin.exe, vesperin or viewer.exe not built")
class ConsoleBuildUnderWine(E2ETestCase):
    def wine(self, *args, cwd):
        # Without a controlling terminal, as under CI: no console to ask at.
        done = subprocess.run(["wine", str(VESPERIN_EXE), *args], cwd=cwd, env=self.env.environ,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=120, start_new_session=True)
        return done.returncode, done.stdout.decode("utf-8"), done.stderr.decode("utf-8", "replace")

    def test_seal_and_inspect_with_korean_file_names(self):
        work = self.dir / "work"
        work.mkdir()
        (work / "편지.txt").write_text(LETTER_UTF8, encoding="utf-8")
        (work / "암호.txt").write_text("secret\n", encoding="utf-8")
        code, out, err = self.wine("seal", "편지.txt", "--opens", "2099-02-03T04:05:06+08:00",
                                   "--password-file", "암호.txt", "-o", "봉인된 편지.exe", cwd=work)
        self.assertEqual(code, EXIT_OK, err)
        self.assertIn("opens:     2099年2月3日4时5分6秒  ", out)
        sealed = work / "봉인된 편지.exe"
        data = sealed.read_bytes()
        self.assertTrue(data.startswith(VIEWER.read_bytes()))
        seal = rules.Seal(data)
        self.assertEqual((seal.password, seal.stamp, seal.message), (b"secret", gbk("2099年2月3日4时5分6秒"), LETTER_GBK))

        # Both builds read the same text into the same bytes.
        native = run_native("seal", work / "편지.txt", "--opens", "2099-02-03T04:05:06+08:00", "-o", work / "n.exe")
        self.assertEqual(native.returncode, EXIT_OK, native.stderr)
        self.assertEqual(rules.Seal((work / "n.exe").read_bytes()).message, seal.message)

        code, out, err = self.wine("inspect", "--json", "봉인된 편지.exe", cwd=work)
        self.assertEqual(code, EXIT_NOT_YET, err)
        report = json.loads(out)
        self.assertEqual(report["file"], "봉인된 편지.exe")
        self.assertEqual((report["whole"], report["viewer"], report["password_set"]), (True, "this build", True))
        self.assertEqual(report["opens_utc"], "2099-02-02T20:05:06Z")
        self.assertEqual(report["letter_bytes"], len(LETTER_GBK))

    def test_refusals_and_damage(self):
        work = self.dir / "work"
        work.mkdir()
        (work / "emoji.txt").write_text("好\n信😀", encoding="utf-8")
        (work / "viewer.exe").write_bytes(VIEWER.read_bytes())
        code, out, err = self.wine("seal", "emoji.txt", "--opens", "2031-02-03", cwd=work)
        self.assertEqual(code, EXIT_REFUSED)
        self.assertIn("emoji.txt, line 2, column 2: U+1F600 😀 cannot be written in GBK", err)
        (work / "ok.txt").write_text("好", encoding="utf-8")
        code, out, err = self.wine("seal", "ok.txt", "--opens", "2031-02-03", "--ask-password", cwd=work)
        self.assertEqual(code, EXIT_USAGE)
        self.assertIn("--ask-password needs a terminal", err)
        code, out, err = self.wine("inspect", "viewer.exe", cwd=work)
        self.assertEqual(code, EXIT_DAMAGED, err)
        self.assertIn('no "@AAA" marker: not a sealed file', out)
        self.assertEqual(sorted(p.name for p in work.iterdir()), ["emoji.txt", "ok.txt", "viewer.exe"])

    def test_files_too_large_are_refused_before_they_are_read(self):
        # Sparse files: the 32-bit console must refuse them by their size, not
        # try to hold gigabytes first (1.5 GiB cannot be allocated there).
        work = self.dir / "work"
        work.mkdir()
        (work / "ok.txt").write_text("好", encoding="utf-8")
        for size in (512 * 2**20 + 1, 3 * 2**29, 5 * 2**30):
            big = work / "big.bin"
            with open(big, "wb") as f:
                f.truncate(size)
            for args in (["inspect", "big.bin"], ["seal", "big.bin", "--opens", "2031-02-03"],
                         ["seal", "ok.txt", "--opens", "2031-02-03", "--password-file", "big.bin"]):
                with self.subTest(size=size, args=args):
                    code, out, err = self.wine(*args, cwd=work)
                    self.assertEqual(code, EXIT_UNREADABLE, err)
                    self.assertIn("cannot read big.bin: larger than 512 MiB", err)
                    self.assertEqual(out, "")
            big.unlink()
        self.assertEqual(sorted(p.name for p in work.iterdir()), ["ok.txt"])

    @unittest.skipUnless(HOLDFILE, "holdfile.exe not built (scripts/e2e.sh builds it)")
    def test_a_target_held_open_keeps_its_bytes(self):
        # Another program has the earlier sealed file open without sharing:
        # the system refuses to replace it, and nothing else is left behind.
        work = self.dir / "work"
        work.mkdir()
        (work / "letter.txt").write_text("信", encoding="utf-8")
        (work / "pw.txt").write_text(PASSWORD + "\n", encoding="utf-8")
        (work / SEALED_NAME).write_bytes(b"the earlier sealed file")
        holder = self.hold(work / SEALED_NAME, share="r")
        code, out, err = self.wine("seal", "letter.txt", "--opens", "2031-02-03", "--password-file", "pw.txt",
                                   cwd=work)
        holder.stop()
        self.assertEqual(code, EXIT_WRITE, err)
        self.assertIn(f'cannot write "{SEALED_NAME}": in use by another program', err)
        self.assertIn("nothing was changed", err)
        self.assertNotIn(PASSWORD, out + err)
        self.assertEqual((work / SEALED_NAME).read_bytes(), b"the earlier sealed file")
        self.assertEqual(sorted(p.name for p in work.iterdir()), sorted(["letter.txt", "pw.txt", SEALED_NAME]))

    @unittest.skipUnless(CP936_TABLE, "cp936_table.exe not built (scripts/e2e.sh builds it)")
    def test_code_page_936_table_is_the_native_one(self):
        done = subprocess.run(["wine", str(CP936_TABLE)], env=self.env.environ, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=300)
        self.assertEqual(done.returncode, 0)
        lines = [line for line in done.stdout.decode().replace("\r", "").split("\n") if line]
        self.assertIn("20AC 80", lines)
        kept = "".join(line + "\n" for line in lines if not 0xE000 <= int(line[:4], 16) <= 0xF8FF)
        self.assertEqual(hashlib.sha256(kept.encode()).hexdigest(), CP936_DIGEST)


# -- bad input, natively --

PASSWORD = "Zq7wx口令"           # never in any output
DASH_PASSWORD = "Zq7wx----Pk9vy"  # nor either half of it


@unittest.skipUnless(VESPERIN, "vesperin (build/native) not built")
class BadInput(unittest.TestCase):
    def setUp(self):
        self.dir = Path(tempfile.mkdtemp(prefix="vesperin-bad-"))
        self.addCleanup(shutil.rmtree, self.dir, True)
        d = self.dir
        (d / "letter.txt").write_text("信\n", encoding="utf-8")
        (d / "pw.txt").write_text(PASSWORD + "\n", encoding="utf-8")
        (d / "dash.txt").write_text(DASH_PASSWORD + "\n", encoding="utf-8")
        (d / "ends.txt").write_text("Zq7wx-\n", encoding="utf-8")
        (d / "mark.txt").write_text("  %%  \n", encoding="utf-8")
        (d / "emoji-pw.txt").write_text("Zq7wx😀\n", encoding="utf-8")
        (d / "emoji.txt").write_text("好\n信😀", encoding="utf-8")
        (d / "korean.txt").write_text("안녕", encoding="utf-8")
        (d / "latin1.txt").write_bytes("café".encode("latin-1"))
        (d / "folder").mkdir()
        # An earlier sealed file that no failure may touch.
        (d / SEALED_NAME).write_bytes(b"the earlier sealed file")

    def test_every_bad_input_says_so_in_one_line(self):
        seal = ["seal", "letter.txt", "--opens", "2031-02-03T04:05:06+08:00", "--password-file", "pw.txt"]
        cases = [
            # (name, arguments, exit code, what the error says)
            ("no command", [], EXIT_USAGE, "Usage: vesperin"),
            ("unknown command", ["unseal"], EXIT_USAGE,
             'unknown command "unseal"; the commands are seal, open, reseal, export and inspect'),
            ("unknown top option", ["--frobnicate"], EXIT_USAGE, 'unknown option "--frobnicate"'),
            ("seal: unknown option", seal + ["--frobnicate"], EXIT_USAGE, "unknown option or extra argument: --frobnicate"),
            ("seal: no letter", ["seal", "--opens", "2031-02-03"], EXIT_USAGE, "MESSAGE_FILE is required"),
            ("seal: no date", ["seal", "letter.txt"], EXIT_USAGE, "--opens is required"),
            ("seal: date without value", ["seal", "letter.txt", "--opens"], EXIT_USAGE, "--opens"),
            ("seal: bad date", seal[:3] + ["2031-02-30T09:00"] + seal[4:], EXIT_USAGE,
             'bad date "2031-02-30T09:00": February 2031 has 28 days'),
            ("seal: no date at all", seal[:3] + ["next spring"] + seal[4:], EXIT_USAGE, 'bad date "next spring"'),
            ("seal: bad offset", seal[:3] + ["2031-02-03T09:00+25:00"] + seal[4:], EXIT_USAGE, 'bad offset "+25:00"'),
            ("seal: offset without minutes", seal[:3] + ["2031-02-03T09:00+8"] + seal[4:], EXIT_USAGE, 'bad offset "+8"'),
            ("seal: both password options", seal + ["--ask-password"], EXIT_USAGE,
             "either --password-file or --ask-password, not both"),
            ("seal: asked without a terminal", seal[:4] + ["--ask-password"], EXIT_USAGE,
             "--ask-password needs a terminal"),
            ("seal: bad encoding", seal + ["--encoding", "latin1"], EXIT_USAGE, "--encoding"),
            ("seal: missing letter", ["seal", "nowhere.txt"] + seal[2:], EXIT_UNREADABLE, "cannot read nowhere.txt: no such file"),
            ("seal: letter is a folder", ["seal", "folder"] + seal[2:], EXIT_UNREADABLE, "cannot read folder: is a folder"),
            ("seal: unreadable letter", ["seal", "/proc/self/mem"] + seal[2:], EXIT_UNREADABLE, "cannot read /proc/self/mem: "),
            ("seal: missing password file", seal[:5] + ["nowhere.txt"], EXIT_UNREADABLE, "cannot read nowhere.txt"),
            ("seal: output folder missing", seal + ["-o", "nowhere/x.exe"], EXIT_WRITE, 'output folder "nowhere" does not exist'),
            ("seal: output is a folder", seal + ["-o", "folder"], EXIT_WRITE, 'output "folder" is a folder'),
            ("seal: output names no file", seal + ["-o", "folder/"], EXIT_WRITE, "names no file"),
            # An empty value is no value: never a letter sealed without its password.
            ("seal: an empty password file name", seal[:5] + [""], EXIT_USAGE,
             "--password-file: an empty value names nothing"),
            ("seal: an empty output name", seal + ["-o", ""], EXIT_USAGE, "--output: an empty value names nothing"),
            # Never written over what it reads: the letter's only copy, or its password.
            ("seal: output is the letter", seal + ["-o", "letter.txt"], EXIT_USAGE,
             "-o letter.txt is the same file as letter.txt, which seal reads"),
            ("seal: output is the password file by another path", seal + ["-o", "./pw.txt"], EXIT_USAGE,
             "-o ./pw.txt is the same file as pw.txt, which seal reads"),
            ("seal: letter GBK cannot hold", ["seal", "emoji.txt"] + seal[2:], EXIT_REFUSED,
             "emoji.txt, line 2, column 2: U+1F600 😀 cannot be written in GBK (code page 936); nothing was written"),
            ("seal: Korean letter", ["seal", "korean.txt"] + seal[2:], EXIT_REFUSED, "line 1, column 1: U+C548 안"),
            ("seal: letter not UTF-8", ["seal", "latin1.txt"] + seal[2:], EXIT_REFUSED,
             "line 1, column 4: bytes that are not UTF-8 (E9); give --encoding gbk"),
            ("seal: password with ----", seal[:5] + ["dash.txt"], EXIT_REFUSED, 'the password contains "----"'),
            ("seal: password ending in -", seal[:5] + ["ends.txt"], EXIT_REFUSED, 'the password ends in "-"'),
            ("seal: password that is the no-password mark", seal[:5] + ["mark.txt"], EXIT_REFUSED,
             'the mark a sealed file uses for "no password"'),
            ("seal: password GBK cannot hold", seal[:5] + ["emoji-pw.txt"], EXIT_REFUSED,
             "the password in emoji-pw.txt, character 6: cannot be written in GBK"),
            ("inspect: no file", ["inspect"], EXIT_USAGE, "SEALED_FILE is required"),
            ("inspect: unknown option", ["inspect", "x.exe", "--xml"], EXIT_USAGE, "unknown option or extra argument: --xml"),
            ("inspect: missing file", ["inspect", "nowhere.exe"], EXIT_UNREADABLE, "cannot read nowhere.exe: no such file"),
            ("inspect: a folder", ["inspect", "folder"], EXIT_UNREADABLE, "cannot read folder: is a folder"),
            ("inspect: unreadable file", ["inspect", "/proc/self/mem"], EXIT_UNREADABLE, "cannot read /proc/self/mem: "),
        ]
        before = listing(self.dir)
        for name, args, code, says in cases:
            with self.subTest(name):
                done = run_native(*args, cwd=self.dir)
                err = done.stderr.decode()
                self.assertEqual(done.returncode, code, err)
                self.assertIn(says, err)
                if code != EXIT_USAGE or args:
                    self.assertEqual(err.count("\n"), 1, err)
                self.assertEqual(done.stdout, b"")
                for secret in (PASSWORD, "Zq7wx", "Pk9vy", "口令", "%%"):
                    self.assertNotIn(secret, err + done.stdout.decode())
                self.assertEqual(listing(self.dir), before, "nothing written")
                self.assertEqual((self.dir / SEALED_NAME).read_bytes(), b"the earlier sealed file")

    def test_a_folder_that_takes_no_files(self):
        # Real refusals of the system (each step's failure is a unit test):
        # /proc takes no new file, so not even the temporary one is made.
        done = run_native("seal", "letter.txt", "--opens", "2031-02-03", "--password-file", "pw.txt",
                          "-o", "/proc/sealed.exe", cwd=self.dir)
        err = done.stderr.decode()
        self.assertEqual(done.returncode, EXIT_WRITE, err)
        self.assertIn('cannot create a temporary file in "/proc"', err)
        self.assertNotIn(PASSWORD, err + done.stdout.decode())
        self.assertEqual((self.dir / SEALED_NAME).read_bytes(), b"the earlier sealed file")

    def test_success_overwrites_and_prints_no_password(self):
        done = run_native("seal", "letter.txt", "--opens", "2013-05-01T14:05:09+08:00", "--password-file", "pw.txt",
                          cwd=self.dir)
        self.assertEqual(done.returncode, EXIT_OK, done.stderr)
        out, err = done.stdout.decode(), done.stderr.decode()
        self.assertIn("opens:     2013年5月1日14时5分9秒  ", out)
        self.assertIn("the opening moment has passed: the sealed file opens at once (after the password)", err)
        self.assertNotIn(PASSWORD, out + err)
        self.assertEqual(rules.Seal((self.dir / SEALED_NAME).read_bytes()).password, gbk(PASSWORD))

        done = run_native("inspect", SEALED_NAME, cwd=self.dir)
        self.assertEqual(done.returncode, EXIT_OK)
        self.assertIn("Due now:      yes by this computer's clock (only an estimate", done.stdout.decode())
        self.assertNotIn(PASSWORD, done.stdout.decode())

    def test_local_time_without_an_offset(self):
        # New York's summer time: 09:00 there is 13:00 UTC, 21:00 on the viewer's clock.
        cases = [
            ("America/New_York", "2031-07-01T09:00", EXIT_OK, "opens:     2031年7月1日21时  "),
            ("America/New_York", "2031-03-09T02:30", EXIT_USAGE,
             "2031-03-09T02:30:00 does not exist in the local time zone"),
            ("Asia/Shanghai", "2031-07-01", EXIT_OK, "opens:     2031年7月1日  "),
        ]
        for tz, opens, code, says in cases:
            with self.subTest(tz=tz, opens=opens):
                done = run_native("seal", "letter.txt", "--opens", opens, "-o", "tz.exe", cwd=self.dir,
                                  env={"TZ": tz})
                self.assertEqual(done.returncode, code, done.stderr)
                self.assertIn(says, (done.stdout + done.stderr).decode())

    def test_standard_input_and_gbk_files(self):
        done = run_native("seal", "-", "--opens", "2031-02-03", "-o", "stdin.exe", cwd=self.dir,
                          stdin=open(self.dir / "letter.txt", "rb"))
        self.assertEqual(done.returncode, EXIT_OK, done.stderr)
        self.assertEqual(rules.Seal((self.dir / "stdin.exe").read_bytes()).message, gbk("信\r\n"))
        (self.dir / "gbk.txt").write_bytes(gbk("信\n") + b"\x80")
        done = run_native("seal", "gbk.txt", "--encoding", "gbk", "--opens", "2031-02-03", "-o", "gbk.exe",
                          cwd=self.dir)
        self.assertEqual(done.returncode, EXIT_OK, done.stderr)
        self.assertEqual(rules.Seal((self.dir / "gbk.exe").read_bytes()).message, gbk("信\n") + b"\x80")


@unittest.skipUnless(VESPERIN, "vesperin (build/native) not built")
class AskPassword(unittest.TestCase):
    """--ask-password at a real (pseudo) terminal: asked twice, never echoed."""

    def setUp(self):
        self.dir = Path(tempfile.mkdtemp(prefix="vesperin-tty-"))
        self.addCleanup(shutil.rmtree, self.dir, True)
        (self.dir / "letter.txt").write_text("信", encoding="utf-8")

    def run_at_terminal(self, answers):
        master, slave = os.openpty()

        def take_terminal():  # in the child, a session leader already
            fcntl.ioctl(slave, termios.TIOCSCTTY, 0)

        proc = subprocess.Popen([str(VESPERIN), "seal", "letter.txt", "--opens", "2031-02-03", "--ask-password"],
                                cwd=self.dir, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, start_new_session=True, pass_fds=(slave,),
                                preexec_fn=take_terminal)
        os.close(slave)
        shown = b""
        deadline = time.monotonic() + 30
        try:
            for asked, answer in enumerate(answers):
                while shown.count(b"Password") <= asked and time.monotonic() < deadline:
                    ready, _, _ = select.select([master], [], [], 0.5)
                    if ready:
                        shown += os.read(master, 1024)
                os.write(master, answer.encode() + b"\n")
            out, err = proc.communicate(timeout=30)
            while True:
                ready, _, _ = select.select([master], [], [], 0.2)
                if not ready:
                    break
                try:
                    chunk = os.read(master, 1024)
                except OSError:
                    break
                if not chunk:
                    break
                shown += chunk
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait(10)
            os.close(master)
        return proc.returncode, out.decode(), err.decode(), shown.decode("utf-8", "replace")

    def test_typed_twice_without_echo(self):
        code, out, err, shown = self.run_at_terminal([PASSWORD, PASSWORD])
        self.assertEqual(code, EXIT_OK, err)
        self.assertIn("Password: ", shown)
        self.assertIn("Password again: ", shown)
        self.assertNotIn(PASSWORD, shown + out + err)
        self.assertEqual(rules.Seal((self.dir / SEALED_NAME).read_bytes()).password, gbk(PASSWORD))

    def test_two_different_entries_write_nothing(self):
        code, out, err, shown = self.run_at_terminal([PASSWORD, PASSWORD + "x"])
        self.assertEqual(code, EXIT_REFUSED)
        self.assertIn("the two passwords typed differ; nothing was written", err)
        self.assertNotIn(PASSWORD, shown + out + err)
        self.assertFalse((self.dir / SEALED_NAME).exists())


if __name__ == "__main__":
    unittest.main()
