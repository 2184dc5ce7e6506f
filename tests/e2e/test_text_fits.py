"""Every text fits its control on today's screens: at 96, 144 and 192 DPI
(100, 150 and 200 %), every static text, button, check box, radio button and
group box of every dialog of the builder and both viewers, measured in the
dialog's own font against the room its control gives it (text_fit.c says
how). Wine lays every program out as a DPI-aware one, so this is what the
programs, which declare themselves aware, show on Windows at those DPIs.

Two passes at each DPI, each program started after the DPI is set:
  - every dialog template the executable holds, with the texts in the
    templates: a dialog added later is measured without a word here;
  - the windows each program shows, reached as a user reaches them, with the
    texts it puts in at run time (the notice at its longest, the wait
    window's). A template whose texts come only at run time must be among
    them.
The fixture (text_fit_fixture/) holds texts too wide, too tall and too long
once the program has put them in, beside texts that fit: the check must
fail exactly those.

The DPI is the prefix's (HKCU\\Control Panel\\Desktop\\LogPixels), set back
to 96 after each test. At 192 DPI the sealing dialog's picture is taken for
the README (under the Chinese locale).
"""

import datetime
import subprocess
import unittest

from harness import LOCALE, E2ETestCase, find_program, gbk, pictures_dir, strong_seal, wait_for, windows_path
from ids import (IDC_KEY_QUESTION_USE, IDC_PROMPT_CONFIRM, IDC_PROMPT_PASSWORD, IDC_SEALING_CONFIRM,
                 IDC_SEALING_DATE, IDC_SEALING_FILES_NOTE, IDC_SEALING_PASSWORD, IDC_SEALING_RECOVERY,
                 IDC_SEALING_STRONG, IDC_STRONG_NOTICE_BACK, IDD_KEY_QUESTION, IDD_LETTER_FILES, IDD_PROMPT,
                 IDD_STRONG_NOTICE)
from pe_resources import PEImage
from relay import Relay, first_round_at_or_after, round_time
from test_builder_strong import AGE_KEYGEN_FILE, KEY_NAME, QUESTION_TITLE, VESPERIN_REGISTRY, add_files
from test_viewer import DATE, PAST, WAIT_TITLE, ViewerCase
from timeserver import Reply

TEXT_FIT = find_program("text_fit.exe")
FIXTURE = find_program("text_fit_fixture.exe")
BUILDER = find_program("builder.exe")
VIEWER = find_program("viewer.exe")
STRONG_VIEWER = find_program("strong_viewer.exe")

DPIS = (96, 144, 192)
NOTICE_TITLE = gbk("强加密须知")
# The kinds of control the check measures, and the button and static styles
# whose text it reads.
MEASURED_CLASSES = {"STATIC", "BUTTON"}
# A server or relay that answers after this long shows the wait window (it
# comes after half a second) for long enough to measure it.
SLOW_ANSWER = 6.0


def set_dpi(env, dpi):
    done = subprocess.run(["wine", "reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t", "REG_DWORD",
                           "/d", str(dpi), "/f"], env=env.environ, capture_output=True, timeout=60)
    if done.returncode != 0:
        raise AssertionError(f"the DPI could not be set to {dpi}: {done.stderr.decode(errors='replace')}")


class Measured:
    """What text_fit.exe found: dpi, dialogs [{template, face, height,
    live}], controls [{template, id, kind, need, room, fits,
    text}], problems [str]."""

    def __init__(self, out):
        self.dpi = None
        self.dialogs, self.controls, self.problems = [], [], []
        for line in out.decode("utf-8").splitlines():
            fields = line.split("\t")
            if fields[0] == "dpi":
                self.dpi = int(fields[1])
            elif fields[0] == "dialog":
                dialog = {"template": int(fields[1]), "face": fields[2], "height": int(fields[3])}
                if len(fields) > 4:
                    dialog["live"] = int(fields[5])
                self.dialogs.append(dialog)
            elif fields[0] == "control":
                _, template, id_, kind, need_w, room_w, need_h, room_h, verdict, text = fields
                self.controls.append({"template": int(template), "id": int(id_), "kind": kind,
                                      "need": (int(need_w), int(need_h)), "room": (int(room_w), int(room_h)),
                                      "fits": verdict == "fits", "text": text.replace("\\n", "\n")})
            elif fields[0] == "problem":
                self.problems.append(line)

    def clipped(self):
        return [c for c in self.controls if not c["fits"]]


