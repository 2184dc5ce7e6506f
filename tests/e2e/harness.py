"""Runs the real Windows programs under Wine and drives them as a user would.

One test run shares one Wine prefix, one private Xvfb display and one
long-lived driver process (driver.exe, see driver.c); each test runs its
programs from a fresh copy in a directory of its own. Everything started
here is stopped by its process id, or for the prefix's own Wine processes by
`wineserver -k` of that prefix, and every wait is bounded.

Typical test:

    from harness import E2ETestCase, find_program, gbk

    SAMPLE = find_program("sample.exe")

    @unittest.skipUnless(SAMPLE, "sample.exe not built")
    class SampleTests(E2ETestCase):
        def test_caption(self):
            app = self.start(SAMPLE)
            main = app.window()                      # its visible dialog
            self.assertEqual(main.title, gbk("样例 - 测试"))
            self.driver.close(main.hwnd, wait=True)
            self.assertEqual(app.wait(), 0)

Texts. The programs hold GBK (code page 936) whatever the locale, and the
driver reads and writes every text as UTF-16, converting with code page 936
itself, so the same assertions hold under any ANSI code page. Two views of
each text:
  - bytes, the GBK form: Driver.text(), Window.title/.text, MessageBox.title/
    .text/.buttons, Driver.menu(); compare with gbk("..."). A text holding a
    character GBK cannot spell (Korean, an emoji) raises LossyText here
    rather than turning into "?".
  - str, the UTF-16 form: Driver.wtext(), Window.wtitle/.wtext,
    MessageBox.wtitle/.wtext/.wbuttons, Driver.menu(wide=True).
Texts given to the driver (set_text, type, find/windows title=) may be
bytes, sent as GBK, or str, sent as UTF-16 so any character arrives. Paths
(Program, windows_path, Driver.process, Driver.menu) may name folders and
files GBK cannot spell: they travel as UTF-16.

Locale. E2E_LOCALE picks the Unix locale Wine runs under, and so its ANSI
code page: zh_CN.UTF-8 (the default, 936) or en_US.UTF-8 (1252). LOCALE,
ANSI_CODE_PAGE and OK_BUTTON (Wine's label of a message box's OK button,
"确定" or "OK") tell tests which one is in force; the run stops at once when
the driver reports another code page. Program.start(env=...) (and
E2ETestCase.start) adds variables for one program, e.g. {"TZ":
"America/New_York"} for its time zone.

Waiting for what was asked. A message the driver sends has been handled
when the call returns; one it posts has only been queued, and sent messages
are handled before posted ones, so no round trip (Driver.sync) proves that a
posted one was handled. So:
  - command(..., wait=True) and click(..., wait=True) send: the action is
    done when the call returns. Only for actions that open no modal box (the
    send would wait for the box; it fails after `timeout` instead).
  - command() and click() without wait post: for actions that open a modal
    box, then wait for the box (Program.msgbox, Driver.msgbox, Driver.find).
  - close(hwnd, wait=True) returns once the window is destroyed; plain
    close() only posts WM_CLOSE.
  - key() always posts (it must pass the dialog's own message loop): wait
    for its effect with wait_text(), wait_for(), wait_gone() or msgbox().
  - set_text(), type(), text() and every read are sent: synchronous.
  - dismiss() posts the click and waits until the box is gone.
A program inside a long call (the viewer waiting on the network) keeps
answering sent messages while what was posted waits, so a read right after
a post sees the state before it; the sample's "busy" command reproduces
that for the harness's own tests.
"""

import atexit
import datetime
import json
import os
import re
import select
import shutil
import signal
import subprocess
import tempfile
import time
import unittest
from pathlib import Path, PureWindowsPath

from ids import IDC_MAIN_EDIT, IDC_SEALING_CONFIRM, IDC_SEALING_PASSWORD, IDM_SEAL

REPO = Path(__file__).resolve().parents[2]
E2E_DIR = Path(__file__).resolve().parent
ARTIFACTS = Path(os.environ.get("E2E_ARTIFACTS", REPO / "build" / "e2e" / "artifacts"))

SCREEN = "1024x768x24"
CODE_PAGE = "gbk"

# What Wine derives from each locale the tests run it under: the ANSI code
# page, and the language of its own texts (the OK button of a message box).
LOCALES = {
    "zh_CN": (936, "确定"),
    "en_US": (1252, "OK"),
}
DEFAULT_LOCALE = "zh_CN.UTF-8"
LOCALE = os.environ.get("E2E_LOCALE") or DEFAULT_LOCALE
ANSI_CODE_PAGE, OK_BUTTON = LOCALES.get(LOCALE.split(".")[0], (None, None))

# Debian's Wine looks for its own fonts where fonts-wine does not put them:
# without Marlett, caption buttons show as "0 1 r" in screenshots. A copy in
# the prefix's Fonts folder is found.
WINE_FONTS = [Path("/usr/share/wine/fonts/marlett.ttf")]

# Dialog fonts mapped to a CJK font, so Chinese texts show as glyphs in
# screenshots (the bytes are right either way). The bitmap-hinted "Sharp"
# face keeps 9-point text legible.
CJK_FONT = "WenQuanYi Zen Hei Sharp"
REGISTRY = "\r\n".join([
    "Windows Registry Editor Version 5.00",
    "",
    r"[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes]",
    *[f'"{face}"="{CJK_FONT}"' for face in ("MS Shell Dlg", "MS Shell Dlg 2", "Tahoma", "SimSun", "宋体")],
    "",
    # A crash must end the test, not wait for a click in the debugger dialog.
    r"[HKEY_CURRENT_USER\Software\Wine\WineDbg]",
    '"ShowCrashDialog"=dword:00000000',
    "",
    # Without a window manager, every closing window would cost about 2 s.
    r"[HKEY_CURRENT_USER\Software\Wine\X11 Driver]",
    '"Managed"="N"',
    '"Decorated"="N"',
    "",
    "",
])

# Variables of the caller that must not leak into the programs.
_DROPPED_ENV = ("http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy",
                "ALL_PROXY", "no_proxy", "NO_PROXY", "WINEPREFIX", "WINESERVER", "WINEARCH",
                "WINEDLLOVERRIDES", "WINEDEBUG", "DISPLAY", "LANG", "LANGUAGE")


