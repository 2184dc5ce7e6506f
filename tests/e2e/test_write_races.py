"""Two programs writing the same file at the same moment, and a builder or a
vesperin.exe killed in the middle of a write.

Two builders sealing into one folder (the same builder started twice, and
two copies side by side), and two programs saving data.txt at once (two
builders, and a builder beside an opened sealed file), each pair pressed
together with a random offset between the two presses. After every trial:
exactly one whole file that one of them wrote (or the earlier one, when
both failed), a success message only from a program whose bytes are that
file, a failure message naming its cause from the other, and no temporary
file left beside it.

E2E_TRIALS sets the number of trials of each table (split over its kinds
and sizes), E2E_KILLS the number of killed writes, E2E_SEED the random
seed (printed, so a failing run can be repeated); scripts/trials.sh runs
the long series. Every trial's outcome is counted and printed.

The console program vesperin.exe writes through the builder's own safe
write and is put through the same trials: two `vesperin.exe seal` into one
target at once (each started first and held at its standard input, from
which it reads the letter, so the two writes start within the random
offset of each other), and one killed mid-write.
"""

import collections
import os
import random
import subprocess
import sys
import time
import unittest

import reading_rules as rules
from harness import (HOLDFILE, SEALED, SEALED_NAME, SEALING_TITLE, WAIT_WINDOW_TITLE, E2ETestCase, find_program, gbk,
                     wait_for)
from ids import (IDC_MAIN_EDIT, IDC_PROMPT_CONFIRM, IDC_PROMPT_PASSWORD, IDC_SEALING_CONFIRM, IDC_SEALING_PASSWORD,
                 IDM_SAVE, IDM_SEAL)
from timeserver import Reply, TimeServer

BUILDER = find_program("builder.exe")
VIEWER = find_program("viewer.exe")
VESPERIN_EXE = find_program("vesperin.exe")

TRIALS = int(os.environ.get("E2E_TRIALS") or 12)
KILLS = int(os.environ.get("E2E_KILLS") or 4)
SEED = int(os.environ.get("E2E_SEED") or random.SystemRandom().randrange(1 << 32))

TEMPORARY_MARK = ".~vesperin"
SEAL_FAILED = (gbk("生成失败：无法写入程序目录下的 已经生成加密文件_请改名.exe（"),
               gbk("），原来的文件没有改动，文件没有生成。"))
SAVED = gbk("信息已保存到程序同目录内 文件名：data.txt")
SAVE_FAILED = (gbk("保存失败：无法写入程序同目录内的 data.txt（"), gbk("），原来的文件没有改动。"))
IN_USE = "文件正被其他程序使用"
PROMPT_TITLE = gbk("请输入密码")
CAPTION = gbk("Vesperin V1.1  -  Quillmere")
WAIT_TITLE = WAIT_WINDOW_TITLE

# Wine's edit box takes a 1 MB text in half a second but more than a minute
# for 2 MB, so 1 MB is the large letter (a sealed file of 2 MB).
SMALL, LARGE = 200_000, 1_000_000
SIZES = {"0.2 MB": SMALL, "1 MB": LARGE}
# Opening moment of every viewer run here: long after any sealing day.
LATE_DATE = "Fri, 01 Jan 2100 00:00:00 GMT"


def letter(tag, size):
    """A letter of about `size` bytes whose first line names its writer:
    long lines of Chinese and ASCII, few enough for the edit box to take
    megabytes at once."""
    filler = gbk("见字如面，") * 40 + b"0123456789" * 10
    lines = [tag + gbk("的信\r\n")]
    total = len(lines[0])
    n = 0
    while total < size:
        line = gbk("第%d段 " % n) + tag + b" " + filler + b"\r\n"
        lines.append(line)
        total += len(line)
        n += 1
    return b"".join(lines)


