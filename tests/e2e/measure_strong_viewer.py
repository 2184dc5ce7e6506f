"""Times the strong viewer under Wine against the classic viewer, as
scripts/strong_viewer_report.sh --timings prints it:

- classic: from start to the opened letter, a loopback time server
  answering at once (a sealed file without password, due);
- strong: from start to the opened letter, a loopback relay of the test
  chain serving the file's round (without password): the relay's beacon
  verified and the letter decrypted;
- strong, password: from pressing "确认" to the opened letter, the scrypt
  layer (work factor 18) opened with the right password;
- the strong viewer's time to open as a ratio to the classic viewer's.

    python3 tests/e2e/measure_strong_viewer.py [--runs 3]

With --memory MIB it measures memory instead: a letter with files of about
MIB mebibytes (one file of that size, less a mebibyte, and a small one) and
one of a few bytes are each opened against a loopback relay, without and
with a password, their files shown and then saved; the Wine process's peak
resident memory (VmHWM, read from /proc) is printed after the opening and
after the save, and the big letter's excess over the small one's in copies
of the letter.

Runs interleave the programs, so a machine busy for a while weighs on both
alike. Prints one line per run and then the medians as `name=seconds`
lines. Exits 1 when a run does not show what it should.
"""

import argparse
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import harness  # noqa: E402
from measuring import median_ratio, print_medians, run_interleaved  # noqa: E402
import reading_rules as rules  # noqa: E402
from harness import find_program, find_vesperin, gbk, strong_seal  # noqa: E402
from ids import IDC_FILES_SAVE, IDC_PROMPT_CONFIRM, IDC_PROMPT_PASSWORD  # noqa: E402
from relay import Relay, round_time  # noqa: E402
from timeserver import Reply, TimeServer  # noqa: E402

DATE = "Thu, 25 Apr 2013 03:41:25 GMT"
CAPTION = gbk("Vesperin V1.1  -  Quillmere")
PROMPT = gbk("请输入密码")
ROUND = 1000
LETTER = "亲爱的小雨：\n这封信用时间锁封存。\n"
PASSWORD = "芝麻开门"


class Measure:
    def __init__(self, env, viewer):
        self.env = env
        self.driver = env.driver
        self.viewer = viewer
        self.made = env.test_dir("made")

    def run(self, name, data, env=None):
        workdir = self.env.test_dir(name)
        staged = workdir / "staged.exe"
        staged.write_bytes(data)
        program = self.env.program(staged, workdir / "run", name="sealed.exe")
        started = time.monotonic()
        program.start(env=env)
        return program, started

    def window(self, program, title, timeout=60):
        window = self.driver.find(cls="#32770", pid=program.winpid, timeout=timeout)
        if window.title != title:
            raise RuntimeError(f"unexpected window: {window.title.decode('gbk', 'replace')!r}")
        return window

    def finish(self, program, window):
        self.driver.close(window.hwnd)
        program.wait(30)

    def classic(self, run):
        data = rules.sealed_file(self.viewer.read_bytes(), rules.seal_header(b"", gbk("2013年4月1日")),
                                 gbk("measure"), header_salt=b"1A2B", message_salt=b"1A2B")
        with TimeServer(Reply.date(DATE), lifetime=90) as server:
            program, started = self.run(f"classic-{run}", data, env={"http_proxy": server.url})
            try:
                window = self.window(program, CAPTION)
                elapsed = time.monotonic() - started
                self.finish(program, window)
                return elapsed
            finally:
                program.kill()

    def strong(self, run, password=None):
        with Relay(latest=ROUND, lifetime=90) as relay:
            sealed = strong_seal(self.made / f"strong-{run}-{password is not None}.exe", LETTER.encode("utf-8"),
                                 round_time(ROUND), [relay.url], password=password)
            program, started = self.run(f"strong-{run}-{password is not None}", sealed.read_bytes())
            try:
                if password is None:
                    window = self.window(program, CAPTION)
                    elapsed = time.monotonic() - started
                else:
                    prompt = self.window(program, PROMPT)
                    self.driver.settle(prompt.hwnd)
                    self.driver.set_text(prompt.hwnd, password, id=IDC_PROMPT_PASSWORD)
                    pressed = time.monotonic()
                    self.driver.click(prompt.hwnd, id=IDC_PROMPT_CONFIRM)
                    window = harness.wait_for(
                        lambda: next((w for w in self.driver.windows(cls="#32770", pid=program.winpid, visible=True)
                                      if w.hwnd != prompt.hwnd), None), timeout=60, interval=0.01,
                        message="the letter after the password")
                    elapsed = time.monotonic() - pressed
                    if window.title != CAPTION:
                        raise RuntimeError(f"unexpected window: {window.title.decode('gbk', 'replace')!r}")
                self.finish(program, window)
                return elapsed
            finally:
                program.kill()