class HarnessError(Exception):
    pass


class DriverError(HarnessError):
    pass


class LossyText(DriverError):
    """A text was asked for as GBK bytes but holds characters GBK cannot
    spell: read its wide form (a str) instead."""


def gbk(text):
    """The bytes a program holds for text (code page 936)."""
    return text.encode(CODE_PAGE)


# The builder's sealing: its dialog's caption, the file it writes beside
# itself and the message that says it did.
SEALED_NAME = "已经生成加密文件_请改名.exe"
SEALING_TITLE = gbk("加密选项")
SEALED = gbk("文件已生成！生成到程序目录名称为：" + SEALED_NAME)


def pictures_dir():
    """Where the pictures the tests make for the README go: build/e2e/pictures,
    or docs/images when E2E_PICTURES=docs asks to refresh the README's; those
    of a run under another locale than the Chinese one go into a folder of
    its language, e.g. docs/images/en."""
    repo = Path(__file__).resolve().parents[2]
    target = repo / ("docs/images" if os.environ.get("E2E_PICTURES") == "docs" else "build/e2e/pictures")
    if not LOCALE.startswith("zh_CN"):
        target = target / LOCALE.split("_")[0]
    target.mkdir(parents=True, exist_ok=True)
    return target


def find_program(name):
    """Path of a built executable, or None when it is not built (yet).

    Looks in $E2E_BIN_DIR, then the cross build directory build/win32, then
    the harness's own build/e2e (the sample and the driver)."""
    dirs = []
    if os.environ.get("E2E_BIN_DIR"):
        dirs.append(Path(os.environ["E2E_BIN_DIR"]))
    dirs += [REPO / "build" / "win32", REPO / "build" / "win32" / "bin", REPO / "build" / "e2e"]
    for d in dirs:
        if (d / name).is_file():
            return d / name
    return None


def find_vesperin():
    """The native command line that writes sealed files: $E2E_VESPERIN, else
    build/native/vesperin; None when neither is built."""
    for path in (os.environ.get("E2E_VESPERIN"), REPO / "build" / "native" / "vesperin"):
        if path and Path(path).is_file():
            return Path(path)
    return None


_STAMP = re.compile(r"(\d+)年(\d+)月(\d+)日(?:(\d+)时(?:(\d+)分(?:(\d+)秒)?)?)?")


def opens_for_stamp(stamp):
    """The --opens value, on the viewer's clock (+08:00), whose stamp is
    exactly `stamp` (str or GBK bytes) in the short form the sealing writes
    ("2013年5月1日14时5分9秒", "2013年5月1日14时5分", "2013年5月1日14时",
    "2013年5月1日"); None for a text no moment gives (leading zeros, a
    weekday, an impossible date...)."""
    if isinstance(stamp, bytes):
        try:
            stamp = stamp.decode(CODE_PAGE)
        except UnicodeDecodeError:
            return None
    m = _STAMP.fullmatch(stamp)
    if not m:
        return None
    y, mo, d, h, mi, sec = (int(v) if v else 0 for v in m.groups())
    short = f"{y}年{mo}月{d}日"
    if h or mi or sec:
        short += f"{h}时"
        if mi or sec:
            short += f"{mi}分"
            if sec:
                short += f"{sec}秒"
    if short != stamp or not 100 <= y <= 9999:
        return None
    try:
        datetime.datetime(y, mo, d, h, mi, sec)
    except ValueError:
        return None
    return f"{y:04d}-{mo:02d}-{d:02d}T{h:02d}:{mi:02d}:{sec:02d}+08:00"


def trimmed_password(password):
    """A password (GBK bytes) as the sealing stores it: blanks and
    full-width blanks around it dropped."""
    blank = "\u3000".encode(CODE_PAGE)
    while password[:1] == b" " or password[:2] == blank:
        password = password[1:] if password[:1] == b" " else password[2:]
    while password[-1:] == b" " or (len(password) >= 2 and password[-2:] == blank):
        password = password[:-1] if password[-1:] == b" " else password[:-2]
    return password


def vesperin_refuses(password):
    """True for a password (GBK bytes) that the sealing refuses, as the
    builder does: one holding "----", ending in "-" or trimming to "%%"."""
    p = trimmed_password(password)
    return b"----" in p or p.endswith(b"-") or p == b"%%"


def vesperin_seal(out, message, opens, password=b"", vesperin=None, timeout=60):
    """Seals `message` (GBK bytes, taken as they are) into `out` with
    `vesperin seal --encoding gbk`, the password (GBK bytes, none when
    empty) from a file beside `out`. Returns vesperin's standard output."""
    vesperin = vesperin or find_vesperin()
    out = Path(out)
    inputs = out.parent / f"{out.name}.inputs"
    inputs.mkdir(parents=True, exist_ok=True)
    (inputs / "letter.txt").write_bytes(message)
    argv = [str(vesperin), "seal", str(inputs / "letter.txt"), "--opens", opens, "-o", str(out), "--encoding", "gbk"]
    if password:
        (inputs / "password.txt").write_bytes(password + b"\n")
        argv += ["--password-file", str(inputs / "password.txt")]
    done = subprocess.run(argv, capture_output=True, timeout=timeout)
    if done.returncode != 0:
        raise HarnessError(f"vesperin seal failed ({done.returncode}): {done.stderr.decode(errors='replace')}")
    return done.stdout.decode()