def templates_with_run_time_texts(exe):
    """The dialog templates of exe with a static text or button whose text
    the template leaves empty: the program puts it in at run time."""
    image = PEImage.load(exe)
    found = set()
    for (rtype, name), _ in image.resources().items():
        if rtype == 5 and isinstance(name, int):
            for control in image.dialog(name).controls:
                if control.class_name.upper() in MEASURED_CLASSES and control.text == "":
                    # A group box frame without a caption is drawn, not worded.
                    if control.class_name.upper() == "BUTTON" and control.style & 0xF == 7:
                        continue
                    found.add(name)
    return found


def dialog_templates(exe):
    return {name for (rtype, name) in PEImage.load(exe).resources() if rtype == 5}


class TextFitCase(E2ETestCase):
    def at_dpi(self, dpi):
        """Sets the prefix's DPI for the programs started from now on; the
        test's end sets it back to 96, at which the run's other tests lay
        their windows out."""
        if not getattr(self, "_dpi_restored", False):
            self.addCleanup(set_dpi, self.env, 96)
            self._dpi_restored = True
        set_dpi(self.env, dpi)

    def measure(self, exe, windows=(), dpi=None):
        """text_fit.exe on exe, its templates (no windows) or those running
        windows: the Measured result, checked for a clean run at `dpi`."""
        done = subprocess.run(["wine", str(TEXT_FIT), windows_path(exe), *[str(w.hwnd) for w in windows]],
                              env=self.env.environ, capture_output=True, timeout=120)
        measured = Measured(done.stdout)
        self.assertEqual(measured.problems, [], done.stderr.decode(errors="replace")[-500:])
        self.assertEqual(measured.dpi, dpi, "the DPI the probe measured at")
        self.assertIn(done.returncode, (0, 1), done.stderr.decode(errors="replace")[-500:])
        return measured

    def assertAllFit(self, measured, what):
        clipped = [f"{c['kind']} {c['id']} of dialog {c['template']}: {c['text']!r} needs {c['need']} px, "
                   f"has {c['room']}" for c in measured.clipped()]
        self.assertEqual(clipped, [], f"{what} at {measured.dpi} DPI: every text fits its control")
        self.assertTrue(measured.controls, f"{what}: texts were measured")

    def check_templates(self, exe, dpi):
        measured = self.measure(exe, dpi=dpi)
        self.assertEqual({d["template"] for d in measured.dialogs}, dialog_templates(exe),
                         "every dialog template measured")
        self.assertAllFit(measured, f"{exe.name}'s templates")

    def check_windows(self, exe, windows, dpi):
        """The running windows of exe: every text fits. Returns the
        templates they were made of."""
        measured = self.measure(exe, windows, dpi=dpi)
        self.assertEqual(len(measured.dialogs), len(windows), "each window matched to its template")
        if measured.controls:
            self.assertAllFit(measured, f"{exe.name}'s windows")
        return {d["template"] for d in measured.dialogs}

    def assertShownLive(self, exe, shown):
        missing = templates_with_run_time_texts(exe) - shown
        self.assertEqual(missing, set(), f"dialog templates of {exe.name} whose texts come at run time, never "
                                         "shown here: reach them in this test")


