"""How the programs end when a request is left running. A relay or time
server that never answers holds the system's HTTP component on the request
exchange's worker thread for minutes; the program gives up on it, shows or
writes what it has, and ends while that thread is still inside the
component. ExitProcess would kill the thread where it stands and then run
every DLL's detach code, the component's among them: now and then the
process crashed or hung there, after the right output. Each program must
end at once with its own exit code, and no DLL's detach code may run.

Wine's module trace (WINEDEBUG=+module) shows each DLL's detach call
("PROCESS_DETACH"), so one run tells; a few runs each besides, bounded in
time. The long series that counts crashes and hangs is
scripts/exit_trials.py.
"""

import subprocess
import time
import unittest

from harness import E2ETestCase, find_program, find_vesperin, strong_seal
from relay import Relay, first_round_at_or_after, round_time
from reading_rules import too_early
from test_viewer import FUTURE, LETTER, NO_TIME, VIEWER, ViewerCase
from timeserver import Reply

VESPERIN = find_vesperin()
VESPERIN_EXE = find_program("vesperin.exe")
STRONG_VIEWER = find_program("strong_viewer.exe")

OPENS = 1748779200  # 2025-06-01T12:00:00Z, a round's time on the test chain
ROUND = first_round_at_or_after(OPENS)
STRONG_LETTER = "亲爱的小雨：\n银行卡在书架第二层。\n"

# A relay's turn is an even share of the 15 s among the relays left, at
# least 4 s: with four relays a silent first one is given up after 4 s.
RELAYS = 4
MODULE_TRACE = {"WINEDEBUG": "+module"}
DETACH = b"PROCESS_DETACH"


def detaches(trace):
    """The DLLs whose detach code Wine's module trace shows called."""
    return [line.split(b'L"', 1)[-1].split(b'"', 1)[0].decode("utf-8", "replace")
            for line in trace.splitlines() if DETACH in line and b"- CALL" in line]


class RelaysCase(E2ETestCase):
    def relay(self, **kw):
        started = Relay(latest=ROUND, lifetime=180, **kw).start()
        self.addCleanup(started.stop)
        return started

    def seal_strong(self, silent_first):
        """A strong letter whose relays are a silent one and three that
        answer (silent_first), or one that answers."""
        good = self.relay()
        relays = [self.relay(mode="hang").url] + [good.url] * (RELAYS - 1) if silent_first else [good.url]
        made = self.dir / ("silent-first" if silent_first else "answering")
        made.mkdir()
        return strong_seal(made / "sealed.exe", STRONG_LETTER.encode("utf-8"), round_time(ROUND), relays)


@unittest.skipUnless(VESPERIN_EXE and VESPERIN, "vesperin.exe (build/win32) or vesperin (build/native) not built")
class ConsoleExitTests(RelaysCase):
    def open(self, sealed, runs):
        """vesperin.exe open under Wine's module trace, `runs` times:
        [(exit code, standard output, standard error, seconds)]."""
        environ = dict(self.env.environ, **MODULE_TRACE)
        outcomes = []
        for _ in range(runs):
            started = time.monotonic()
            done = subprocess.run(["wine", str(VESPERIN_EXE), "open", str(sealed)], cwd=self.dir, env=environ,
                                  stdin=subprocess.DEVNULL, capture_output=True, timeout=90, start_new_session=True)
            outcomes.append((done.returncode, done.stdout, done.stderr, time.monotonic() - started))
        return outcomes

    def test_ends_at_once_after_the_letter_with_a_request_left_running(self):
        rows = [
            # (name, a silent first relay, runs, whether the DLLs' detach runs)
            ("the first relay silent: its request left running", True, 3, False),
            ("every relay asked answers: the ordinary end", False, 1, True),
        ]
        for name, silent_first, runs, detached in rows:
            with self.subTest(name):
                sealed = self.seal_strong(silent_first)
                for code, out, err, took in self.open(sealed, runs):
                    said = err.decode("utf-8", "replace")[-1500:]
                    self.assertEqual(code, 0, said)
                    # Standard output is a pipe here: the letter whole, nothing left unflushed.
                    self.assertEqual(out, STRONG_LETTER.encode("utf-8"))
                    self.assertEqual(bool(detaches(err)), detached, f"detach code run for {detaches(err)}")
                    # The silent relay's 4 s turn, then the next; a hang at the end
                    # would hold the run until the relay closes (minutes).
                    self.assertLess(took, 40, said)


@unittest.skipUnless(STRONG_VIEWER and VESPERIN, "strong_viewer.exe (build/win32) or vesperin (build/native) not built")
class StrongViewerExitTests(RelaysCase):
    def test_closing_the_letter_ends_it_with_the_request_left_running(self):
        sealed = self.seal_strong(silent_first=True)
        for run in range(2):
            with self.subTest(run=run):
                app = self.start(sealed, subdir=f"run{run}", env=MODULE_TRACE)
                window = app.window_after_wait(timeout=60)
                self.driver.close(window.hwnd)
                self.assertExitCode(app, 0, timeout=20)
                self.assertEqual(detaches(app.log()), [], "no DLL's detach code runs")


@unittest.skipUnless(VIEWER and VESPERIN, "viewer.exe (build/win32) or vesperin (build/native) not built")
class ClassicViewerExitTests(ViewerCase):
    def test_the_messages_after_a_silent_time_server_end_it_with_the_request_left_running(self):
        # The 12 s wait, two messages, then the end: one run.
        sealed = self.seal(stamp=FUTURE, message=LETTER)
        app = self.start(sealed, subdir="reader", env={"http_proxy": self.serve(Reply.hang()).url, **MODULE_TRACE})
        self.expect_box(app, NO_TIME, timeout=60)
        self.expect_box(app, too_early(FUTURE))
        self.assertExitCode(app, 0, timeout=20)
        self.assertEqual(detaches(app.log()), [], "no DLL's detach code runs")


if __name__ == "__main__":
    unittest.main()