def fast_decipher(cipher):
    """rules.decipher for the cipher the programs write, fast enough for
    megabytes: the masks repeat every nine bytes (the key's position runs
    1..9 and the salt's 1..3), and a written cipher is upper-case hex.
    None when the cipher is not of the written form, or holds a zero byte
    (the slow rules would drop it)."""
    if len(cipher) < rules.SALT_LENGTH or (len(cipher) - rules.SALT_LENGTH) % 2:
        return None
    salt, rest = cipher[:rules.SALT_LENGTH], cipher[rules.SALT_LENGTH:]
    try:
        data = bytes.fromhex(rest.decode("ascii"))
    except ValueError:
        return None
    period = bytes(rules._masks(9, salt))
    assert period == bytes(rules._masks(18, salt))[9:], "the masks repeat every nine bytes"
    masks = (period * (len(data) // 9 + 1))[:len(data)]
    plain = (int.from_bytes(data, "big") ^ int.from_bytes(masks, "big")).to_bytes(len(data), "big")
    return None if b"\0" in plain else plain


def read_sealed(data, image):
    """(password, message) of a whole sealed file, or None when the file is
    not one: the viewer image, the markers, the ciphers in the written form,
    and nothing after the closing marker."""
    if not data.startswith(image):
        return None
    payload = data[len(image):]
    body = rules.payload_body(payload)
    if not payload.startswith(rules.OPEN_MARKER) or payload != rules.OPEN_MARKER + body + rules.CLOSE_MARKER:
        return None
    header = rules.header_cipher(body)
    message = rules.message_cipher(body)
    if body != header + rules.HEADER_END + message:
        return None
    if not (rules.is_written_cipher(header) and rules.is_written_cipher(message)):
        return None
    password, _ = rules.split_header(rules.decipher(header))
    plain = fast_decipher(message)
    return None if plain is None else (password, plain)


def read_notes(data):
    """The text of a whole data.txt (a written cipher), or None."""
    if not rules.is_written_cipher(data):
        return None
    return fast_decipher(data)


def failure_cause(text, frame):
    """The cause a failure message names, or None when text is not the
    failure message of this write."""
    start, end = frame
    if text.startswith(start) and text.endswith(end) and len(text) > len(start) + len(end):
        return text[len(start):-len(end)].decode("gbk")
    return None


class Writer:
    """One running program in the race: its main window, its Windows id
    and (when sealing) its sealing dialog."""

    def __init__(self, name, program, main, winpid):
        self.name = name
        self.program = program
        self.main = main
        self.winpid = winpid
        self.dialog = None


class RaceCase(E2ETestCase):
    rng = None
    outcomes = None

    @classmethod
    def setUpClass(cls):
        cls.rng = random.Random(f"{SEED}:{cls.__name__}")
        cls.outcomes = collections.Counter()
        print(f"\n{cls.__name__}: seed {SEED} (E2E_SEED), {TRIALS} trials a table (E2E_TRIALS), "
              f"{KILLS} killed writes (E2E_KILLS)", file=sys.stderr, flush=True)

    @classmethod
    def tearDownClass(cls):
        for outcome, count in sorted(cls.outcomes.items()):
            print(f"  {count:4d}  {outcome}", file=sys.stderr)
        sys.stderr.flush()

    def listing(self, folder=None):
        return sorted(p.name for p in (folder or self.dir).iterdir())

    def temporaries(self, folder=None):
        return [name for name in self.listing(folder) if TEMPORARY_MARK in name]

    def tables(self, kinds):
        """The rows of a race table: every kind of pair with every letter
        size, the TRIALS shared out among them, each row in a folder of its
        own. Yields (kind, size name, trials, folder); rows given no trial
        are left out."""
        rows = [(kind, size) for kind in kinds for size in SIZES]
        for index, (kind, size_name) in enumerate(rows):
            count = TRIALS // len(rows) + (index < TRIALS % len(rows))
            if count == 0:
                continue
            folder = self.dir / f"{index}"
            folder.mkdir()
            yield kind, size_name, count, folder

    def start_pair(self, kind, folder):
        """Two programs in one folder: "same builder twice" runs one
        builder.exe twice, "two copies" a builder.exe and a copy of it,
        "builder and viewer" a builder.exe beside an opened sealed file."""
        first = self.env.program(BUILDER, folder)
        first.start()
        a_main = first.window()
        a = Writer("A", first, a_main, first.winpid)
        if kind == "same builder twice":
            second = self.env.program(first.exe, folder, copy=False).start()
            b_main = wait_for(lambda: next((w for w in self.driver.windows(cls="#32770", visible=True)
                                            if w.hwnd != a_main.hwnd and w.pid != a.winpid
                                            and w.title == a_main.title), None),
                              timeout=30, interval=0.1, message="the second builder's window")
            self.driver.settle(b_main.hwnd)
            b = Writer("B", second, b_main, b_main.pid)
        elif kind == "two copies":
            second = self.env.program(BUILDER, folder, name="builder - copy.exe")
            second.start()
            b = Writer("B", second, second.window(), second.winpid)
        else:
            sealed = folder / "sealed.exe"
            sealed.write_bytes(rules.sealed_file(VIEWER.read_bytes(), rules.seal_header(b"", gbk("2013年1月1日")),
                                                 gbk("信")))
            server = TimeServer(Reply.date(LATE_DATE), lifetime=1800).start()
            self.addCleanup(server.stop)
            second = self.env.program(sealed, folder, copy=False).start(env={"http_proxy": server.url})
            main = wait_for(lambda: next((w for w in self.driver.windows(cls="#32770", pid=second.winpid,
                                                                          visible=True)
                                          if w.title == CAPTION), None),
                            timeout=45, interval=0.1, message="the viewer's main window")
            self.driver.settle(main.hwnd)
            b = Writer("B", second, main, second.winpid)
        return a, b

    def race(self, writers, press, offset):
        """Presses for each writer with `offset` seconds between the two
        presses (the order chosen at random), then collects each one's
        message box: {writer name: box text}."""
        first, second = writers if self.rng.random() < 0.5 else writers[::-1]
        press(first)
        if offset > 0:
            time.sleep(offset)
        press(second)
        texts = {}
        for w in writers:
            box = self.driver.msgbox(pid=w.winpid, timeout=60)
            texts[w.name] = box.text
            self.driver.dismiss(box)
        return texts

    def judge_kill(self, target, before, image, password, letter_bytes, left_over, program):
        """After a writer of (password, letter_bytes) was killed: the target is
        the file before or the new one whole, and what it left beside it is
        a temporary file of this target. Counts the outcome and returns the
        target's bytes now."""
        data = target.read_bytes()
        if data == before:
            state = "the old file"
        else:
            self.assertEqual(read_sealed(data, image), (password, letter_bytes), "neither old nor new whole")
            state = "the new file"
        stale = self.temporaries()
        for name in stale:
            self.assertTrue(name.startswith(SEALED_NAME + TEMPORARY_MARK) and name.endswith(".tmp"), name)
        sizes = ", ".join(f"{(self.dir / n).stat().st_size} bytes" for n in stale if n not in left_over)
        left_over.update(stale)
        self.outcomes[f"killed {program} left {state}; its temporary file: {sizes or 'none'}"] += 1
        return data

    def check_next_seal_cleans_up(self, seal_new, image, left_over):
        """The next seal after the kills removes the stale temporary files of
        its target, but not one that a running writer still holds nor those
        of another target. seal_new() seals the letter 新的信 with the
        password "new"."""
        # Temporary files other running writers are still writing: one held
        # sharing deletion only, as a writer holds its own so that it can
        # rename it, one held by a program that shares reading and writing.
        live = [self.dir / (SEALED_NAME + TEMPORARY_MARK + name) for name in ("0badcafe.tmp", "0badf00d.tmp")]
        holders = []
        for path, share in zip(live, ("d", "rw")):
            path.write_bytes(b"still being written")
            holders.append(self.hold(path, share))
        # A stale one of a writer that died before the kills above.
        stale = self.dir / (SEALED_NAME + TEMPORARY_MARK + "00c0ffee.tmp")
        stale.write_bytes(b"left by a crash")
        # Data.txt's own leftovers are another target's: not this write's to judge.
        other = self.dir / ("data.txt" + TEMPORARY_MARK + "0000beef.tmp")
        other.write_bytes(b"another target's")
        seal_new()
        self.assertEqual(read_sealed((self.dir / SEALED_NAME).read_bytes(), image), (b"new", gbk("新的信")))
        self.assertEqual(self.temporaries(), sorted([path.name for path in live] + [other.name]),
                         f"{len(left_over)} left by the kills, one stale, two live, one of data.txt")
        for path in live:
            self.assertEqual(path.read_bytes(), b"still being written")
        # Not merely listed while held: a removal the system left pending
        # would take them once their writers let go.
        for holder in holders:
            holder.stop()
        self.assertEqual(self.temporaries(), sorted([path.name for path in live] + [other.name]))

    def judge(self, causes, in_use, on_disk):
        """The invariants of one trial; returns the outcome to count.

        causes: each writer's failure cause as it named it, None for a
        success; in_use: the words for the one true cause here, the other
        program having the file open; on_disk: whose bytes the file now is
        ("A", "B", "earlier"), or None when it is none of them whole."""
        failed = {name: cause for name, cause in causes.items() if cause is not None}
        for name, cause in failed.items():
            self.assertEqual(cause, in_use, f"{name} blamed {cause!r}")
        succeeded = sorted(n for n in causes if n not in failed)
        self.assertIsNotNone(on_disk, "the file is not whole")
        if succeeded:
            # The file is the bytes of one who said so; nobody claims bytes
            # that are not there (the other success was replaced after it).
            self.assertIn(on_disk, succeeded, f"the file is {on_disk}'s, but {succeeded} said it was written")
        else:
            self.assertEqual(on_disk, "earlier", "both failed, yet the earlier file changed")
        said = "; ".join(f"{n} failed: {failed[n]}" for n in sorted(failed))
        return f"{'+'.join(succeeded) or 'none'} succeeded" + (f", {said}" if said else "") + f", file by {on_disk}"

    def box_causes(self, texts, success, frame):
        """Each writer's failure cause from its message box (None for the
        success message); any other text fails the trial."""
        causes = {}
        for name, text in texts.items():
            causes[name] = None if text == success else failure_cause(text, frame)
            if text != success:
                self.assertIsNotNone(causes[name], f"{name} said {text.decode('gbk', 'replace')!r}")
        return causes


@unittest.skipUnless(BUILDER and VIEWER, "builder.exe or viewer.exe not built")
class TwoBuildersSealingAtOnceTests(RaceCase):
    def test_one_whole_sealed_file_and_truthful_messages(self):
        image = VIEWER.read_bytes()
        sample = None
        for kind, size_name, count, folder in self.tables(("same builder twice", "two copies")):
            size = SIZES[size_name]
            a, b = self.start_pair(kind, folder)
            letters = {"A": letter(b"A", size), "B": letter(b"B", size)}
            for w in (a, b):
                self.driver.set_text(w.main.hwnd, letters[w.name], id=IDC_MAIN_EDIT)
                self.driver.command(w.main.hwnd, IDM_SEAL)
                w.dialog = self.driver.find(cls="#32770", title=SEALING_TITLE, pid=w.winpid, timeout=60)
                self.driver.settle(w.dialog.hwnd)
            target = folder / SEALED_NAME
            # The earlier file that no failing builder may take away.
            self.driver.set_text(a.dialog.hwnd, b"earlier", id=IDC_SEALING_PASSWORD)
            self.driver.click(a.dialog.hwnd, id=IDC_SEALING_CONFIRM)
            box = self.driver.msgbox(pid=a.winpid, timeout=60)
            self.driver.dismiss(box)
            self.assertEqual(box.text, SEALED)
            earlier = target.read_bytes()
            expected_listing = self.listing(folder)

            for trial in range(count):
                offset = self.rng.uniform(0, 0.06 if size == LARGE else 0.01)
                label = f"{kind}, {size_name}, trial {trial}, offset {offset * 1000:.0f} ms, seed {SEED}"
                with self.subTest(label):
                    passwords = {w.name: f"{w.name}{trial}".encode() for w in (a, b)}
                    for w in (a, b):
                        self.driver.set_text(w.dialog.hwnd, passwords[w.name], id=IDC_SEALING_PASSWORD)
                    texts = self.race((a, b), lambda w: self.driver.click(w.dialog.hwnd, id=IDC_SEALING_CONFIRM), offset)
                    data = target.read_bytes() if target.is_file() else b""
                    parsed = read_sealed(data, image)
                    on_disk = None
                    if data == earlier:
                        on_disk = "earlier"
                    elif parsed is not None:
                        on_disk = next((n for n in ("A", "B") if parsed == (passwords[n], letters[n])), None)
                    outcome = self.judge(self.box_causes(texts, SEALED, SEAL_FAILED), IN_USE, on_disk)
                    self.outcomes[f"seal, {kind}, {size_name}: {outcome}"] += 1
                    self.assertEqual(self.listing(folder), expected_listing, "no temporary file is left")
                    earlier = data
                    if size == SMALL and on_disk in ("A", "B"):
                        sample = (data, passwords[on_disk], letters[on_disk])
            for w in (a, b):
                self.driver.close(w.dialog.hwnd, wait=True)
                self.driver.close(w.main.hwnd)
                self.assertExitCode(w.program, 0)

        if sample is not None:
            # One of the files, opened as its reader would.
            self.open_in_viewer(*sample)

    def open_in_viewer(self, data, password, message):
        folder = self.dir / "reader"
        folder.mkdir()
        (folder / "sealed.exe").write_bytes(data)
        server = TimeServer(Reply.date(LATE_DATE), lifetime=300).start()
        self.addCleanup(server.stop)
        app = self.env.program(folder / "sealed.exe", folder, copy=False).start(env={"http_proxy": server.url})
        prompt = app.window(title=PROMPT_TITLE, timeout=45)
        self.driver.set_text(prompt.hwnd, password, id=IDC_PROMPT_PASSWORD)
        self.driver.click(prompt.hwnd, id=IDC_PROMPT_CONFIRM)
        main = wait_for(lambda: next((w for w in self.driver.windows(cls="#32770", pid=app.winpid, visible=True)
                                      if w.title == CAPTION), None), timeout=30, interval=0.1,
                        message="the opened letter")
        self.assertTrue(self.driver.text(main.hwnd, id=IDC_MAIN_EDIT) == message, "the letter as sealed")
        self.driver.close(main.hwnd)
        self.assertExitCode(app, 0)


@unittest.skipUnless(BUILDER and VIEWER, "builder.exe or viewer.exe not built")
class TwoSavesAtOnceTests(RaceCase):
    def test_one_whole_data_txt_and_truthful_messages(self):
        for kind, size_name, count, folder in self.tables(("same builder twice", "builder and viewer")):
            size = SIZES[size_name]
            a, b = self.start_pair(kind, folder)
            data_txt = folder / "data.txt"
            data_txt.write_bytes(rules.encipher(gbk("更早的笔记"), b"3C00"))
            earlier = data_txt.read_bytes()
            expected_listing = self.listing(folder)
            bodies = {"A": letter(b"A", size), "B": letter(b"B", size)}

            for trial in range(count):
                offset = self.rng.uniform(0, 0.06 if size == LARGE else 0.01)
                label = f"{kind}, {size_name}, trial {trial}, offset {offset * 1000:.0f} ms, seed {SEED}"
                with self.subTest(label):
                    notes = {w.name: b"%d " % trial + bodies[w.name] for w in (a, b)}
                    for w in (a, b):
                        # Emptied first: Wine's edit box replaces a large
                        # text by another large one a hundred times slower.
                        self.driver.set_text(w.main.hwnd, b"", id=IDC_MAIN_EDIT)
                        self.driver.set_text(w.main.hwnd, notes[w.name], id=IDC_MAIN_EDIT)
                    texts = self.race((a, b), lambda w: self.driver.command(w.main.hwnd, IDM_SAVE), offset)
                    data = data_txt.read_bytes()
                    on_disk = None
                    if data == earlier:
                        on_disk = "earlier"
                    else:
                        text = read_notes(data)
                        on_disk = next((n for n in ("A", "B") if text == notes[n]), None)
                    outcome = self.judge(self.box_causes(texts, SAVED, SAVE_FAILED), IN_USE, on_disk)
                    self.outcomes[f"save, {kind}, {size_name}: {outcome}"] += 1
                    self.assertEqual(self.listing(folder), expected_listing, "no temporary file is left")
                    earlier = data
            for w in (a, b):
                self.driver.close(w.main.hwnd)
                self.assertExitCode(w.program, 0)


@unittest.skipUnless(BUILDER and VIEWER and HOLDFILE, "builder.exe, viewer.exe or holdfile.exe not built")
class KilledWriteTests(RaceCase):
    def test_killed_builder_leaves_a_whole_file_and_the_next_seal_cleans_up(self):
        image = VIEWER.read_bytes()
        target = self.dir / SEALED_NAME
        big = letter(b"K", LARGE)

        def builder_with_dialog(message):
            # One copy, run again and again (nothing copied over a dying image).
            copied = self.dir / BUILDER.name
            app = self.env.program(copied if copied.exists() else BUILDER, self.dir, copy=not copied.exists())
            app.start()
            main = app.window()
            self.driver.set_text(main.hwnd, message, id=IDC_MAIN_EDIT)
            self.driver.command(main.hwnd, IDM_SEAL)
            dialog = app.window(title=SEALING_TITLE, timeout=60)
            return app, main, dialog

        # The file every killed write must leave whole, or replace whole.
        app, main, dialog = builder_with_dialog(gbk("原来的信"))
        self.driver.set_text(dialog.hwnd, b"old", id=IDC_SEALING_PASSWORD)
        self.driver.click(dialog.hwnd, id=IDC_SEALING_CONFIRM)
        box = app.msgbox(timeout=30)
        self.driver.dismiss(box)
        self.assertEqual(box.text, SEALED)
        self.driver.close(dialog.hwnd, wait=True)
        self.driver.close(main.hwnd)
        self.assertExitCode(app, 0)
        before = target.read_bytes()

        left_over = set()
        for trial in range(KILLS):
            # The 2 MB file is written, read back and renamed within some
            # milliseconds under Wine: some kills fall into the write, some
            # after it.
            delay = self.rng.uniform(0, 0.012)
            with self.subTest(f"kill {trial}, {delay * 1000:.0f} ms after the temporary file appeared, seed {SEED}"):
                app, main, dialog = builder_with_dialog(big)
                winpid = app.winpid
                password = b"K%d" % trial
                self.driver.set_text(dialog.hwnd, password, id=IDC_SEALING_PASSWORD)
                inode = target.stat().st_ino
                self.driver.click(dialog.hwnd, id=IDC_SEALING_CONFIRM)
                wait_for(lambda: set(self.temporaries()) - left_over or target.stat().st_ino != inode,
                         timeout=60, interval=0.002, message="the write's temporary file")
                time.sleep(delay)
                app.kill()           # by its own process id
                wait_for(lambda: not self.driver.windows(pid=winpid), timeout=10, message="the builder gone")
                before = self.judge_kill(target, before, image, password, big, left_over, "write")

        opened = {}

        def seal_new():
            app, main, dialog = builder_with_dialog(gbk("新的信"))
            opened.update(app=app, main=main, dialog=dialog)
            self.driver.set_text(dialog.hwnd, b"new", id=IDC_SEALING_PASSWORD)
            self.driver.click(dialog.hwnd, id=IDC_SEALING_CONFIRM)
            box = app.msgbox(timeout=30)
            self.driver.dismiss(box)
            self.assertEqual(box.text, SEALED)

        with self.subTest("the next seal"):
            self.check_next_seal_cleans_up(seal_new, image, left_over)
            self.driver.close(opened["dialog"].hwnd, wait=True)
            self.driver.close(opened["main"].hwnd)
            self.assertExitCode(opened["app"], 0)


# ---- vesperin.exe ----------------------------------------------------------

CONSOLE_OPENS = "2031-02-03T04:05:06+08:00"
CONSOLE_WRITE_FAILED = 6
CONSOLE_IN_USE = "in use by another program"


class ConsoleSeal:
    """One `vesperin.exe seal - ...` under Wine, started and held at its
    standard input until the letter is given."""

    def __init__(self, env, folder, name, password, target=SEALED_NAME):
        self.name = name
        (folder / f"{name}.pw").write_bytes(password + b"\n")
        self.proc = subprocess.Popen(
            ["wine", str(VESPERIN_EXE), "seal", "-", "--encoding", "gbk", "--opens", CONSOLE_OPENS,
             "--password-file", f"{name}.pw", "-o", target],
            cwd=folder, env=env.environ, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            start_new_session=True)

    def give(self, letter):
        """Hands the letter over; the program seals once its input ends."""
        self.proc.stdin.write(letter)
        self.proc.stdin.close()
        self.proc.stdin = None  # so that communicate() does not flush it again

    def finish(self, timeout=120):
        """(exit code, standard error as text)."""
        try:
            out, err = self.proc.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            raise
        return self.proc.returncode, err.decode("utf-8", "replace")

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait(15)


def console_failure_cause(err, target=SEALED_NAME):
    """The cause a failed console write names, or None when err is not the
    one line of a failed write of target."""
    head, tail = f'vesperin seal: cannot write "{target}": ', "; nothing was changed\n"
    if err.startswith(head) and err.endswith(tail) and err.count("\n") == 1:
        return err[len(head):-len(tail)]
    return None


@unittest.skipUnless(VESPERIN_EXE and VIEWER, "vesperin.exe or viewer.exe not built")
class TwoConsoleSealsAtOnceTests(RaceCase):
    def test_one_whole_sealed_file_and_truthful_exit_codes(self):
        image = VIEWER.read_bytes()
        for kind, size_name, count, folder in self.tables(("two vesperin.exe",)):
            size = SIZES[size_name]
            letters = {"A": letter(b"A", size), "B": letter(b"B", size)}
            target = folder / SEALED_NAME
            target.write_bytes(b"the earlier file")
            earlier = target.read_bytes()
            for trial in range(count):
                offset = self.rng.uniform(0, 0.06 if size == LARGE else 0.01)
                label = f"{kind}, {size_name}, trial {trial}, offset {offset * 1000:.0f} ms, seed {SEED}"
                with self.subTest(label):
                    passwords = {n: f"{n}{trial}".encode() for n in ("A", "B")}
                    runs = [ConsoleSeal(self.env, folder, n, passwords[n]) for n in ("A", "B")]
                    expected_listing = sorted(set(self.listing(folder)) | {SEALED_NAME})
                    first, second = runs if self.rng.random() < 0.5 else runs[::-1]
                    first.give(letters[first.name])
                    if offset > 0:
                        time.sleep(offset)
                    second.give(letters[second.name])
                    ended = {run.name: run.finish() for run in runs}
                    data = target.read_bytes()
                    parsed = read_sealed(data, image)
                    on_disk = "earlier" if data == earlier else next(
                        (n for n in ("A", "B") if parsed == (passwords[n], letters[n])), None)
                    outcome = self.judge(self.console_causes(ended), CONSOLE_IN_USE, on_disk)
                    self.outcomes[f"vesperin.exe seal, {size_name}: {outcome}"] += 1
                    self.assertEqual(self.listing(folder), expected_listing, "no temporary file is left")
                    earlier = data

    def console_causes(self, ended):
        """Each run's failure cause: a run ends with 0, or with 6 and the one
        line of a failed write; anything else fails the trial."""
        causes = {}
        for name, (code, err) in ended.items():
            causes[name] = None if code == 0 else console_failure_cause(err)
            if code != 0:
                self.assertEqual(code, CONSOLE_WRITE_FAILED, f"{name}: {err}")
                self.assertIsNotNone(causes[name], f"{name} said {err!r}")
        return causes


@unittest.skipUnless(VESPERIN_EXE and VIEWER and HOLDFILE, "vesperin.exe, viewer.exe or holdfile.exe not built")
class KilledConsoleWriteTests(RaceCase):
    def test_killed_vesperin_leaves_a_whole_file_and_the_next_seal_cleans_up(self):
        image = VIEWER.read_bytes()
        target = self.dir / SEALED_NAME
        big = letter(b"K", LARGE)
        first = ConsoleSeal(self.env, self.dir, "first", b"old")
        first.give(gbk("原来的信"))
        self.assertEqual(first.finish(), (0, ""))
        before = target.read_bytes()
        left_over = set()
        for trial in range(KILLS):
            delay = self.rng.uniform(0, 0.012)
            with self.subTest(f"kill {trial}, {delay * 1000:.0f} ms after the temporary file appeared, seed {SEED}"):
                password = b"K%d" % trial
                run = ConsoleSeal(self.env, self.dir, "killed", password)
                inode = target.stat().st_ino
                run.give(big)
                try:
                    wait_for(lambda: set(self.temporaries()) - left_over or target.stat().st_ino != inode
                             or run.proc.poll() is not None,
                             timeout=60, interval=0.002, message="the write's temporary file")
                    time.sleep(delay)
                finally:
                    run.kill()   # by its own process id
                before = self.judge_kill(target, before, image, password, big, left_over, "vesperin.exe")

        def seal_new():
            last = ConsoleSeal(self.env, self.dir, "next", b"new")
            last.give(gbk("新的信"))
            self.assertEqual(last.finish(), (0, ""))

        with self.subTest("the next seal"):
            self.check_next_seal_cleans_up(seal_new, image, left_over)


if __name__ == "__main__":
    unittest.main()