@unittest.skipUnless(TEXT_FIT and FIXTURE, "text_fit.exe or text_fit_fixture.exe (build/win32) not built")
class FixtureTests(TextFitCase):
    def test_the_check_fails_what_does_not_fit(self):
        # (control, kind, whether it fits in the template, and once the program has put its texts in)
        expected = [
            (101, "checkbox", False, False),        # 12 characters in a 60-unit check box
            (102, "button", True, True),
            (103, "static-wrapped", True, False),   # one character, then twelve at run time
            (104, "static-wrapped", False, False),  # three lines in one line's height
            (105, "static", False, False),          # five characters on one line of 24 units
            (106, "radio", True, True),
        ]
        for dpi in DPIS:
            with self.subTest(dpi=dpi):
                self.at_dpi(dpi)
                templates = self.measure(FIXTURE, dpi=dpi)
                self.assertEqual([(c["id"], c["kind"], c["fits"]) for c in templates.controls],
                                 [(id_, kind, fits) for id_, kind, fits, _ in expected])
                app = self.start(FIXTURE, subdir=f"fixture-{dpi}")
                window = app.window()
                running = self.measure(app.exe, [window], dpi=dpi)
                self.assertEqual([(c["id"], c["kind"], c["fits"]) for c in running.controls],
                                 [(id_, kind, fits) for id_, kind, _, fits in expected])
                self.assertEqual(running.controls[2]["text"], "这段文字在运行时才放进来")
                self.driver.close(window.hwnd)
                self.assertExitCode(app, 0)


@unittest.skipUnless(TEXT_FIT and BUILDER, "text_fit.exe or builder.exe (build/win32) not built")
class BuilderTests(TextFitCase):
    def test_every_text_fits(self):
        today = datetime.date.today()
        beyond_ten_years = today.replace(year=today.year + 11, day=min(today.day, 28))
        for dpi in DPIS:
            with self.subTest(dpi=dpi):
                self.at_dpi(dpi)
                self.check_templates(BUILDER, dpi)
                app = self.start(BUILDER, subdir=f"builder-{dpi}")
                main = app.window()
                dialog = self.open_sealing(app, main, "信")
                self.driver.settle(dialog.hwnd)
                shown = self.check_windows(app.exe, [main, dialog], dpi)
                if dpi == 192 and LOCALE.startswith("zh_CN"):
                    self.env.screenshot(pictures_dir() / "sealing-dialog-192dpi.png", rect=dialog.rect)
                # The strong seal with its recovery key, beyond ten years:
                # the notice at its longest.
                self.driver.click(dialog.hwnd, id=IDC_SEALING_STRONG, wait=True)
                # Files listed: the line under the list gives their count
                # and total.
                files = app.dir / "files"
                files.mkdir()
                names = ["照片.jpg", "录音.m4a", "信.txt"]
                for number, name in enumerate(names):
                    (files / name).write_bytes(b"x" * (1000 + 300000 * number))
                add_files(self.driver, app, dialog, files, names)
                wait_for(lambda: "3" in self.driver.wtext(dialog.hwnd, id=IDC_SEALING_FILES_NOTE), timeout=20,
                         message="three files listed")
                if not self.driver.info(dialog.hwnd, id=IDC_SEALING_RECOVERY).checked:
                    self.driver.click(dialog.hwnd, id=IDC_SEALING_RECOVERY, wait=True)
                self.driver.set_date(dialog.hwnd, beyond_ten_years, id=IDC_SEALING_DATE)
                self.driver.set_text(dialog.hwnd, "芝麻开门", id=IDC_SEALING_PASSWORD)
                # A key file this user did not make lies beside it: the
                # question with its recipient comes first, then the notice.
                self.env.delete_registry_key(VESPERIN_REGISTRY)
                self.addCleanup(self.env.delete_registry_key, VESPERIN_REGISTRY)
                (app.dir / KEY_NAME).write_bytes(AGE_KEYGEN_FILE)
                self.driver.click(dialog.hwnd, id=IDC_SEALING_CONFIRM)
                question = self.driver.find(cls="#32770", title=QUESTION_TITLE, pid=app.winpid, timeout=20)
                self.driver.settle(question.hwnd)
                shown |= self.check_windows(app.exe, [dialog, question], dpi)
                self.assertIn(IDD_KEY_QUESTION, shown)
                self.driver.click(question.hwnd, id=IDC_KEY_QUESTION_USE)
                self.driver.wait_gone(question.hwnd)
                notice = self.driver.find(cls="#32770", title=NOTICE_TITLE, pid=app.winpid, timeout=20)
                self.driver.settle(notice.hwnd)
                shown |= self.check_windows(app.exe, [dialog, notice], dpi)
                self.assertIn(IDD_STRONG_NOTICE, shown)
                self.assertShownLive(BUILDER, shown)
                self.driver.click(notice.hwnd, id=IDC_STRONG_NOTICE_BACK)
                self.driver.wait_gone(notice.hwnd)
                self.driver.close(dialog.hwnd, wait=True)
                self.driver.close(main.hwnd)
                self.assertExitCode(app, 0)