def strong_seal(out, letter, opens, relays, password=None, chain_info=None, vesperin=None, timeout=120,
                new_recovery_key=None, attach=()):
    """Seals `letter` (bytes, UTF-8 as the strong seal takes it) with
    `vesperin seal --strong` into `out`, to the first round at or after
    `opens` (seconds since 1970) of the test chain (or of the chain of the
    drand /info JSON file chain_info), asking `relays` (URLs, in order); the
    password (str, UTF-8) from a file beside `out`; with a recovery key made
    into the file `new_recovery_key`; the files `attach` (paths) beside the
    letter. The file starts with the strong viewer
    vesperin embeds, the built strong_viewer.exe."""
    vesperin = vesperin or find_vesperin()
    out = Path(out)
    inputs = out.parent / f"{out.name}.inputs"
    inputs.mkdir(parents=True, exist_ok=True)
    (inputs / "letter.txt").write_bytes(letter)
    when = datetime.datetime.fromtimestamp(opens, datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")
    chain_info = chain_info or REPO / "tests" / "peers" / "test-chain.json"
    argv = [str(vesperin), "seal", str(inputs / "letter.txt"), "--strong", "--opens", when,
            "--chain-info", str(chain_info), "-o", str(out)]
    if password is not None:
        (inputs / "password.txt").write_bytes(password.encode("utf-8") + b"\n")
        argv += ["--password-file", str(inputs / "password.txt")]
    for relay in relays:
        argv += ["--relay", relay]
    if new_recovery_key is not None:
        argv += ["--new-recovery-key", str(new_recovery_key)]
    for path in attach:
        argv += ["--attach", str(path)]
    done = subprocess.run(argv, capture_output=True, timeout=timeout)
    if done.returncode != 0:
        raise HarnessError(f"vesperin seal --strong failed ({done.returncode}): {done.stderr.decode(errors='replace')}")
    return out


def find_strong_wrap_tool():
    """The native tool that wraps another implementation's tlock age file as
    a strong sealed file (tests/e2e/strong_wrap_tool.cpp, build/native), or
    None when it is not built."""
    path = REPO / "build" / "native" / "strong_wrap_tool"
    return path if path.is_file() else None


def strong_wrap(out, age, relays, viewer=None, timeout=60, password=False, recovery=None):
    """`out`: the tlock age file `age` (binary or armored), as another
    implementation wrote it, headed by the built strong_viewer.exe (or
    `viewer`) and followed by a tail of the built-in quicknet chain and
    `relays`; `password`: its plain text is an age scrypt file; `recovery`:
    the recipient ("age1…") of its X25519 stanza, when it has one."""
    viewer = viewer or find_program("strong_viewer.exe")
    argv = [str(find_strong_wrap_tool()), "--viewer", str(viewer), "--age", str(age), "-o", str(out)]
    for relay in relays:
        argv += ["--relay", relay]
    if password:
        argv += ["--password", "scrypt"]
    if recovery:
        argv += ["--recovery", recovery]
    done = subprocess.run(argv, capture_output=True, timeout=timeout)
    if done.returncode != 0:
        raise HarnessError(f"wrapping failed ({done.returncode}): {done.stderr.decode(errors='replace')}")
    return Path(out)


HOLDFILE = find_program("holdfile.exe")

# The preload library that sets a Wine program's wall clock (slowclock.c).
SLOW_CLOCK = find_program("slowclock.so")


def slow_clock(moment, rate=0.01):
    """Variables for a program whose wall clock reads `moment` (seconds
    since 1970, UTC) now and moves `rate` seconds per real second; its
    timers and waits run as usual."""
    return {"LD_PRELOAD": str(SLOW_CLOCK), "SLOWCLOCK": f"{time.time():.6f} {moment:.3f} {rate}"}


def windows_path(path):
    """The Windows form of a Unix path (Wine's drive Z: is the Unix root),
    any characters included; a PureWindowsPath is one already."""
    if isinstance(path, PureWindowsPath):
        return str(path)
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


def _hex(data):
    return data.hex().upper() if data else "-"


def _text_words(data):
    """(hex, enc= option) for a text argument: bytes go as GBK, a str as
    UTF-16 (a lone surrogate as it is, as a paste can bring one)."""
    if isinstance(data, str):
        return _hex(data.encode("utf-16-le", "surrogatepass")), "enc=utf16"
    return _hex(bytes(data)), "enc=gbk"


def _gbk_field(info, key):
    """The GBK bytes of info[key]; LossyText when the driver found a
    character GBK cannot hold (shown in the error as the wide text)."""
    if key not in info:
        return None
    if info.get(key + "_lossy"):
        wide = _wide_field(info, "w" + key)
        raise LossyText(f"{key} {wide!r} holds characters GBK cannot spell: use its wide form")
    return bytes.fromhex(info[key])


def _wide_field(info, key):
    return bytes.fromhex(info[key]).decode("utf-16-le", "surrogatepass") if key in info else None


def _kill(pid, sig=signal.SIGKILL):
    try:
        os.kill(pid, sig)
    except ProcessLookupError:
        pass


def _wait_popen(proc, timeout):
    try:
        return proc.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        _kill(proc.pid)
        return proc.wait(timeout=10)


def wait_for(probe, timeout=5, interval=0.02, message="condition"):
    """Calls probe() until it returns something true and returns that;
    raises TimeoutError after `timeout` seconds. For effects of posted input."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise TimeoutError(f"{message} not reached within {timeout} s (last: {value!r})")
        time.sleep(interval)


class Window:
    """A window as the driver saw it. title is the stored window text as GBK
    bytes, wtitle as str (the caption of a top-level window; a control's
    text needs Driver.text/wtext, or Driver.children, which fills text and
    wtext)."""

    def __init__(self, info):
        self.info = info
        self.hwnd = info["hwnd"]
        self.pid = info["pid"]
        self.cls = info["class"]
        self.visible = info["visible"]
        self.enabled = info["enabled"]
        self.owner = info["owner"]
        self.style = info["style"]
        self.exstyle = info["exstyle"]
        self.id = info["id"]
        self.checked = info.get("checked", 0)  # a button's BM_GETCHECK
        self.menu = info["menu"]
        self.rect = tuple(info["rect"])          # screen: left, top, right, bottom
        self.client = tuple(info["client"])      # width, height
        self.wtitle = _wide_field(info, "wtitle")
        self.wtext = _wide_field(info, "wtext")

    @property
    def title(self):
        return _gbk_field(self.info, "title")

    @property
    def text(self):
        return _gbk_field(self.info, "text")

    def __repr__(self):
        return f"<Window {self.hwnd:#x} {self.cls} {self.wtitle!r}>"


class MessageBox:
    """A message box: title, text (GBK bytes) and wtitle, wtext (str), icon
    (present or not), buttons [(id, bytes)] and wbuttons [(id, str)]."""

    def __init__(self, info):
        self.info = info
        self.hwnd = info["hwnd"]
        self.pid = info["pid"]
        self.wtitle = _wide_field(info, "wtitle")
        self.wtext = _wide_field(info, "wtext")
        self.icon = info["icon"]
        self.icon_rect = tuple(info["icon_rect"])
        self.rect = tuple(info["rect"])
        self.wbuttons = [(b["id"], _wide_field(b, "wtext")) for b in info["buttons"]]

    @property
    def title(self):
        return _gbk_field(self.info, "title")

    @property
    def text(self):
        return _gbk_field(self.info, "text")

    @property
    def buttons(self):
        return [(b["id"], _gbk_field(b, "text")) for b in self.info["buttons"]]

    def __repr__(self):
        return f"<MessageBox {self.hwnd:#x} {self.wtitle!r}: {self.wtext!r} icon={self.icon}>"


class Driver:
    """The long-lived driver.exe: one JSON answer per command line."""

    def __init__(self, env, exe):
        self.env = env
        self._log = open(env.root / "driver.log", "wb")
        self.proc = subprocess.Popen(["wine", str(exe)], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=self._log, env=env.environ, cwd=env.root)
        self._pending = b""
        ping = self.call("ping", wait=60)
        self.pid = ping["pid"]
        self.code_page = ping["acp"]

    # -- protocol --

    def _readline(self, deadline):
        fd = self.proc.stdout.fileno()
        while b"\n" not in self._pending:
            left = deadline - time.monotonic()
            if left <= 0:
                raise DriverError("the driver did not answer in time")
            ready, _, _ = select.select([fd], [], [], left)
            if ready:
                chunk = os.read(fd, 1 << 20)
                if not chunk:
                    raise DriverError("the driver ended")
                self._pending += chunk
        line, self._pending = self._pending.split(b"\n", 1)
        return line

    def call(self, *words, wait=None, check=True):
        """Sends one command and returns its answer. wait bounds the reply
        (seconds); by default the command's own timeout plus a margin."""
        line = " ".join(str(w) for w in words)
        if wait is None:
            m = re.search(r"\btimeout=(\d+)", line)
            wait = (int(m.group(1)) / 1000 if m else 10) + 30
        self.proc.stdin.write(line.encode() + b"\n")
        self.proc.stdin.flush()
        deadline = time.monotonic() + wait
        while True:
            raw = self._readline(deadline).strip()
            # Lines not from the driver (a Wine process that inherited the
            # pipe) are skipped.
            if raw.startswith(b"{"):
                break
        answer = json.loads(raw)
        if check and not answer.get("ok"):
            raise DriverError(f"{line[:200]}: {answer.get('error')}")
        return answer

    def quit(self):
        if self.proc.poll() is None:
            try:
                self.call("quit", wait=10)
            except (HarnessError, OSError):
                pass
            _wait_popen(self.proc, 10)
        self._log.close()

    # -- windows --

    @staticmethod
    def _filter(cls=None, title=None, pid=None, exclude=()):
        words = []
        if cls is not None:
            words.append(f"class={cls}")
        if title is not None:
            hex_text, enc = _text_words(title)
            words += [f"title={hex_text}", enc]
        if pid is not None:
            words.append(f"pid={pid}")
        if exclude:
            words.append("exclude=" + ",".join(str(h) for h in exclude))
        return words

    def windows(self, cls=None, title=None, pid=None, visible=None):
        """Top-level windows (z-order, topmost first). title: GBK bytes or str."""
        words = self._filter(cls, title, pid)
        if visible is not None:
            words.append(f"visible={int(visible)}")
        return [Window(w) for w in self.call("windows", *words)["windows"]]

    def find(self, cls=None, title=None, pid=None, visible=True, exclude=(), timeout=10):
        """Waits for a top-level window; raises DriverError on time-out.
        title: GBK bytes or str."""
        words = self._filter(cls, title, pid, exclude)
        if visible is not None:
            words.append(f"visible={int(visible)}")
        return Window(self.call("find", *words, f"timeout={int(timeout * 1000)}")["window"])

    def info(self, hwnd, id=None):
        return Window(self.call("info", hwnd, *self._id(id))["window"])

    def children(self, hwnd, text=True):
        return [Window(w) for w in self.call("children", hwnd, f"text={int(text)}")["children"]]

    def exists(self, hwnd):
        return self.call("exists", hwnd)["exists"]

    def wait_gone(self, hwnd, timeout=10):
        self.call("gone", hwnd, f"timeout={int(timeout * 1000)}")

    def focus(self, hwnd):
        """{focus, active, capture, focus_id} of the window's thread."""
        return self.call("focus", hwnd)

    def set_date(self, hwnd, day, id=None):
        """Sets a date picker (DTM_SETSYSTEMTIME) to a datetime.date, at noon."""
        self.call("setdate", hwnd, day.year, day.month, day.day, *self._id(id))

    # -- texts --

    @staticmethod
    def _id(id):
        return [f"id={id}"] if id is not None else []

    def text(self, hwnd, id=None):
        """The text of a window or of its dialog item id, by WM_GETTEXT, as
        GBK bytes; LossyText when GBK cannot spell it (see wtext)."""
        return _gbk_field(self.call("text", hwnd, *self._id(id), "as=gbk"), "text")

    def wtext(self, hwnd, id=None):
        """The same text as str: every character, GBK or not."""
        return _wide_field(self.call("text", hwnd, *self._id(id), "as=utf16"), "wtext")

    def set_text(self, hwnd, data, id=None):
        """WM_SETTEXT: bytes are GBK, a str goes as UTF-16 (any character)."""
        hex_text, enc = _text_words(data)
        self.call("settext", hwnd, hex_text, enc, *self._id(id))

    def wait_text(self, hwnd, expected, id=None, timeout=10):
        """Waits until the text is expected (GBK bytes, or a str compared
        with the wide text): the effect of a posted key or command. Raises
        TimeoutError naming the last text seen."""
        read = self.wtext if isinstance(expected, str) else self.text
        seen = [None]

        def probe():
            seen[0] = read(hwnd, id=id)
            return seen[0] == expected

        try:
            wait_for(probe, timeout=timeout)
        except TimeoutError:
            raise TimeoutError(f"text {expected!r:.200} not there within {timeout} s; "
                               f"last seen {seen[0]!r:.200}") from None

    # -- input --

    def _deliver(self, words, wait, timeout):
        if wait:
            words.append("send=1")
            if timeout is not None:
                words.append(f"timeout={int(timeout * 1000)}")
        return self.call(*words)

    def click(self, hwnd, id=None, wait=False, timeout=None):
        """BM_CLICK. Posted by default, so a modal box it opens does not
        block the driver: wait for the box. wait=True sends it: the click
        has been handled when this returns (DriverError when not within
        timeout seconds, the driver's send time-out by default)."""
        self._deliver(["click", hwnd, *self._id(id)], wait, timeout)

    def command(self, hwnd, command_id, code=0, lparam=0, wait=False, timeout=None):
        """WM_COMMAND, as a menu choice (code 0, lparam 0) arrives. Posted
        by default (for commands that open a modal box: wait for the box);
        wait=True sends it, so it has been handled when this returns
        (DriverError when not within timeout seconds)."""
        self._deliver(["command", hwnd, command_id, f"code={code}", f"lparam={lparam}"], wait, timeout)

    def close(self, hwnd, wait=False, timeout=10):
        """Posts WM_CLOSE; wait=True returns once the window is destroyed
        (DriverError when it is still there after timeout seconds)."""
        words = ["close", hwnd]
        if wait:
            words += ["wait=1", f"timeout={int(timeout * 1000)}"]
        self.call(*words)

    def key(self, hwnd, name, id=None):
        """A key press (enter, esc, tab, ... or a VK number) posted to the
        window, so it passes the dialog's IsDialogMessage and
        TranslateMessage as a real key does. Asynchronous: wait for its
        effect (wait_text, wait_for, msgbox, wait_gone) before relying on it."""
        self.call("key", hwnd, name, *self._id(id))

    def type(self, hwnd, data, id=None):
        """Sends WM_CHAR for each character of data to the control: bytes
        are GBK (a double-byte character arrives as one character), a str
        goes as UTF-16. The text is in it when this returns."""
        hex_text, enc = _text_words(data)
        self.call("chars", hwnd, hex_text, enc, *self._id(id))

    def drain(self, hwnd, id, timeout=10):
        """Returns once everything posted to the window's thread before this
        call has been handled: a marker posted to the edit control `id`
        behind it has taken effect (its text limit, put back after). What a
        posted key or command does, a message box it opens among it, has
        happened by then: check for it at once, with no fixed wait."""
        self.call("drain", hwnd, *self._id(id), f"timeout={int(timeout * 1000)}")

    def sync(self, hwnd):
        """Two WM_NULL round trips: usually returns after the program has
        handled what was posted to it before, but never proves it (sent
        messages go first). Prefer wait=True or waiting for the effect."""
        return self.call("sync", hwnd, check=False)["ok"]

    def settle(self, hwnd, timeout=1):
        """Waits until a newly shown window is the active one of its thread:
        its activation, which Wine finishes asynchronously, would otherwise
        reset the focus under a key posted right away."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            answer = self.call("focus", hwnd, check=False)
            if not answer["ok"] or answer["active"] == hwnd:
                break
            time.sleep(0.02)
        self.sync(hwnd)

    # -- list boxes --

    def list_items(self, hwnd, id=None):
        """[(text, selected)] of a list box, its texts as str."""
        return [(_wide_field(item, "wtext"), item["selected"])
                for item in self.call("listbox", hwnd, *self._id(id))["items"]]

    def select(self, hwnd, indexes, id=None):
        """Selects those items of a list box of several selections, no other
        (sent: done when this returns)."""
        self.call("select", hwnd, ",".join(str(i) for i in indexes) or "-", *self._id(id))

    # -- menus, message boxes, processes --

    def menu(self, exe, menu_id, lang=None, wide=False):
        """(languages, items) of a menu resource of an executable; an item is
        {"text": bytes, "id": n} or {"text": bytes, "popup": [items]} or a
        separator {"separator": True}. wide=True gives the texts as str."""
        words = ["menu", _hex(windows_path(exe).encode("utf-16-le")), menu_id, "enc=utf16"]
        if lang is not None:
            words.append(f"lang={lang}")
        answer = self.call(*words)

        def convert(items):
            out = []
            for item in items:
                text = _wide_field(item, "wtext") if wide else _gbk_field(item, "text")
                item = {k: v for k, v in item.items() if k not in ("text", "wtext", "text_lossy")}
                item = {"text": text, **item}
                if "popup" in item:
                    item["popup"] = convert(item["popup"])
                out.append(item)
            return out

        return answer["languages"], convert(answer["menu"])

    def msgbox(self, pid=None, exclude=(), timeout=10):
        """Waits for a visible message box (of process pid, when given)."""
        words = self._filter(None, None, pid, exclude)
        return MessageBox(self.call("msgbox", *words, f"timeout={int(timeout * 1000)}")["box"])

    def no_msgbox(self, pid=None, within=1.0, shown_only=True):
        """True when no message box shows up within `within` seconds; with
        shown_only=False one not yet shown counts too."""
        words = self._filter(None, None, pid)
        if not shown_only:
            words.append("visible=-1")
        answer = self.call("msgbox", *words, f"timeout={int(within * 1000)}", check=False)
        return not answer["ok"]

    def dismiss(self, box, button=1, timeout=10):
        """Clicks a button of a message box (OK by default) and waits until it is gone."""
        hwnd = box.hwnd if isinstance(box, MessageBox) else box
        self.call("dismiss", hwnd, f"id={button}", f"timeout={int(timeout * 1000)}")

    def short_path(self, path):
        """The 8.3 form of an existing path (a PureWindowsPath, or a Unix
        path), as Windows gives it."""
        hex_path = _hex(windows_path(path).encode("utf-16-le"))
        return PureWindowsPath(_wide_field(self.call("shortpath", hex_path, "enc=utf16"), "wpath"))

    def process(self, exe_path, timeout=10):
        """The Windows process id of the running image at exe_path (any
        characters in its path)."""
        path = _hex(windows_path(exe_path).encode("utf-16-le"))
        return self.call("process", path, "enc=utf16", f"timeout={int(timeout * 1000)}")["pid"]


# The viewers' window shown while the network is awaited (win/gui/wait_window).
WAIT_WINDOW_TITLE = b"Vesperin"


class Program:
    """One run of an executable, from its own copy in a fresh directory.
    The directory and the copy's name may hold any characters ("편지 🎁",
    "편지.exe"): Wine gets them as UTF-8 and the driver finds the process by
    its wide path."""

    def __init__(self, env, exe, workdir, name=None, copy=True):
        self.env = env
        self.dir = Path(workdir)
        self.dir.mkdir(parents=True, exist_ok=True)
        self.exe = self.dir / (name or Path(exe).name)
        # copy=False runs exe where it is: a second run of an image that is
        # running already (a copy over it would change the running image).
        if copy:
            shutil.copyfile(exe, self.exe)
        self.proc = None
        self._winpid = None
        self._log = None
        self._started_by = None

    def start(self, args=(), env=None, by=None):
        """Starts `wine exe args` in the program's directory. env adds or
        overrides variables for this program alone, e.g. {"TZ":
        "America/New_York"} for its time zone (LC_ALL would change its
        code page). by names the copy by another Windows path than its Unix
        one (a PureWindowsPath: its C: path inside the prefix, its 8.3
        form); Windows then reports that path as the program's image."""
        environ = dict(self.env.environ)
        environ.update(env or {})
        self._started_by = by
        self._log = open(self.dir.parent / f"{self.dir.name}.{self.exe.stem}.log", "ab")
        self.proc = subprocess.Popen(["wine", str(by or self.exe), *args], cwd=self.dir, env=environ,
                                     stdin=subprocess.DEVNULL, stdout=self._log, stderr=self._log)
        self.env._programs.append(self)
        return self

    @property
    def pid(self):
        """The Unix process id (Wine's Windows id is winpid)."""
        return self.proc.pid

    @property
    def winpid(self):
        """The Windows process id, as windows report it."""
        if self._winpid is None:
            self._winpid = self.env.driver.process(self._started_by or self.exe)
        return self._winpid

    def running(self):
        return self.proc is not None and self.proc.poll() is None

    def wait(self, timeout=15):
        """The exit code; raises TimeoutError (and kills it) when it does not end."""
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            raise TimeoutError(f"{self.exe.name} did not end within {timeout} s") from None

    def kill(self):
        if self.proc is not None and self.proc.poll() is None:
            _kill(self.proc.pid)
            _wait_popen(self.proc, 10)
        if self._log:
            self._log.close()
            self._log = None

    def window(self, cls="#32770", title=None, timeout=15):
        """Waits for this program's visible top-level window, and for it to be active."""
        window = self.env.driver.find(cls=cls, title=title, pid=self.winpid, timeout=timeout)
        self.env.driver.settle(window.hwnd)
        return window

    def window_after_wait(self, exclude=(), timeout=30):
        """The viewer's next visible dialog other than its wait window, which
        shows whenever the time server or a relay takes over half a second
        (as it does on a loaded machine) and is no answer of its own; a
        window in `exclude` (the prompt just answered) is passed over too."""
        driver = self.env.driver

        def shown():
            return next((w for w in driver.windows(cls="#32770", pid=self.winpid, visible=True)
                         if w.hwnd not in exclude and w.title != WAIT_WINDOW_TITLE), None)
        window = wait_for(shown, timeout=timeout, interval=0.1, message="a window after the wait")
        driver.settle(window.hwnd)
        return window

    def msgbox(self, timeout=10):
        """Waits for a message box of this program."""
        return self.env.driver.msgbox(pid=self.winpid, timeout=timeout)

    def log(self):
        """What Wine and the program wrote to stdout/stderr."""
        path = self.dir.parent / f"{self.dir.name}.{self.exe.stem}.log"
        return path.read_bytes() if path.exists() else b""

    def crashed(self):
        """True when Wine reported an unhandled exception of the program.
        Its exit code does not tell: the debugger that ends a crashed
        program usually leaves the exception's code, but on a loaded
        machine now and then 0 (1 of 25 crashes with both cores busy)."""
        return b"wine: Unhandled " in self.log()


