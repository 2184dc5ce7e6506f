"""Letters sealed in the page (vesperin.html, in headless Chromium through
tests/page/seal.mjs) open in the strong viewer under Wine, against loopback
relays of the test chain: too early one period before their round, opened
at it, and with their password, right and wrong. The page's letters and the
builder's, the command line's and the viewer's are one format.

The page is build/page-test/vesperin.html as scripts/page_test.sh builds it
(with build/win32/strong_viewer.exe inside); without it, or without the
strong viewer, these tests are skipped.
"""

import datetime
import os
import subprocess
import unittest

from harness import REPO
from relay import TEST_CHAIN_PATH
from test_strong_viewer import HAVE_TOOLS, LETTER, OPENS, R, SHOWN, STRONG_VIEWER, TOO_EARLY, StrongCase

PAGE = REPO / "build" / "page-test" / "vesperin.html"
PAGE_SEAL = REPO / "tests" / "page" / "seal.mjs"
PAGE_IMAGE = REPO / "build" / "page-test" / "viewer-image.exe"
OPENS_ISO = datetime.datetime.fromtimestamp(OPENS, datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")


def page_has_this_viewer():
    return (HAVE_TOOLS and PAGE.is_file() and PAGE_IMAGE.is_file()
            and PAGE_IMAGE.read_bytes() == STRONG_VIEWER.read_bytes())


@unittest.skipUnless(page_has_this_viewer(), "the page with this strong_viewer.exe inside is not built "
                     "(bash scripts/page_test.sh --build-only)")
class PageLetterTests(StrongCase):
    PASSWORD = "月光 moon"

    def page_seal(self, relay, password=None, name="page.exe"):
        """The page seals LETTER for OPENS to the test chain, naming relay."""
        made = self.dir / "made"
        made.mkdir(exist_ok=True)
        (made / "letter.txt").write_text(LETTER, encoding="utf-8")
        argv = ["node", str(PAGE_SEAL), "-i", str(made / "letter.txt"), "--opens", OPENS_ISO,
                "--relay", relay.url, "--chain-info", str(TEST_CHAIN_PATH), "--exe", str(made / name)]
        if password:
            (made / "password.txt").write_text(password + "\n", encoding="utf-8")
            argv += ["--password-file", str(made / "password.txt")]
        done = subprocess.run(argv, capture_output=True, timeout=120, env={**os.environ, "PAGE_HTML": str(PAGE)})
        self.assertEqual(done.returncode, 0, done.stderr.decode(errors="replace"))
        return made / name

    def test_too_early_one_period_before_then_open_at_the_round(self):
        relay = self.relay(latest=R - 1)
        sealed = self.page_seal(relay)
        app = self.open_strong(sealed, subdir="early")
        self.expect_text_box(app, TOO_EARLY)
        self.assertEndsWithoutMessage(app)
        relay.set_latest(R)
        app = self.open_strong(sealed, subdir="due")
        main, shown = self.letter_window(app)
        self.assertEqual(shown, SHOWN)
        self.close_and_end(app, main)

    def test_its_password_right_and_wrong(self):
        relay = self.relay(latest=R)
        sealed = self.page_seal(relay, password=self.PASSWORD)
        for name, typed, opens in [("wrong", "moon", False), ("right", self.PASSWORD, True)]:
            with self.subTest(name):
                self.enter_password(self.open_strong(sealed, subdir=name), typed, opens)