class ViewerWindows:
    """The viewers' windows: the wait window (the prompt's template with
    its own texts), the password prompt and the letter's window (for the
    strong viewer, that of a letter with files)."""

    def check_viewer_windows(self, app, exe, dpi, password):
        wait = self.driver.find(cls="#32770", title=WAIT_TITLE, pid=app.winpid, timeout=30)
        shown = self.check_windows(exe, [wait], dpi)
        prompt = app.window_after_wait(timeout=30)
        shown |= self.check_windows(exe, [prompt], dpi)
        self.assertIn(IDD_PROMPT, shown)
        self.driver.set_text(prompt.hwnd, password, id=IDC_PROMPT_PASSWORD)
        self.driver.click(prompt.hwnd, id=IDC_PROMPT_CONFIRM)
        letter = app.window_after_wait(exclude=(prompt.hwnd,), timeout=30)
        shown |= self.check_windows(exe, [letter], dpi)
        self.driver.close(letter.hwnd)
        self.assertExitCode(app, 0)
        return shown


@unittest.skipUnless(TEXT_FIT and VIEWER, "text_fit.exe or viewer.exe (build/win32) not built")
class ViewerTests(TextFitCase, ViewerCase, ViewerWindows):
    def test_every_text_fits(self):
        sealed = self.seal(password="芝麻开门", stamp=PAST, message="信")
        for dpi in DPIS:
            with self.subTest(dpi=dpi):
                self.at_dpi(dpi)
                self.check_templates(VIEWER, dpi)
                app, _ = self.run_sealed(sealed, reply=Reply.date(DATE, delay=SLOW_ANSWER), subdir=f"viewer-{dpi}")
                shown = self.check_viewer_windows(app, app.exe, dpi, "芝麻开门")
                self.assertShownLive(VIEWER, shown)


@unittest.skipUnless(TEXT_FIT and STRONG_VIEWER, "text_fit.exe or strong_viewer.exe (build/win32) not built")
class StrongViewerTests(TextFitCase, ViewerWindows):
    def test_every_text_fits(self):
        round_ = first_round_at_or_after(1748779200)
        relay = Relay(latest=round_, delay=SLOW_ANSWER, lifetime=300).start()
        self.addCleanup(relay.stop)
        made = self.dir / "made"
        made.mkdir()
        # A letter with the most files there can be, of a byte each: its
        # window's total at its widest ("附件：1000 个文件，共 1000 字节").
        attach = made / "files"
        attach.mkdir()
        for i in range(1000):
            (attach / f"{i:04}.txt").write_bytes(b"x")
        sealed = strong_seal(made / "sealed.exe", "信".encode("utf-8"), round_time(round_), [relay.url],
                             password="芝麻开门", attach=sorted(attach.iterdir()))
        for dpi in DPIS:
            with self.subTest(dpi=dpi):
                self.at_dpi(dpi)
                self.check_templates(STRONG_VIEWER, dpi)
                app = self.start(sealed, subdir=f"strong-{dpi}")
                shown = self.check_viewer_windows(app, app.exe, dpi, "芝麻开门")
                self.assertIn(IDD_LETTER_FILES, shown)
                self.assertShownLive(STRONG_VIEWER, shown)


if __name__ == "__main__":
    unittest.main()