class FileHolder:
    """holdfile.exe (scripts/e2e.sh builds it) holding a file open, as
    another program that has it open would. share is any of the letters r,
    w, d ("" shares nothing). Raises AssertionError when the file cannot be
    held; stop() lets go (it ends when its input closes), and so does its own
    time limit."""

    def __init__(self, env, path, share="", seconds=120):
        if HOLDFILE is None:
            raise HarnessError("holdfile.exe not built (scripts/e2e.sh builds it)")
        self.proc = subprocess.Popen(["wine", str(HOLDFILE), windows_path(path), str(seconds), share or "-"],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                     env=env.environ, cwd=env.root)
        ready, _, _ = select.select([self.proc.stdout], [], [], 60)
        line = self.proc.stdout.readline().strip() if ready else b"(no answer)"
        if line != b"held":
            self.stop()
            raise AssertionError(f"holdfile could not hold {path}: {line!r}")

    def stop(self):
        """Lets go of the file; safe to call again."""
        if self.proc.poll() is None:
            self.proc.stdin.close()
            _wait_popen(self.proc, 15)
        self.proc.stdout.close()


class WineEnv:
    """A private Wine prefix and X display for one test run."""

    def __init__(self, driver_exe=None):
        self.driver_exe = Path(driver_exe) if driver_exe else None
        self.root = None
        self.xvfb = None
        self.display = None
        self.environ = None
        self.timings = {}
        self._driver = None
        self._programs = []
        self._tests = 0
        self._stopped = False

    # -- set-up --

    def start(self):
        t0 = time.monotonic()
        _check_locale()
        self.root = Path(tempfile.mkdtemp(prefix="vesperin-e2e-"))
        self.prefix = self.root / "prefix"
        self.prefix.mkdir()
        self._start_xvfb()
        environ = {k: v for k, v in os.environ.items() if k not in _DROPPED_ENV and not k.startswith("LC_")}
        environ.update({
            "WINEPREFIX": str(self.prefix),
            "WINEDEBUG": "-all",
            "LC_ALL": LOCALE,                  # and with it the ANSI code page
            "DISPLAY": f":{self.display}",
            # No menu entries or file associations written outside the prefix.
            "WINEDLLOVERRIDES": "winemenubuilder.exe=d",
        })
        self.environ = environ
        # The first Wine command starts the wineserver, which inherits its
        # output: a file, never a pipe someone waits on.
        self._wine_tool(["wineserver", "-p"], "wineserver.log", timeout=30)
        t1 = time.monotonic()
        self._wine_tool(["wineboot", "-i"], "wineboot.log", timeout=180)
        t2 = time.monotonic()
        reg = self.root / "setup.reg"
        reg.write_bytes(b"\xff\xfe" + REGISTRY.encode("utf-16-le"))
        self._wine_tool(["wine", "reg", "import", str(reg)], "reg.log", timeout=60)
        fonts = self.prefix / "drive_c" / "windows" / "Fonts"
        for font in WINE_FONTS:
            if font.is_file():
                fonts.mkdir(parents=True, exist_ok=True)
                shutil.copyfile(font, fonts / font.name)
        t3 = time.monotonic()
        self.timings.update(xvfb=t1 - t0, wineboot=t2 - t1, registry=t3 - t2)
        return self

    def _start_xvfb(self):
        # -displayfd lets Xvfb pick a free display number and tell us which.
        read_end, write_end = os.pipe()
        log = open(self.root / "xvfb.log", "wb")
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", SCREEN,
                                      "-nolisten", "tcp"], pass_fds=(write_end,), stdin=subprocess.DEVNULL,
                                     stdout=log, stderr=log, start_new_session=True)
        log.close()
        os.close(write_end)
        data = b""
        deadline = time.monotonic() + 20
        try:
            while not data.endswith(b"\n"):
                left = deadline - time.monotonic()
                ready, _, _ = select.select([read_end], [], [], max(left, 0))
                if not ready:
                    raise HarnessError("Xvfb did not start")
                chunk = os.read(read_end, 64)
                if not chunk:
                    raise HarnessError("Xvfb ended: " + (self.root / "xvfb.log").read_text(errors="replace"))
                data += chunk
        finally:
            os.close(read_end)
        self.display = int(data.strip())

    def _wine_tool(self, argv, log_name, timeout):
        with open(self.root / log_name, "ab") as log:
            proc = subprocess.Popen(argv, env=self.environ, cwd=self.root, stdin=subprocess.DEVNULL,
                                    stdout=log, stderr=log)
            try:
                code = proc.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                _kill(proc.pid)
                proc.wait(timeout=10)
                raise HarnessError(f"{' '.join(argv)} did not end within {timeout} s") from None
        if code != 0:
            raise HarnessError(f"{' '.join(argv)} failed with {code}")

    @property
    def driver(self):
        if self._driver is None:
            exe = self.driver_exe or find_driver()
            if exe is None:
                raise HarnessError("e2e_driver.exe is not built (run scripts/e2e.sh)")
            t0 = time.monotonic()
            self._driver = Driver(self, exe)
            self.timings["driver"] = time.monotonic() - t0
            if self._driver.code_page != ANSI_CODE_PAGE:
                raise HarnessError(f"Wine's ANSI code page is {self._driver.code_page}, not {ANSI_CODE_PAGE} "
                                   f"as {LOCALE} must give: is the locale installed (scripts/setup.sh)?")
        return self._driver

    # -- per test --

    def test_dir(self, name):
        """A fresh directory for one test."""
        self._tests += 1
        safe = re.sub(r"[^A-Za-z0-9_.-]+", "_", name)[-80:]
        path = self.root / "tests" / f"{self._tests:03d}-{safe}"
        path.mkdir(parents=True)
        return path

    def registry(self, key):
        """What the prefix's registry holds under `key` (e.g.
        r"HKCU\Software\Vesperin") and its subkeys, as `wine reg query /s`
        lists it: {(key, value name): (type, data)}; {} without the key."""
        done = subprocess.run(["wine", "reg", "query", key, "/s"], env=self.environ, cwd=self.root,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        if done.returncode != 0:
            return {}
        values, current = {}, None
        for line in done.stdout.decode("utf-8", "replace").splitlines():
            if line.startswith("HKEY_"):
                current = line.strip()
                continue
            m = re.fullmatch(r"\s+(.*?)\s+(REG_\w+)\s*(.*)", line)
            if m and current:
                values[(current, m.group(1))] = (m.group(2), m.group(3).strip())
        return values

    def delete_registry_key(self, key):
        """Removes `key` and everything under it from the prefix's registry,
        if it is there."""
        subprocess.run(["wine", "reg", "delete", key, "/f"], env=self.environ, cwd=self.root,
                       stdin=subprocess.DEVNULL, capture_output=True, timeout=60)

    def program(self, exe, workdir, name=None, copy=True):
        return Program(self, exe, workdir, name, copy)

    def kill_programs(self):
        for program in self._programs:
            program.kill()
        self._programs = []

    # -- the screen --

    def _grab(self, rect, output):
        # import, not xwd: xwd -root shows windows of another visual (Wine's
        # message boxes) as black.
        argv = ["import", "-display", f":{self.display}", "-window", "root"]
        if rect:
            left, top, right, bottom = rect
            argv += ["-crop", f"{right - left}x{bottom - top}+{left}+{top}", "+repage"]
        return subprocess.run(argv + output, capture_output=True, timeout=60, check=True).stdout

    def screenshot(self, path, rect=None):
        """Saves the screen, or the part rect = (left, top, right, bottom), as PNG."""
        path = Path(path)
        path.parent.mkdir(parents=True, exist_ok=True)
        self._grab(rect, [f"png:{path}"])
        return path

    def pixels(self, rect):
        """The RGB pixels of a screen rectangle: (width, height, bytes)."""
        left, top, right, bottom = rect
        return right - left, bottom - top, self._grab(rect, ["-depth", "8", "rgb:-"])

    def icon_kind(self, box, timeout=3):
        """What a message box's icon shows, judged by its colours:
        "error" (red), "warning" (yellow), "information" (blue; also the
        question mark) or None when the box has no icon."""
        if not box.icon:
            return None
        deadline = time.monotonic() + timeout
        while True:
            _, _, rgb = self.pixels(box.icon_rect)
            counts = {"error": 0, "warning": 0, "information": 0}
            for i in range(0, len(rgb) - 2, 3):
                r, g, b = rgb[i], rgb[i + 1], rgb[i + 2]
                if r > 150 and g < 100 and b < 100:
                    counts["error"] += 1
                elif r > 180 and g > 140 and b < 90:
                    counts["warning"] += 1
                elif b > 140 and r < 110 and b > g:
                    counts["information"] += 1
            kind = max(counts, key=counts.get)
            if counts[kind] >= 20:
                return kind
            if time.monotonic() >= deadline:
                return "unknown"
            time.sleep(0.2)

    # -- teardown --

    def own_processes(self):
        """Unix ids of processes that run in this prefix (read from /proc)."""
        if not self.root:
            return []
        marker = f"WINEPREFIX={self.prefix}".encode()
        found = []
        for entry in Path("/proc").iterdir():
            if not entry.name.isdigit() or int(entry.name) == os.getpid():
                continue
            try:
                environ = (entry / "environ").read_bytes()
            except OSError:
                continue
            if marker in environ.split(b"\0"):
                found.append(int(entry.name))
        return found

    def stop(self):
        if self._stopped:
            return
        self._stopped = True
        self.kill_programs()
        if self._driver:
            self._driver.quit()
        if self.environ:
            for argv in (["wineserver", "-k"], ["wineserver", "-w"]):
                try:
                    subprocess.run(argv, env=self.environ, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)
                except subprocess.TimeoutExpired:
                    pass
            # Whatever survived the wineserver belongs to this prefix: end it by id.
            for pid in self.own_processes():
                _kill(pid)
        if self.xvfb and self.xvfb.poll() is None:
            self.xvfb.terminate()
            _wait_popen(self.xvfb, 10)
        if self.root and not os.environ.get("E2E_KEEP"):
            shutil.rmtree(self.root, ignore_errors=True)


def _check_locale():
    """Stops the run before Wine starts when E2E_LOCALE cannot give what the
    tests expect: an unknown code page, or a locale not generated (Wine
    would fall back to ASCII file names)."""
    if ANSI_CODE_PAGE is None:
        raise HarnessError(f"E2E_LOCALE={LOCALE}: not one the harness knows "
                           f"({', '.join(f'{name}.UTF-8' for name in LOCALES)}; see harness.LOCALES)")
    def norm(name):
        return name.lower().replace("-", "")
    try:
        installed = subprocess.run(["locale", "-a"], capture_output=True, timeout=30, text=True).stdout.split()
    except (OSError, subprocess.SubprocessError):
        return
    if norm(LOCALE) not in {norm(name) for name in installed}:
        raise HarnessError(f"the locale {LOCALE} is not installed: scripts/setup.sh generates it")


def find_driver():
    if os.environ.get("E2E_DRIVER"):
        return Path(os.environ["E2E_DRIVER"])
    return find_program("e2e_driver.exe")


_session = None
_session_error = None


def session():
    """The run's shared WineEnv, started on first use and stopped at exit.
    When it cannot start, every later test fails at once with the same cause."""
    global _session, _session_error
    if _session_error is not None:
        raise HarnessError(f"the Wine environment did not start: {_session_error}")
    if _session is None:
        _session = WineEnv()
        atexit.register(_session.stop)
        try:
            _session.start()
        except Exception as error:
            _session_error = error
            raise
    return _session


def stop_session():
    if _session is not None:
        _session.stop()


def discard_session():
    """Stops the shared environment so that the next test starts a new one:
    for a test that could not put back what it changed in the prefix, so
    that nothing it left there reaches the tests after it."""
    global _session
    if _session is not None:
        _session.stop()
        _session = None


def screenshot_failure(test_id):
    """Saves the screen as a failed test left it (run.py calls it as the
    failure is reported, before tearDown ends the programs)."""
    if _session is None or _session.display is None or _session._stopped:
        return None
    try:
        return _session.screenshot(ARTIFACTS / f"{test_id}.png")
    except (OSError, subprocess.SubprocessError):
        return None


class E2ETestCase(unittest.TestCase):
    """A test with its own directory; the programs it starts are killed
    after it. Under run.py a failed test leaves a screenshot in
    build/e2e/artifacts."""

    def setUp(self):
        self.env = session()
        self.driver = self.env.driver
        self.dir = self.env.test_dir(self.id())

    def tearDown(self):
        self.env.kill_programs()

    def start(self, exe, subdir=None, name=None, env=None, args=()):
        """Copies exe into this test's directory (or a subdirectory), as name
        when given, and starts it; env adds variables (Program.start)."""
        workdir = self.dir / subdir if subdir else self.dir
        return self.env.program(exe, workdir, name).start(args=args, env=env)

    def open_sealing(self, app, main, message):
        """Puts message (GBK bytes or str) into the builder's main window,
        chooses the sealing command and returns the sealing dialog, active."""
        self.driver.set_text(main.hwnd, message, id=IDC_MAIN_EDIT)
        self.driver.command(main.hwnd, IDM_SEAL)
        return app.window(title=SEALING_TITLE)

    def press_seal(self, app, dialog, password=None, timeout=20):
        """Sets the password (unless None), presses the sealing dialog's
        button and returns the message box that answers."""
        if password is not None:
            self.driver.set_text(dialog.hwnd, password, id=IDC_SEALING_PASSWORD)
        self.driver.click(dialog.hwnd, id=IDC_SEALING_CONFIRM)
        return app.msgbox(timeout=timeout)

    def hold(self, path, share=""):
        """A FileHolder on path, let go after the test at the latest."""
        holder = FileHolder(self.env, path, share)
        self.addCleanup(holder.stop)
        return holder

    def assertNoMessageBox(self, app, hwnd, edit_id, message=None):
        """Nothing posted to the window's thread so far has opened a message
        box: waited for by a marker posted behind it (Driver.drain), so the
        verdict holds under any load, with no fixed wait. A box opened but
        not yet shown counts."""
        self.driver.drain(hwnd, id=edit_id)
        self.assertTrue(self.driver.no_msgbox(pid=app.winpid, within=0, shown_only=False), message)

    def assertExitCode(self, program, code=0, timeout=15):
        """The program ended with this code, and not by a crash."""
        ended = program.wait(timeout)
        log = program.log().decode(errors="replace")[-2000:]
        self.assertEqual(ended, code, log)
        self.assertFalse(program.crashed(), log)
