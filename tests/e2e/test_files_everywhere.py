"""One letter with files, sealed by every front end that seals and opened
by every reader, each file compared byte for byte under its own name.

The letter: Chinese words and three files, a photo of about 5 MB (a JPEG
ImageMagick draws), a recording of about 2 MB (a WAV tone) and a text with
a Chinese name, sealed to a round of the test chain in the past (tlock-js
checks the round's time by this computer's clock) with a recovery key, so
that age opens it too; the builder's, to the quicknet round whose
signature the tests hold, its clock set back to that round's moment and
slowed (tests/e2e/slowclock.c), and for the strong viewer its age file
wrapped with the loopback relay in place of the public ones. The sealers: the command line, the page (headless
Chromium through tests/page/seal.mjs) and the builder under Wine. The
readers: the strong viewer under Wine (its save into a new folder beside
the sealed file), the command line (`open --files`), the page
(tests/page/open.mjs, each file saved with its own button), Debian's
`age -d -i` with the recovery key then `unzip`, and tlock-js after the
round then `unzip`; the relay is a loopback stand-in of the test chain.

Each pair's outcome goes into build/e2e/files-everywhere-<locale>.md, the
table the test checks row by row.
"""

import math
import shutil
import struct
import subprocess
import tempfile
import unittest
import wave
from pathlib import Path

import harness
from harness import REPO, SEALED_NAME, SLOW_CLOCK, find_program, find_strong_wrap_tool, find_vesperin, slow_clock
from ids import IDC_FILES_SAVE, IDC_MAIN_EDIT, IDC_SEALING_STRONG
from relay import PEERS, QUICKNET_RECORDED, TEST_CHAIN_PATH, Relay, first_round_at_or_after, round_time
from test_builder_strong import (KEY_NAME, QUICKNET_GENESIS, QUICKNET_PERIOD, BuilderStrongCase, add_files,
                                 inspect)
from test_cli_strong import files_in
from test_strong_viewer import SAVED_FILES

VESPERIN = find_vesperin()
STRONG_VIEWER = find_program("strong_viewer.exe")
BUILDER = find_program("builder.exe")
NODE = shutil.which("node")
AGE = shutil.which("age")
AGE_KEYGEN = shutil.which("age-keygen")
UNZIP = shutil.which("unzip")
CONVERT = shutil.which("convert")
PAGE = REPO / "build" / "page-test" / "vesperin.html"
PAGE_IMAGE = REPO / "build" / "page-test" / "viewer-image.exe"

OPENS = "2025-06-01T12:00:00Z"
OPENS_SECONDS = 1748779200
ROUND = first_round_at_or_after(OPENS_SECONDS)
assert round_time(ROUND) == OPENS_SECONDS

WORDS = "给十八岁的你：\n照片和录音都在信里，文字在这封信的最前面。\n爸爸妈妈\n".encode("utf-8")
# The builder's letter is what its edit box holds: lines end in CR LF.
BUILDER_WORDS = WORDS.replace(b"\n", b"\r\n")
# The builder seals to quicknet, whose one signature the tests hold is
# round 12040883's: its clock is set just before that round's moment.
BUILDER_ROUND = 12040883
PHOTO, RECORDING, TEXT = "全家福 2025.jpg", "录音.wav", "给你的话.txt"


