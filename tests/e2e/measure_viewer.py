"""Times the viewer under Wine, as scripts/viewer_report.sh prints it:

- from start to the "取网络时间失败！" box, with a time server that accepts
  the request and never answers (the viewer must give up within 20 s);
- from start to the opened main window, with a server that answers at once;
- from start to the dialog of minimal_dialog.exe, the least a Windows program
  with a dialog does, and the viewer's start-up as a ratio to it (the ratio
  holds across machines where the seconds do not).

    python3 tests/e2e/measure_viewer.py [--runs 3] [--viewer PATH] [--minimal PATH]

Prints one line per run and then the medians as `name=seconds` lines. Exits
1 when a run does not show what it should, 2 when the failure message takes
20 s or more.
"""

import argparse
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import harness  # noqa: E402
from measuring import median_ratio, print_medians, run_interleaved  # noqa: E402
import reading_rules as rules  # noqa: E402
from harness import find_program, gbk  # noqa: E402
from timeserver import Reply, TimeServer  # noqa: E402

DATE = "Thu, 25 Apr 2013 03:41:25 GMT"
CAPTION = gbk("Vesperin V1.1  -  Quillmere")
NO_TIME = gbk("取网络时间失败！")
FAILURE_BOUND = 20.0


def sealed_file(viewer, stamp, message):
    """A sealed file without password, written here by the tests' own rules
    (no native tools needed)."""
    return rules.sealed_file(viewer.read_bytes(), rules.seal_header(b"", gbk(stamp)), gbk(message),
                             header_salt=b"1A2B", message_salt=b"1A2B")


class Measure:
    def __init__(self, env, viewer):
        self.env = env
        self.driver = env.driver
        self.viewer = viewer

    def start(self, name, data, server):
        workdir = self.env.test_dir(name)
        staged = workdir / "staged.exe"
        staged.write_bytes(data)
        program = self.env.program(staged, workdir / "run", name="sealed.exe")
        started = time.monotonic()
        program.start(env={"http_proxy": server.url})
        return program, started

    def failure_message(self, run):
        """Seconds from start to the failure box, the server never answering."""
        data = sealed_file(self.viewer, "2099年1月1日", "measure")
        with TimeServer(Reply.hang(), lifetime=90) as server:
            program, started = self.start(f"hang-{run}", data, server)
            try:
                box = self.driver.msgbox(pid=program.winpid, timeout=60)
                elapsed = time.monotonic() - started
                if box.text != NO_TIME:
                    raise RuntimeError(f"unexpected box: {box.text.decode('gbk', 'replace')!r}")
                self.driver.dismiss(box)
                self.driver.dismiss(self.driver.msgbox(pid=program.winpid, timeout=30))  # too early
                program.wait(30)
                return elapsed
            finally:
                program.kill()

    def main_window(self, run):
        """Seconds from start to the main window, the server answering at once."""
        data = sealed_file(self.viewer, "2013年4月1日", "measure")
        with TimeServer(Reply.date(DATE), lifetime=90) as server:
            program, started = self.start(f"prompt-{run}", data, server)
            return self.until_dialog(program, started, CAPTION)

    def minimal_dialog(self, run, exe):
        """Seconds from start to the yardstick's dialog."""
        workdir = self.env.test_dir(f"minimal-{run}")
        program = self.env.program(exe, workdir / "run", name="minimal.exe")
        started = time.monotonic()
        program.start()
        return self.until_dialog(program, started, b"minimal")

    def until_dialog(self, program, started, title):
        """Seconds from `started` to the program's dialog, which must carry
        `title`; the dialog is then closed and the program ends."""
        try:
            window = self.driver.find(cls="#32770", pid=program.winpid, timeout=60)
            elapsed = time.monotonic() - started
            if window.title != title:
                raise RuntimeError(f"unexpected window: {window.title.decode('gbk', 'replace')!r}")
            self.driver.close(window.hwnd)
            program.wait(30)
            return elapsed
        finally:
            program.kill()


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--viewer", type=Path, default=find_program("viewer.exe"))
    parser.add_argument("--minimal", type=Path, default=find_program("minimal_dialog.exe"))
    args = parser.parse_args(argv)
    for name, path in (("viewer.exe", args.viewer), ("minimal_dialog.exe", args.minimal)):
        if path is None or not path.is_file():
            print(f"measure_viewer: {name} not found", file=sys.stderr)
            return 1
    env = harness.session()
    try:
        measure = Measure(env, args.viewer)
        probes = (("failure_message_s", measure.failure_message), ("main_window_s", measure.main_window),
                  ("minimal_dialog_s", lambda run: measure.minimal_dialog(run, args.minimal)))
        # Runs interleave the probes, so a machine busy for a while weighs on
        # the viewer and on the yardstick alike.
        results = run_interleaved(probes, args.runs)
    except (harness.HarnessError, RuntimeError, TimeoutError) as error:
        print(f"measure_viewer: {error}", file=sys.stderr)
        return 1
    finally:
        env.stop()
    what = {"failure_message_s": "start to the failure message, server silent",
            "main_window_s": "start to the opened main window, server answering at once",
            "minimal_dialog_s": "start to the dialog of a minimal dialog program"}
    print_medians(results, what)
    ratio = median_ratio(results, "main_window_s", "minimal_dialog_s")
    print(f"start_up_ratio={ratio:.2f}  (viewer to its opened window against the minimal dialog program)")
    if max(results["failure_message_s"]) >= FAILURE_BOUND:
        print(f"measure_viewer: the failure message took {FAILURE_BOUND:.0f} s or more", file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