def peak_resident(program):
    """The peak resident memory, in bytes, of the Unix process that runs
    the program (VmHWM); the one whose command line names its image."""
    name = program.exe.name.encode()
    for pid in [program.pid, *program.env.own_processes()]:
        try:
            cmdline = Path(f"/proc/{pid}/cmdline").read_bytes()
            status = Path(f"/proc/{pid}/status").read_text()
        except OSError:
            continue
        if name in cmdline:
            return int(next(line.split()[1] for line in status.splitlines() if line.startswith("VmHWM:"))) * 1024
    raise RuntimeError("the program's process was not found")


def memory(env, mib):
    """Peak resident bytes after opening and after saving, for a letter
    with files of `mib` MiB and for a small one, without and with a password."""
    for password in (None, PASSWORD):
        memory_of(env, mib, password)
    return 0


def memory_of(env, mib, password):
    measure = Measure(env, None)
    results = {}
    kind = "password" if password else "no_password"
    for label, size in (("small", 16), ("big", mib * 1024 * 1024 - 1024 * 1024)):
        made = env.test_dir(f"memory-{label}-{kind}")
        photo = made / "photo.jpg"
        with open(photo, "wb") as f:
            block = bytes(range(256)) * 4096  # 1 MiB
            for _ in range(size // len(block)):
                f.write(block)
            f.write(block[:size % len(block)])
        (made / "note.txt").write_bytes("给你的信".encode("utf-8"))
        with Relay(latest=ROUND, lifetime=600) as relay:
            sealed = strong_seal(made / "sealed.exe", LETTER.encode("utf-8"), round_time(ROUND), [relay.url],
                                 password=password, attach=[photo, made / "note.txt"], timeout=600)
            program, _ = measure.run(f"memory-{label}-{kind}-run", sealed.read_bytes())
            try:
                if password:
                    prompt = measure.window(program, PROMPT, timeout=120)
                    measure.driver.settle(prompt.hwnd)
                    measure.driver.set_text(prompt.hwnd, password, id=IDC_PROMPT_PASSWORD)
                    measure.driver.click(prompt.hwnd, id=IDC_PROMPT_CONFIRM)
                    window = harness.wait_for(
                        lambda: next((w for w in measure.driver.windows(cls="#32770", pid=program.winpid,
                                                                        visible=True)
                                      if w.hwnd != prompt.hwnd), None), timeout=300, interval=0.1,
                        message="the letter after the password")
                else:
                    window = measure.window(program, CAPTION, timeout=300)
                opened = peak_resident(program)
                measure.driver.click(window.hwnd, id=IDC_FILES_SAVE)
                box = program.msgbox(timeout=300)
                saved = peak_resident(program)
                measure.driver.dismiss(box)
                shown = measure.driver.find(cls="ExplorerWClass", title="sealed", timeout=60)
                measure.driver.close(shown.hwnd)
                measure.finish(program, window)
            finally:
                program.kill()
        results[label] = (sealed.stat().st_size, opened, saved)
        print(f"{label}, {kind}: sealed file {sealed.stat().st_size} bytes; peak resident {opened} bytes when "
              f"open, {saved} after the save", flush=True)
    letter = results["big"][0] - results["small"][0]
    for phase, index in (("open", 1), ("save", 2)):
        excess = results["big"][index] - results["small"][index]
        print(f"memory_{phase}_copies_{kind}={excess / letter:.2f}  (the big letter's peak over the small one's, "
              f"in copies of its {letter} bytes)")


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--memory", type=int, metavar="MIB")
    args = parser.parse_args(argv)
    if args.memory:
        if find_program("strong_viewer.exe") is None or find_vesperin() is None:
            print("measure_strong_viewer: strong_viewer.exe or vesperin not built", file=sys.stderr)
            return 1
        env = harness.session()
        try:
            return memory(env, args.memory)
        except (harness.HarnessError, RuntimeError, TimeoutError) as error:
            print(f"measure_strong_viewer: {error}", file=sys.stderr)
            return 1
        finally:
            env.stop()
    viewer, strong_viewer = find_program("viewer.exe"), find_program("strong_viewer.exe")
    if viewer is None or strong_viewer is None or find_vesperin() is None:
        print("measure_strong_viewer: viewer.exe, strong_viewer.exe or vesperin not built", file=sys.stderr)
        return 1
    env = harness.session()
    try:
        measure = Measure(env, viewer)
        probes = (("classic_open_s", measure.classic), ("strong_open_s", measure.strong),
                  ("strong_password_s", lambda run: measure.strong(run, PASSWORD)))
        results = run_interleaved(probes, args.runs)
    except (harness.HarnessError, RuntimeError, TimeoutError) as error:
        print(f"measure_strong_viewer: {error}", file=sys.stderr)
        return 1
    finally:
        env.stop()
    what = {"classic_open_s": "classic viewer, start to the opened letter, time server answering at once",
            "strong_open_s": "strong viewer, start to the opened letter, relay answering at once",
            "strong_password_s": "strong viewer, the password confirmed to the opened letter (scrypt, 2^18)"}
    print_medians(results, what)
    ratio = median_ratio(results, "strong_open_s", "classic_open_s")
    print(f"time_to_open_ratio={ratio:.2f}  (strong viewer to its opened letter against the classic viewer's)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