def wav_bytes(seconds):
    """A mono 16-bit tone at 44.1 kHz: 88,200 bytes a second."""
    rate = 44100
    frames = b"".join(struct.pack("<h", int(8000 * math.sin(2 * math.pi * 440 * i / rate)))
                      for i in range(rate))
    path = Path(tempfile.mkdtemp(prefix="vesperin-wav-")) / "t.wav"
    with wave.open(str(path), "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(frames * seconds)
    data = path.read_bytes()
    shutil.rmtree(path.parent)
    return data


def make_files(folder):
    """The three files in `folder`; {name: bytes}."""
    photo = folder / PHOTO
    done = subprocess.run([CONVERT, "-seed", "7", "-size", "2200x1500", "plasma:fractal", "-quality", "100",
                           str(photo)], capture_output=True, timeout=120)
    if done.returncode != 0:
        raise harness.HarnessError(f"convert: {done.stderr.decode(errors='replace')}")
    (folder / RECORDING).write_bytes(wav_bytes(24))
    (folder / TEXT).write_bytes("生日快乐！这是我们一起写给你的话。\n".encode("utf-8"))
    return {name: (folder / name).read_bytes() for name in (PHOTO, RECORDING, TEXT)}


def run(argv, cwd, timeout=180):
    done = subprocess.run([str(a) for a in argv], cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=timeout)
    if done.returncode != 0:
        raise AssertionError(f"{Path(str(argv[0])).name} {argv[1] if len(argv) > 1 else ''} exited "
                             f"{done.returncode}: {done.stderr.decode('utf-8', 'replace')[-400:]}")
    return done.stdout


def page_is_built():
    return PAGE.is_file() and PAGE_IMAGE.is_file() and STRONG_VIEWER is not None \
        and PAGE_IMAGE.read_bytes() == STRONG_VIEWER.read_bytes()


class Sealed:
    """A sealed letter and how to reach its round: the relay that serves
    its beacon, its chain's info (None: quicknet, which every reader
    knows), the recovery key's file and the words it holds."""

    def __init__(self, path, relay, chain, key, words):
        self.path, self.relay, self.chain, self.key, self.words = path, relay, chain, key, words

    def chain_args(self):
        return ["--relay", self.relay.url] + (["--chain-info", self.chain] if self.chain else [])


@unittest.skipUnless(VESPERIN and STRONG_VIEWER and BUILDER and NODE and AGE and AGE_KEYGEN and UNZIP and CONVERT,
                     "vesperin, strong_viewer.exe, builder.exe, node, age, unzip or convert missing")
class FilesEverywhere(BuilderStrongCase):
    def setUp(self):
        super().setUp()
        self.work = self.dir / "letters"
        self.work.mkdir()
        self.relay = Relay(latest=ROUND, lifetime=600).start()
        self.addCleanup(self.relay.stop)
        self.quicknet = Relay(recorded=QUICKNET_RECORDED, lifetime=600).start()
        self.addCleanup(self.quicknet.stop)
        shutil.copy(TEST_CHAIN_PATH, self.work / "chain.json")
        (self.work / "words.txt").write_bytes(WORDS)
        (self.work / "files").mkdir()
        self.expected = make_files(self.work / "files")
        self.attach = [self.work / "files" / name for name in (PHOTO, RECORDING, TEXT)]
        run([AGE_KEYGEN, "-o", "key.txt"], self.work)
        self.recipient = run([AGE_KEYGEN, "-y", "key.txt"], self.work).decode().strip()

    # ---- sealers: each gives a strong sealed file with the recovery key

    def seal_by_command_line(self, out):
        argv = [VESPERIN, "seal", "words.txt", "--strong", "--opens", OPENS, "--chain-info", "chain.json",
                "--relay", self.relay.url, "--recovery-key", self.recipient, "-o", out]
        for path in self.attach:
            argv += ["--attach", path]
        run(argv, self.work)
        return Sealed(out, self.relay, self.work / "chain.json", self.work / "key.txt", WORDS)

    def seal_by_page(self, out):
        if not page_is_built():
            self.skipTest("the page with this strong viewer is not built (bash scripts/page_test.sh --build-only)")
        argv = [NODE, REPO / "tests" / "page" / "seal.mjs", "-i", "words.txt", "--opens", OPENS,
                "--relay", self.relay.url, "--chain-info", "chain.json", "--recovery-key", self.recipient,
                "--exe", out]
        for path in self.attach:
            argv += ["--attach", path]
        run(argv, self.work, timeout=300)
        return Sealed(out, self.relay, self.work / "chain.json", self.work / "key.txt", WORDS)

    def seal_by_builder(self, out):
        if not SLOW_CLOCK:
            self.skipTest("slowclock.so (build/e2e, gcc -m32) not built")
        moment = QUICKNET_GENESIS + (BUILDER_ROUND - 1) * QUICKNET_PERIOD
        app, main, dialog = self.open_dialog(BUILDER_WORDS.decode("utf-8"), subdir="builder",
                                             env=slow_clock(moment - 1.5))
        self.choose(dialog, IDC_SEALING_STRONG)
        add_files(self.driver, app, dialog, self.work / "files", [PHOTO, RECORDING, TEXT])
        box, _, _ = self.go_on(app, dialog)
        self.assertSealedBox(box, "new")
        self.driver.close(dialog.hwnd, wait=True)
        self.driver.close(main.hwnd)
        self.assertExitCode(app, 0)
        report = inspect(app.dir / SEALED_NAME)
        self.assertEqual((report["round"], report["files"]), (BUILDER_ROUND, True))
        shutil.copy(app.dir / SEALED_NAME, out)
        return Sealed(out, self.quicknet, None, app.dir / KEY_NAME, BUILDER_WORDS)

    # ---- readers: each gives (words, {name: bytes})

    def open_by_strong_viewer(self, sealed, out):
        path = sealed.path
        if sealed.chain is None:
            # The builder's letter names the public relays: its age file,
            # byte for byte, under a tail that names the loopback one.
            if not find_strong_wrap_tool():
                self.skipTest("strong_wrap_tool (build/native) not built")
            run([VESPERIN, "export", path, "-o", f"{out.name}.age"], self.work)
            path = harness.strong_wrap(self.work / f"{out.name}-wrapped.exe", self.work / f"{out.name}.age",
                                       [sealed.relay.url], recovery=inspect(path)["recovery_recipient"])
        app = self.start(path, subdir=f"viewer-{out.name}", name="信.exe")
        main = self.main_window(app, timeout=60)
        words = self.driver.wtext(main.hwnd, id=IDC_MAIN_EDIT).replace("\r\n", "\n").encode("utf-8")
        self.driver.click(main.hwnd, id=IDC_FILES_SAVE)
        box = app.msgbox(timeout=120)
        self.driver.dismiss(box)
        saved = app.dir / "信"
        self.assertEqual(box.wtext, SAVED_FILES.format(harness.windows_path(saved)))
        shown = self.driver.find(cls="ExplorerWClass", title=saved.name, timeout=30)
        self.driver.close(shown.hwnd, wait=True)
        self.close_and_end(app, main)
        return words.replace(b"\n", b"\r\n") if sealed.words == BUILDER_WORDS else words, files_in(saved)

    def open_by_command_line(self, sealed, out):
        words = run([VESPERIN, "open", sealed.path, "--files", out, *sealed.chain_args()], self.work)
        return words, files_in(out)

    def open_by_page(self, sealed, out):
        if not page_is_built():
            self.skipTest("the page is not built")
        out.mkdir()
        words = run([NODE, REPO / "tests" / "page" / "open.mjs", "-i", sealed.path, *sealed.chain_args(),
                     "--files", out], self.work, timeout=300)
        return words, files_in(out)

    def unzipped(self, archive, out):
        run([UNZIP, "-q", archive, "-d", out], self.work)
        files = files_in(out)
        return files.pop("letter.txt", b"(no letter.txt)"), files

    def open_by_age(self, sealed, out):
        run([VESPERIN, "export", sealed.path, "-o", f"{out.name}.age"], self.work)
        run([AGE, "-d", "-i", sealed.key, "-o", f"{out.name}.zip", f"{out.name}.age"], self.work)
        return self.unzipped(f"{out.name}.zip", out)

    def open_by_tlock_js(self, sealed, out):
        run([VESPERIN, "export", sealed.path, "-o", f"{out.name}.age"], self.work)
        archive = run([NODE, PEERS / "tlock.mjs", "decrypt", "--relay", sealed.relay.url, "--chain-info",
                       sealed.chain or QUICKNET_RECORDED, "-i", f"{out.name}.age"], self.work)
        (self.work / f"{out.name}.zip").write_bytes(archive)
        return self.unzipped(f"{out.name}.zip", out)

    def test_each_sealer_with_each_reader(self):
        sealers = [("builder", self.seal_by_builder), ("command line", self.seal_by_command_line),
                   ("page", self.seal_by_page)]
        readers = [(f"strong viewer ({harness.LOCALE.split('.')[0]})", self.open_by_strong_viewer),
                   ("command line", self.open_by_command_line), ("page in Chromium", self.open_by_page),
                   ("age -d -i + unzip", self.open_by_age), ("tlock-js + unzip", self.open_by_tlock_js)]
        table = {}
        for s, (sealer, seal) in enumerate(sealers):
            sealed = self.work / f"sealed-{s}.exe"
            table[sealer] = {reader: "not sealed" for reader, _ in readers}
            with self.subTest(sealer=sealer):
                try:
                    sealed = seal(sealed)
                except unittest.SkipTest as skip:
                    table[sealer] = {reader: f"skipped: {skip}" for reader, _ in readers}
                    raise
                except Exception as error:
                    raise AssertionError(f"{sealer} did not seal: {error}") from None
            if not isinstance(sealed, Sealed):
                continue
            for r, (reader, read) in enumerate(readers):
                with self.subTest(sealer=sealer, reader=reader):
                    out = self.work / f"opened-{s}-{r}"
                    try:
                        words, files = read(sealed, out)
                    except unittest.SkipTest as skip:
                        table[sealer][reader] = f"skipped: {skip}"
                        raise
                    except Exception as error:
                        table[sealer][reader] = "failed"
                        raise AssertionError(f"{reader}: {error}") from None
                    same = words == sealed.words and files == self.expected
                    table[sealer][reader] = "every file byte for byte" if same else "differs"
                    self.assertEqual(words.decode("utf-8", "replace"), sealed.words.decode())
                    self.assertEqual(sorted(files), sorted(self.expected))
                    for name, data in self.expected.items():
                        self.assertTrue(files[name] == data, f"{name}: {len(files[name])} bytes, {len(data)} sealed")
        self.write_table(table, [reader for reader, _ in readers])

    def write_table(self, table, readers):
        sizes = ", ".join(f"{name} ({len(data):,} bytes)" for name, data in self.expected.items())
        lines = [f"Locale {harness.LOCALE}; the letter's files: {sizes}.", "",
                 "| sealed by \\ opened by | " + " | ".join(readers) + " |",
                 "|---|" + "---|" * len(readers)]
        for sealer, row in table.items():
            lines.append(f"| {sealer} | " + " | ".join(row.get(r, "—") for r in readers) + " |")
        path = REPO / "build" / "e2e" / f"files-everywhere-{harness.LOCALE.split('.')[0]}.md"
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text("\n".join(lines) + "\n", encoding="utf-8")
