"""The command line's strong seal and its opening: `vesperin seal --strong`,
`open`, `export` and `inspect` on strong seals, natively against loopback
relays of the test chain (tests/e2e/relay.py) and with drand's own
JavaScript implementation (tests/peers/tlock.mjs, age.mjs) on the other
side; `open` on classic seals against the loopback time server; and the
Windows console program under Wine for the main rows.

No test touches the internet: every relay and time server is on loopback,
and the proxy variables are cleared unless a row sets one on purpose.
"""

import datetime
import fcntl
import io
import json
import os
import select
import shutil
import subprocess
import tempfile
import termios
import time
import unittest
import zipfile
from pathlib import Path

from harness import REPO, SEALED_NAME, E2ETestCase, find_program, find_vesperin
from hostile_strong import hostile_files
from relay import (CHAIN_HASH, QUICKNET_RECORDED, TEST_CHAIN_PATH, PEERS, Relay, first_round_at_or_after,
                   round_time)
from timeserver import Reply, TimeServer

VESPERIN = find_vesperin()
VESPERIN_EXE = find_program("vesperin.exe")
VIEWER = find_program("viewer.exe")
NODE = shutil.which("node")
PEERS_READY = NODE is not None and (PEERS / "node_modules").is_dir()
STRONG_VIEWER = find_program("strong_viewer.exe")
HOSTILE_ZIP_TOOL = REPO / "build" / "native" / "hostile_zip_tool"
AGE = shutil.which("age")
UNZIP = shutil.which("unzip")

EXIT_OK, EXIT_NOT_YET, EXIT_USAGE, EXIT_DAMAGED, EXIT_UNREADABLE = 0, 1, 2, 3, 4
EXIT_REFUSED, EXIT_WRITE, EXIT_NO_TIME, EXIT_WRONG_PASSWORD = 5, 6, 7, 8

# A letter of characters GBK cannot hold, which a strong seal keeps.
LETTER = "亲爱的小雨：\n银行卡在书架第二层，密码是你的生日。\n😀 Grüße, 안녕\n".encode("utf-8")
PASSWORD = "Zq7wx口令"
# Neither may appear in any output but open's standard output once opened.
SECRETS = ("书架第二层", "Grüße", "Zq7wx", "口令")

# A moment on the test chain that is a round's time exactly, in the past,
# so tlock-js (which checks the round's time by this computer's clock) opens.
OPENS = "2025-06-01T12:00:00Z"
OPENS_SECONDS = 1748779200
ROUND = first_round_at_or_after(OPENS_SECONDS)
assert round_time(ROUND) == OPENS_SECONDS

QUICKNET_FILE = PEERS / "vectors" / "quicknet-12040883-hello-world.age"

# The relays' whole wait is 15 s, not one per relay (45 s for three
# silent ones); the margin is a process start and a loaded machine's.
WAIT_BOUND = 25.0

PROXY_VARIABLES = ("http_proxy", "https_proxy", "all_proxy", "no_proxy", "HTTP_PROXY", "HTTPS_PROXY",
                   "ALL_PROXY", "NO_PROXY")


def clean_environ(extra=None):
    environ = {k: v for k, v in os.environ.items() if k not in PROXY_VARIABLES}
    environ["TZ"] = "Europe/Berlin"
    environ.update(extra or {})
    return environ


def vesperin(*args, cwd=None, env=None, timeout=60):
    """The native vesperin without a terminal and without proxies;
    (exit code, stdout bytes, stderr text, seconds it ran)."""
    started = time.monotonic()
    done = subprocess.run([str(VESPERIN), *map(str, args)], cwd=cwd, env=clean_environ(env), stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=timeout, start_new_session=True)
    return done.returncode, done.stdout, done.stderr.decode("utf-8", "replace"), time.monotonic() - started


def years_ahead(years):
    """A moment `years` calendar years and a day from now, in UTC."""
    now = datetime.datetime.now(datetime.timezone.utc)
    later = now.replace(year=now.year + years, day=min(now.day, 28)) + datetime.timedelta(days=1)
    return later.strftime("%Y-%m-%dT%H:%M:%SZ")


def node(script, *args, cwd=None, timeout=60):
    done = subprocess.run([NODE, str(PEERS / script), *map(str, args)], cwd=cwd, env=clean_environ(),
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)
    return done.returncode, done.stdout, done.stderr.decode("utf-8", "replace")


def listing(folder):
    return sorted(str(p.relative_to(folder)) for p in Path(folder).rglob("*"))


def hostile_letters(test, folder, relay_url):
    """The hostile archives, each sealed as a genuine letter of the test
    chain (chain.json in `folder`) by hostile_zip_tool into folder/hostile:
    that folder and the rows of its table (slug, the archive's problem, the
    letter's, what was changed)."""
    tool = Path(folder) / "hostile"
    tool.mkdir()
    done = subprocess.run([HOSTILE_ZIP_TOOL, "--out", tool, "--viewer", STRONG_VIEWER, "--chain-info",
                           Path(folder) / "chain.json", "--round", str(ROUND), "--relay", relay_url],
                          capture_output=True, timeout=120)
    test.assertEqual(done.returncode, 0, done.stderr)
    return tool, [line.split("\t") for line in (tool / "hostile_zips.tsv").read_text().splitlines()[1:]]

class Folder:
    """A scratch folder with the letter, the password and the chain info."""

    def __init__(self, case, prefix):
        self.path = Path(tempfile.mkdtemp(prefix=prefix))
        case.addCleanup(shutil.rmtree, self.path, True)
        (self.path / "letter.txt").write_bytes(LETTER)
        (self.path / "pw.txt").write_text(PASSWORD + "\n", encoding="utf-8")
        (self.path / "wrong.txt").write_text(PASSWORD + "x\n", encoding="utf-8")
        # The password exactly, for age-encryption, which trims nothing.
        (self.path / "passphrase.txt").write_text(PASSWORD, encoding="utf-8")
        shutil.copy(TEST_CHAIN_PATH, self.path / "chain.json")

    def __truediv__(self, name):
        return self.path / name

    def seal(self, out, relays, password=False, opens=OPENS, letter="letter.txt"):
        """Seals the letter strongly to the test chain with these relays."""
        args = ["seal", letter, "--strong", "--opens", opens, "--chain-info", "chain.json", "-o", out]
        for relay in relays:
            args += ["--relay", relay]
        if password:
            args += ["--password-file", "pw.txt"]
        code, out_bytes, err, _ = vesperin(*args, cwd=self.path)
        assert code == EXIT_OK, err
        return out_bytes.decode("utf-8")


def assert_no_secret(case, *outputs):
    text = "".join(o.decode("utf-8", "replace") if isinstance(o, bytes) else o for o in outputs)
    for secret in SECRETS:
        case.assertNotIn(secret, text)


def relay(case, **kw):
    started = Relay(lifetime=120, **kw).start()
    case.addCleanup(started.stop)
    return started


# -- bad input, natively --

@unittest.skipUnless(VESPERIN, "vesperin (build/native) not built")
class StrongBadInput(unittest.TestCase):
    def setUp(self):
        self.f = Folder(self, "vesperin-strong-bad-")
        f = self.f
        # A relay on a loopback port nothing listens on: no row may get so far.
        self.dead = "http://127.0.0.1:9"
        f.seal("strong.exe", [self.dead])
        f.seal("strong-pw.exe", [self.dead], password=True)
        tail = (f / "strong.exe").read_bytes()
        (f / "tampered-tail.exe").write_bytes(tail.replace(b"password none", b"password nose"))
        code, _, err, _ = vesperin("export", "strong.exe", "-o", "strong.age", cwd=f.path)
        self.assertEqual(code, EXIT_OK, err)
        age = (f / "strong.age").read_bytes()
        (f / "armored-bad.age").write_text("-----BEGIN AGE ENCRYPTED FILE-----\nnot base64!\n"
                                           "-----END AGE ENCRYPTED FILE-----\n")
        (f / "no-tlock.age").write_bytes(age.replace(b"-> tlock ", b"-> other "))
        (f / "latin1.txt").write_bytes("café".encode("latin-1"))
        (f / "zero.txt").write_bytes(b"line one\nab\x00c")
        (f / "big.txt").write_bytes(b"a" * (16 * 1024 * 1024 + 1))
        (f / "pw-latin1.txt").write_bytes("Zq7wxé\n".encode("latin-1"))
        (f / "pw-tab.txt").write_bytes(b"Zq7wx\tx\n")
        (f / "chain-bad-hash.json").write_text((f / "chain.json").read_text().replace(CHAIN_HASH, "0" + CHAIN_HASH[1:]))
        (f / "chain-not-json.json").write_text("public_key=aee0")
        (f / "quicknet.json").write_text(json.dumps(json.loads(QUICKNET_RECORDED.read_text())["info"]))
        (f / "plain.txt").write_text("not sealed at all")
        (f / "folder").mkdir()
        # A classic sealed file, when the build can write one.
        if VIEWER:
            (f / "gbk-letter.txt").write_text("信", encoding="utf-8")
            code, _, err, _ = vesperin("seal", "gbk-letter.txt", "--opens", OPENS, "-o", "classic.exe", cwd=f.path)
            self.assertEqual(code, EXIT_OK, err)
        (f / SEALED_NAME).write_bytes(b"the earlier sealed file")

    def test_every_bad_input_says_so_in_one_line(self):
        strong = ["seal", "letter.txt", "--strong", "--opens", OPENS, "--relay", self.dead]
        nine = [a for i in range(9) for a in ("--relay", f"http://127.0.0.1:{9 + i}")]
        cases = [
            # (name, arguments, exit code, what the error says)
            ("seal: --encoding gbk with --strong", strong + ["--encoding", "gbk"], EXIT_USAGE,
             "a strong letter is sealed as the UTF-8 it is"),
            ("seal: --relay without --strong", ["seal", "letter.txt", "--opens", OPENS, "--relay", self.dead],
             EXIT_USAGE, "--relay belongs to a strong seal: add --strong"),
            ("seal: --chain-info without --strong", ["seal", "letter.txt", "--opens", OPENS, "--chain-info",
                                                     "chain.json"], EXIT_USAGE, "--chain-info belongs to a strong seal"),
            ("seal: a relay that is no URL", strong + ["--relay", "ftp://relay.example"], EXIT_USAGE,
             'bad relay "ftp://relay.example"'),
            ("seal: a relay with a query", strong + ["--relay", "http://127.0.0.1:9/?round=1"], EXIT_USAGE,
             'bad relay "http://127.0.0.1:9/?round=1"'),
            ("seal: nine relays", strong[:5] + nine, EXIT_USAGE, "at most 8 relays fit a strong sealed file"),
            ("seal: missing chain info", strong + ["--chain-info", "nowhere.json"], EXIT_UNREADABLE,
             "cannot read nowhere.json: no such file"),
            ("seal: chain info whose hash does not follow", strong + ["--chain-info", "chain-bad-hash.json"],
             EXIT_USAGE, "does not follow from its values"),
            ("seal: chain info that is no JSON", strong + ["--chain-info", "chain-not-json.json"], EXIT_USAGE,
             "--chain-info chain-not-json.json is not one JSON object"),
            ("seal: letter not UTF-8", ["seal", "latin1.txt"] + strong[2:], EXIT_REFUSED,
             "latin1.txt, line 1, column 4: bytes that are not UTF-8 (E9) (a strong letter is UTF-8); nothing was written"),
            ("seal: letter with a zero", ["seal", "zero.txt"] + strong[2:], EXIT_REFUSED,
             "zero.txt, line 2, column 3: a zero character (U+0000) cannot be sealed; nothing was written"),
            ("seal: a letter over 16 MiB", ["seal", "big.txt"] + strong[2:], EXIT_REFUSED,
             "big.txt is larger than 16 MiB, more than a strong letter holds; nothing was written"),
            ("seal: password not UTF-8", strong + ["--password-file", "pw-latin1.txt"], EXIT_REFUSED,
             "the password in pw-latin1.txt, character 6: bytes that are not UTF-8; nothing was written"),
            ("seal: password with a tab", strong + ["--password-file", "pw-tab.txt"], EXIT_REFUSED,
             "the password in pw-tab.txt, character 6: a control character"),
            ("seal: a moment whose round the viewer cannot name", strong[:4] + ["9999-12-31T23:00Z"] + strong[5:],
             EXIT_USAGE, "after 9999-12-31T00:00:00+08:00 on the viewer's clock"),
            # The horizon every front end keeps, by this computer's clock.
            ("seal: beyond the horizon of 10 years", strong[:4] + [years_ahead(11)] + strong[5:], EXIT_REFUSED,
             "a strong letter opens at most 10 years ahead: nobody can say the drand network will run that long"),
            ("open: no file", ["open"], EXIT_USAGE, "FILE is required"),
            ("open: missing file", ["open", "nowhere.exe"], EXIT_UNREADABLE, "cannot read nowhere.exe: no such file"),
            ("open: a folder", ["open", "folder"], EXIT_UNREADABLE, "cannot read folder: is a folder"),
            ("open: not a sealed file", ["open", "plain.txt"], EXIT_DAMAGED,
             "not a sealed file: neither a strong nor a classic sealed file, nor a tlock age file"),
            ("open: a password needed and not given", ["open", "strong-pw.exe"], EXIT_USAGE,
             "the letter is sealed with a password: give --password-file or --ask-password"),
            ("open: both password options", ["open", "strong-pw.exe", "--password-file", "pw.txt", "--ask-password"],
             EXIT_USAGE, "either --password-file or --ask-password, not both"),
            ("open: --ask-password waits until the letter is due", ["open", "strong-pw.exe", "--ask-password",
                                                                    "--relay", self.dead],
             EXIT_NO_TIME, f"no relay gave a good beacon of round {ROUND}: {self.dead}: the connection was refused"),
            ("open: missing password file", ["open", "strong-pw.exe", "--password-file", "nowhere.txt"],
             EXIT_UNREADABLE, "cannot read nowhere.txt"),
            ("open: a relay that is no URL", ["open", "strong.exe", "--relay", "relay.example"], EXIT_USAGE,
             'bad relay "relay.example"'),
            ("open: a time server that is no URL", ["open", "strong.exe", "--time-server", "ftp://time.example"],
             EXIT_USAGE, 'bad time server "ftp://time.example"'),
            ("open: another chain than the file's", ["open", "strong.exe", "--chain-info", "quicknet.json"],
             EXIT_USAGE, f"--chain-info quicknet.json is chain 52db9ba70e0cc0f6eaf7803dd07447a1f5477735fd3f661792ba94600c84e971, "
                         f"the file is locked to chain {CHAIN_HASH}"),
            ("open: chain info whose hash does not follow", ["open", "strong.age", "--chain-info",
                                                             "chain-bad-hash.json", "--relay", self.dead],
             EXIT_USAGE, "does not follow from its values"),
            ("open: an age file without relays", ["open", "strong.age", "--chain-info", "chain.json"], EXIT_USAGE,
             "an age file names no relays: give --relay URL"),
            ("open: an age file of another chain than quicknet", ["open", "strong.age", "--relay", self.dead],
             EXIT_USAGE, f"the age file is locked to chain {CHAIN_HASH}, not drand quicknet: give its --chain-info"),
            ("open: output folder missing", ["open", "strong.exe", "-o", "nowhere/letter.txt"], EXIT_WRITE,
             'output folder "nowhere" does not exist'),
            ("open: a tail that does not read", ["open", "tampered-tail.exe"], EXIT_DAMAGED,
             "damaged or not a sealed file: the tail's password line is not"),
            ("open: armor that does not read", ["open", "armored-bad.age", "--relay", self.dead], EXIT_DAMAGED,
             "the age file's armor does not read"),
            ("open: an age file with no tlock stanza", ["open", "no-tlock.age", "--relay", self.dead], EXIT_DAMAGED,
             "not locked to a drand round"),
            ("export: no output", ["export", "strong.exe"], EXIT_USAGE, "--output is required"),
            ("export: missing file", ["export", "nowhere.exe", "-o", "x.age"], EXIT_UNREADABLE,
             "cannot read nowhere.exe"),
            ("export: not a sealed file", ["export", "plain.txt", "-o", "x.age"], EXIT_DAMAGED,
             "not a strong sealed file"),
            ("export: a damaged strong file", ["export", "tampered-tail.exe", "-o", "x.age"], EXIT_DAMAGED,
             "the tail's password line"),
            ("export: output is a folder", ["export", "strong.exe", "-o", "folder"], EXIT_WRITE,
             'output "folder" is a folder'),
            # The sealed file is never written over, by any path to it.
            ("export: output is the sealed file", ["export", "strong.exe", "-o", "./strong.exe"], EXIT_USAGE,
             "-o ./strong.exe is the same file as strong.exe, which export reads"),
            ("open: output is the sealed file", ["open", "strong.exe", "-o", "strong.exe"], EXIT_USAGE,
             "-o strong.exe is the same file as strong.exe, which open reads"),
            ("open: output is the password file", ["open", "strong-pw.exe", "--password-file", "pw.txt", "-o",
                                                   f"../{self.f.path.name}/pw.txt"], EXIT_USAGE,
             f"-o ../{self.f.path.name}/pw.txt is the same file as pw.txt, which open reads"),
        ]
        if VIEWER:
            cases += [
                ("export: a classic sealed file", ["export", "classic.exe", "-o", "x.age"], EXIT_DAMAGED,
                 "a classic sealed file holds no age file"),
                ("open: a classic file, its time server refuses", ["open", "classic.exe", "--time-server",
                                                                  self.dead], EXIT_NO_TIME,
                 f"the time server {self.dead} gave no time: the connection was refused"),
            ]
        before = listing(self.f.path)
        for name, args, code, says in cases:
            with self.subTest(name):
                got, out, err, _ = vesperin(*args, cwd=self.f.path)
                self.assertEqual(got, code, err)
                self.assertIn(says, err)
                self.assertEqual(len([line for line in err.splitlines() if "note:" not in line]), 1, err)
                self.assertEqual(out, b"")
                assert_no_secret(self, out, err)
                self.assertEqual(listing(self.f.path), before, "nothing written")
                self.assertEqual((self.f / SEALED_NAME).read_bytes(), b"the earlier sealed file")


# -- sealed and opened, natively, against loopback relays --

@unittest.skipUnless(VESPERIN and PEERS_READY, "vesperin (build/native) or the test peers not ready")
class StrongOpening(unittest.TestCase):
    def setUp(self):
        self.f = Folder(self, "vesperin-strong-open-")

    def test_seal_needs_no_network_and_says_what_it_sealed(self):
        out = self.f.seal("s.exe", ["http://127.0.0.1:9/"], password=True, opens="2025-06-01T13:59:59+02:00")
        self.assertIn(f"Sealed letter.txt into s.exe ({(self.f / 's.exe').stat().st_size} bytes), a strong seal", out)
        self.assertIn(f"letter:    {len(LETTER)} bytes, {len(LETTER.decode())} characters (UTF-8)", out)
        self.assertIn("password:  set", out)
        self.assertIn("opens:     2025年6月1日20时  (the round's time", out)
        self.assertIn("2025-06-01T14:00:00+02:00  local time, CEST", out)
        self.assertIn(f"round:     {ROUND} of chain e498cbe2…, published 2025-06-01T12:00:00Z "
                      "(the first round at or after 2025-06-01T11:59:59Z: 1 s later)", out)
        self.assertIn("relays:    http://127.0.0.1:9\n", out)
        assert_no_secret(self, out)
        code, out, err, _ = vesperin("inspect", "--json", "s.exe", cwd=self.f.path)
        self.assertEqual(code, EXIT_OK, err)
        report = json.loads(out)
        self.assertEqual((report["kind"], report["whole"], report["round"], report["chain_hash"], report["relays"],
                          report["password_set"], report["opens_utc"], report["letter_bytes"]),
                         ("strong", True, ROUND, CHAIN_HASH, ["http://127.0.0.1:9"], True, "2025-06-01T12:00:00Z", None))
        assert_no_secret(self, out, err)

    def test_a_far_date_is_sealed_with_a_note(self):
        # Beyond 3 years the same rule as the builder's notice: a note, and
        # the letter sealed; beyond 10 the refusal (the usage table).
        code, out, err, _ = vesperin("seal", "letter.txt", "--strong", "--opens", years_ahead(4), "--chain-info",
                                     "chain.json", "--relay", "http://127.0.0.1:9", "-o", "far.exe", cwd=self.f.path)
        self.assertEqual(code, EXIT_OK, err)
        self.assertIn("vesperin seal: note: the letter opens more than 3 years ahead, beyond the few years drand's "
                      "maintainers speak of", err)
        code, out, err, _ = vesperin("seal", "letter.txt", "--strong", "--opens", years_ahead(2), "--chain-info",
                                     "chain.json", "--relay", "http://127.0.0.1:9", "-o", "near.exe", cwd=self.f.path)
        self.assertEqual((code, err), (EXIT_OK, ""))

    def test_what_the_relays_say(self):
        cases = [
            # (name, relays as Relay() arguments, password file, exit code, what stderr says)
            ("one period before the round: not yet", [dict(latest=ROUND - 1)], "pw.txt", EXIT_NOT_YET,
             f"not yet: the letter opens at round {ROUND} of chain e498cbe2…, published 2025-06-01T12:00:00Z (UTC), "
             "2025-06-01T20:00:00+08:00 (GMT+8), 2025-06-01T14:00:00+02:00 (local time, CEST)"),
            ("drand's http-relay says 425", [dict(latest=ROUND - 1, future_status=425)], "pw.txt", EXIT_NOT_YET,
             "not yet (425)"),
            ("at the round: opens", [dict(latest=ROUND)], "pw.txt", EXIT_OK, ""),
            ("a relay with the wrong key is no answer", [dict(latest=ROUND, mode="wrong-key")], "pw.txt",
             EXIT_NO_TIME, "answered with a beacon whose signature does not verify"),
            ("another round's beacon is no answer", [dict(latest=ROUND, mode="wrong-round")], "pw.txt",
             EXIT_NO_TIME, f"answered with the beacon of round {ROUND - 1}"),
            ("500, then a good relay", [dict(latest=ROUND, mode="error-500"), dict(latest=ROUND)], "pw.txt", EXIT_OK,
             ""),
            ("a wrong key, then not yet", [dict(latest=ROUND, mode="wrong-key"), dict(latest=ROUND - 1)], "pw.txt",
             EXIT_NOT_YET, "not yet (404)"),
            ("closed without an answer, and not JSON", [dict(latest=ROUND, mode="close"),
                                                       dict(latest=ROUND, mode="not-json")], "pw.txt", EXIT_NO_TIME,
             "answered with no beacon"),
            ("all relays silent", [dict(latest=ROUND, mode="hang"), dict(latest=ROUND, mode="hang"),
                                   dict(latest=ROUND, mode="hang")], "pw.txt", EXIT_NO_TIME,
             "no answer within 5 s; http://127.0.0.1:"),
            ("wrong password", [dict(latest=ROUND)], "wrong.txt", EXIT_WRONG_PASSWORD,
             "wrong password: the letter does not open with it"),
        ]
        for name, relays, password, code, says in cases:
            with self.subTest(name):
                urls = [relay(self, **r).url for r in relays]
                self.f.seal("s.exe", urls, password=True)
                got, out, err, took = vesperin("open", "s.exe", "--password-file", password, cwd=self.f.path)
                self.assertEqual(got, code, err)
                self.assertIn(says, err)
                self.assertLess(took, WAIT_BOUND)
                if code == EXIT_OK:
                    self.assertEqual(out, LETTER)
                    self.assertEqual(err, "")
                else:
                    self.assertEqual(out, b"")
                    assert_no_secret(self, out, err)

    def test_a_changed_byte_opens_nothing(self):
        good = relay(self, latest=ROUND)
        self.f.seal("s.exe", [good.url])
        data = (self.f / "s.exe").read_bytes()
        code, _, err, _ = vesperin("export", "s.exe", "-o", "s.age", cwd=self.f.path)
        self.assertEqual(code, EXIT_OK, err)
        age = (self.f / "s.age").read_bytes()
        age_at = data.index(age)
        header_end = age.index(b"\n---") + 48
        cases = [
            ("in the stanza's body", age_at + age.index(b"\n", age.index(b"-> tlock")) + 5),
            ("in the header's MAC", age_at + header_end - 3),
            ("in the payload", age_at + len(age) - 20),
            ("in the payload's nonce", age_at + header_end + 2),
        ]
        for name, at in cases:
            with self.subTest(name):
                changed = bytearray(data)
                changed[at] ^= 0x01
                (self.f / "t.exe").write_bytes(bytes(changed))
                got, out, err, _ = vesperin("open", "t.exe", cwd=self.f.path)
                self.assertEqual(got, EXIT_DAMAGED, err)
                self.assertIn("damaged", err)
                self.assertEqual(out, b"")
                assert_no_secret(self, out, err)

    def test_hostile_files_are_damaged_before_any_relay_is_asked(self):
        # The relay has the round: a reader that let any of these through
        # would ask it, and for the unnamed stanza (whose MAC is intact)
        # open the letter.
        good = relay(self, latest=ROUND)
        self.f.seal("s.exe", [good.url])
        code, _, err, _ = vesperin("seal", "letter.txt", "--strong", "--opens", OPENS, "--chain-info", "chain.json",
                                   "--relay", good.url, "--new-recovery-key", "key.txt", "-o", "keyed.exe",
                                   cwd=self.f.path)
        self.assertEqual(code, EXIT_OK, err)
        says = [
            "the tail's chain hash does not follow from its values: the chain it names is not proven",
            "the age file holds stanzas besides its tlock one, which a strong sealed file never has: they could "
            "open the letter without drand",
            "the age file's header does not read, or is not locked to the tail's chain by a tlock stanza",
            "the tail's genesis is not a moment between 1970 and 9999",
        ]
        files = hostile_files((self.f / "s.exe").read_bytes(), (self.f / "keyed.exe").read_bytes())
        for (name, data), cause in zip(files, says):
            with self.subTest(name):
                (self.f / "h.exe").write_bytes(data)
                got, out, err, _ = vesperin("open", "h.exe", cwd=self.f.path)
                self.assertEqual((got, out, err), (EXIT_DAMAGED, b"", f"vesperin open: damaged or not a sealed file: "
                                                                    f"{cause}\n"))
                got, out, err, _ = vesperin("inspect", "h.exe", cwd=self.f.path)
                self.assertEqual(got, EXIT_DAMAGED, err)
                self.assertIn(f"Sealed file:  DAMAGED or not a sealed file, a strong seal (drand)\n  - {cause}\n",
                              out.decode())
                self.assertEqual(good.requests(), [])
        # Both genuine files open from that relay.
        for sealed in ("s.exe", "keyed.exe"):
            code, out, err, _ = vesperin("open", sealed, cwd=self.f.path)
            self.assertEqual((code, out), (EXIT_OK, LETTER), err)
        self.assertEqual(len(good.requests()), 2)

    def test_relays_on_the_command_line_are_asked_first(self):
        stored = relay(self, latest=ROUND)
        given = relay(self, latest=ROUND)
        self.f.seal("s.exe", [stored.url])
        code, out, err, _ = vesperin("open", "s.exe", "--relay", given.url + "/", cwd=self.f.path)
        self.assertEqual((code, out), (EXIT_OK, LETTER), err)
        self.assertEqual([r["path"] for r in given.requests()], [f"/{CHAIN_HASH}/public/{ROUND}"])
        self.assertEqual(stored.requests(), [])

    def test_letter_to_a_file_through_the_safe_write(self):
        good = relay(self, latest=ROUND)
        self.f.seal("s.exe", [good.url], password=True)
        (self.f / "out.txt").write_bytes(b"earlier")
        code, out, err, _ = vesperin("open", "s.exe", "--password-file", "pw.txt", "-o", "out.txt", cwd=self.f.path)
        self.assertEqual(code, EXIT_OK, err)
        self.assertEqual(out.decode(), f"Opened s.exe into out.txt ({len(LETTER)} bytes)\n")
        self.assertEqual((self.f / "out.txt").read_bytes(), LETTER)
        self.assertFalse([p for p in listing(self.f.path) if ".tmp" in p])
        # A wrong password leaves the earlier file as it was.
        code, _, err, _ = vesperin("open", "s.exe", "--password-file", "wrong.txt", "-o", "out.txt", cwd=self.f.path)
        self.assertEqual(code, EXIT_WRONG_PASSWORD, err)
        self.assertEqual((self.f / "out.txt").read_bytes(), LETTER)

    def test_an_empty_letter_keeps_its_final_chunk(self):
        good = relay(self, latest=ROUND)
        (self.f / "empty.txt").write_bytes(b"")
        self.f.seal("e.exe", [good.url], letter="empty.txt")
        code, out, err, _ = vesperin("open", "e.exe", cwd=self.f.path)
        self.assertEqual((code, out), (EXIT_OK, b""), err)
        code, _, err, _ = vesperin("export", "e.exe", "-o", "e.age", cwd=self.f.path)
        self.assertEqual(code, EXIT_OK, err)
        code, out, err = node("tlock.mjs", "decrypt", "--relay", good.url, "--chain-info", "chain.json",
                              "-i", "e.age", cwd=self.f.path)
        self.assertEqual((code, out), (0, b""), err)


# -- letters with files --

# Three files beside the letter: two binaries of a few megabytes (every
# byte value, no text) and a text file whose name only Unicode holds.
CHINESE_NAME = "给小雨的信_生日快乐.txt"


def attachments():
    """(name, bytes) of the three files, the same every run."""
    big = bytes((i * 7 + (i >> 11)) & 0xFF for i in range(5 * 1024 * 1024 + 3))
    mid = bytes((i * 13 + (i >> 9) + 1) & 0xFF for i in range(2 * 1024 * 1024 - 5))
    return [("big.bin", big), ("录音 2025.m4a", mid), (CHINESE_NAME, "生日快乐，小雨！\n".encode("utf-8"))]


def write_attachments(folder):
    """The three files in folder/att; the --attach arguments, in order."""
    (folder / "att").mkdir()
    args = []
    for name, data in attachments():
        (folder / "att" / name).write_bytes(data)
        args += ["--attach", f"att/{name}"]
    return args


def letter_archive(files, letter=LETTER):
    """A letter's archive as Python's zipfile writes one by the format's
    rules (stored, Unix, rw-r--r--, the UTF-8 flag where a name needs it)."""
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_STORED) as archive:
        for name, data in [("letter.txt", letter), *files]:
            info = zipfile.ZipInfo(name, date_time=(1980, 1, 1, 0, 0, 0))
            info.create_system = 3
            info.external_attr = 0o100644 << 16
            archive.writestr(info, data)
    return buffer.getvalue()


def files_in(folder):
    """{name: bytes} of the files in a folder."""
    return {p.name: p.read_bytes() for p in Path(folder).iterdir()}


@unittest.skipUnless(VESPERIN, "vesperin (build/native) not built")
class LettersWithFiles(unittest.TestCase):
    def setUp(self):
        self.f = Folder(self, "vesperin-files-")
        self.attach = write_attachments(self.f.path)
        self.expected = dict(attachments())

    def seal(self, out, relays, *extra):
        args = ["seal", "letter.txt", "--strong", "--opens", OPENS, "--chain-info", "chain.json", "-o", out, *extra]
        for url in relays:
            args += ["--relay", url]
        return vesperin(*args, cwd=self.f.path)

    def test_files_sealed_and_opened_byte_for_byte_under_their_own_names(self):
        good = relay(self, latest=ROUND)
        code, out, err, _ = self.seal("s.exe", [good.url], *self.attach, "--new-recovery-key", "key.txt")
        self.assertEqual(code, EXIT_OK, err)
        self.assertIn("  files:     big.bin  (5242883 bytes)\n             录音 2025.m4a  (2097147 bytes)\n"
                      f"             {CHINESE_NAME}  (25 bytes)\n", out.decode())

        # inspect says files, and nothing of them.
        code, out, err, _ = vesperin("inspect", "--json", "s.exe", cwd=self.f.path)
        self.assertEqual((code, json.loads(out)["files"]), (EXIT_OK, True), err)
        code, out, err, _ = vesperin("inspect", "s.exe", cwd=self.f.path)
        self.assertIn("Files:        yes: the letter carries files", out.decode())
        for name in self.expected:
            self.assertNotIn(name, out.decode())
        self.assertEqual(self.seal("plain.exe", [good.url])[0], EXIT_OK)
        code, out, err, _ = vesperin("inspect", "--json", "plain.exe", cwd=self.f.path)
        self.assertEqual(json.loads(out)["files"], False, err)

        # Without --files: the words, and a note.
        code, out, err, _ = vesperin("open", "s.exe", cwd=self.f.path)
        self.assertEqual((code, out), (EXIT_OK, LETTER), err)
        self.assertEqual(err, "vesperin open: note: the letter holds 3 files besides its words; --files DIR saves "
                              "them\n")

        # With --files: a new folder, or an empty one, gets every file.
        (self.f / "empty").mkdir()
        for folder in ("out", "empty", "out/"):
            with self.subTest(folder=folder):
                shutil.rmtree(self.f / "out", ignore_errors=True)
                code, out, err, _ = vesperin("open", "s.exe", "--files", folder, cwd=self.f.path)
                self.assertEqual((code, out), (EXIT_OK, LETTER), err)
                self.assertIn("Saved the letter's 3 files into ", err)
                self.assertEqual(files_in(self.f / folder), self.expected)
        # A folder not empty, or a file where the folder would be: refused
        # before any relay is asked, nothing replaced.
        asked = len(good.requests())
        (self.f / "a-file").write_bytes(b"mine")
        for folder, says in (("out", '"out" is not empty'), ("a-file", '"a-file" is not a folder'),
                             ("no/such", 'the folder "no" that would hold "no/such" does not exist')):
            with self.subTest(refused=folder):
                code, out, err, _ = vesperin("open", "s.exe", "--files", folder, cwd=self.f.path)
                self.assertEqual((code, out), (EXIT_USAGE, b""), err)
                self.assertIn(says, err)
        self.assertEqual(files_in(self.f / "out"), self.expected)
        self.assertEqual((self.f / "a-file").read_bytes(), b"mine")
        self.assertEqual(len(good.requests()), asked)
        # The words into a file; the list then on standard output.
        code, out, err, _ = vesperin("open", "s.exe", "--files", "second", "-o", "words.txt", cwd=self.f.path)
        self.assertEqual(code, EXIT_OK, err)
        self.assertIn("Saved the letter's 3 files into second\n  big.bin  (5242883 bytes)\n", out.decode())
        self.assertEqual(((self.f / "words.txt").read_bytes(), files_in(self.f / "second")), (LETTER, self.expected))
        self.assertFalse([p for p in listing(self.f.path) if ".tmp" in p])

        # The recovery key and the exported age file: the same files.
        code, out, err, _ = vesperin("open", "s.exe", "--identity", "key.txt", "--files", "by-key", cwd=self.f.path)
        self.assertEqual((code, out, files_in(self.f / "by-key")), (EXIT_OK, LETTER, self.expected), err)
        code, _, err, _ = vesperin("export", "s.exe", "-o", "s.age", cwd=self.f.path)
        self.assertEqual(code, EXIT_OK, err)
        age_file = (self.f / "s.age").read_bytes()
        self.assertIn(age_file, (self.f / "s.exe").read_bytes(), "export gives the age file byte for byte")
        for name, args in (("by the round", ["--relay", good.url, "--chain-info", "chain.json"]),
                           ("by the key", ["--identity", "key.txt"])):
            with self.subTest(bare=name):
                folder = "bare-" + name.split()[-1]
                code, out, err, _ = vesperin("open", "s.age", *args, "--files", folder, cwd=self.f.path)
                self.assertEqual((code, out, files_in(self.f / folder)), (EXIT_OK, LETTER, self.expected), err)
        if AGE and UNZIP:
            done = subprocess.run([AGE, "-d", "-i", "key.txt", "-o", "s.zip", "s.age"], cwd=self.f.path,
                                  capture_output=True, timeout=60)
            self.assertEqual(done.returncode, 0, done.stderr)
            done = subprocess.run([UNZIP, "-q", "s.zip", "-d", "unzipped"], cwd=self.f.path, capture_output=True,
                                  timeout=60)
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertEqual(files_in(self.f / "unzipped"), {"letter.txt": LETTER, **self.expected})
            with zipfile.ZipFile(self.f / "s.zip") as archive:
                self.assertEqual(archive.namelist(), ["letter.txt", *self.expected])
                self.assertEqual({n: archive.read(n) for n in archive.namelist()},
                                 {"letter.txt": LETTER, **self.expected})

    def test_files_the_seal_refuses_are_named_and_nothing_is_written(self):
        att = self.f / "att"
        for name in ("Big.BIN", "LETTER.TXT", "con.txt", "a:b.jpg", "trailing.", "ok.jpg"):
            (att / name).write_bytes(b"x")
        (att / "folder").mkdir()
        cases = [
            # (name, arguments, exit code, what stderr says)
            ("without --strong", ["seal", "letter.txt", "--opens", OPENS, "--attach", "att/ok.jpg"], EXIT_USAGE,
             "vesperin seal: --attach: files travel only in a strong letter (the classic seal holds words alone): "
             "add --strong\n"),
            ("a name twice in another case", ["--attach", "att/big.bin", "--attach", "att/Big.BIN"], EXIT_REFUSED,
             'vesperin seal: --attach att/Big.BIN: its name ("Big.BIN") is the same to Windows, which ignores case, '
             "as that of --attach att/big.bin: one would replace the other; rename one of them; nothing was "
             "written\n"),
            ("the words' own name", ["--attach", "att/LETTER.TXT"], EXIT_REFUSED,
             "as that of the letter's own words, letter.txt"),
            ("a device", ["--attach", "att/con.txt"], EXIT_REFUSED,
             "vesperin seal: --attach att/con.txt: its name is a Windows device's"),
            ("a character Windows refuses", ["--attach", "att/a:b.jpg"], EXIT_REFUSED,
             'one of < > : " / \\ | ? *, which Windows takes for no part of a file\'s name; it cannot be sealed as '
             '"a:b.jpg" (rename it)'),
            ("a trailing dot", ["--attach", "att/trailing."], EXIT_REFUSED, "ends in a dot or a space"),
            ("a missing file", ["--attach", "att/ok.jpg", "--attach", "att/none.jpg"], EXIT_UNREADABLE,
             "vesperin seal: --attach att/none.jpg: no such file; nothing was written\n"),
            ("a folder", ["--attach", "att/folder"], EXIT_UNREADABLE, "att/folder: is a folder"),
        ]
        for name, args, expected, says in cases:
            with self.subTest(name):
                if args[0] != "seal":
                    args = ["seal", "letter.txt", "--strong", "--opens", OPENS, "--chain-info", "chain.json",
                            "--relay", "http://127.0.0.1:9", *args]
                code, out, err, _ = vesperin(*args, "-o", "refused.exe", cwd=self.f.path)
                self.assertEqual((code, out), (expected, b""), err)
                self.assertIn(says, err)
                self.assertEqual(err.count("\n"), 1, err)
                self.assertFalse((self.f / "refused.exe").exists())

    @unittest.skipUnless(HOSTILE_ZIP_TOOL.is_file() and STRONG_VIEWER, "hostile_zip_tool or strong_viewer.exe not built")
    def test_hostile_archives_are_damaged_letters_with_nothing_written(self):
        good = relay(self, latest=ROUND)  # kept: the letters ask it
        tool, rows = hostile_letters(self, self.f.path, good.url)
        self.assertGreater(len(rows), 50)
        for slug, _, _, what in rows:
            with self.subTest(slug, what=what):
                folder = self.f / ("d-" + slug)
                code, out, err, _ = vesperin("open", tool / f"{slug}.exe", "--files", folder, cwd=self.f.path)
                if slug == "genuine":
                    self.assertEqual(code, EXIT_OK, err)
                    self.assertTrue(files_in(folder))
                    continue
                self.assertEqual((code, out), (EXIT_DAMAGED, b""), err)
                self.assertIn("vesperin open: damaged: the letter says it holds files, but they do not read (", err)
                self.assertFalse(folder.exists(), "nothing made, nothing written")
                # Without --files, no words either.
                code, out, err, _ = vesperin("open", tool / f"{slug}.exe", cwd=self.f.path)
                self.assertEqual((code, out), (EXIT_DAMAGED, b""), err)

    @unittest.skipUnless(AGE, "age not installed")
    def test_a_file_that_cannot_be_written_is_named_with_those_saved_before_it(self):
        # A bare age letter whose archive holds a name Windows keeps (90
        # UTF-16 units) but Linux does not (270 bytes, over 255): the first
        # file is saved, the second cannot be, the third is not tried.
        long_name = "长" * 90
        archive = letter_archive([("first.bin", b"\x00\x01"), (long_name, b"two"), ("third.bin", b"3")])
        done = subprocess.run(["age-keygen", "-o", "key.txt"], cwd=self.f.path, capture_output=True, timeout=30)
        self.assertEqual(done.returncode, 0, done.stderr)
        recipient = subprocess.run(["age-keygen", "-y", "key.txt"], cwd=self.f.path, capture_output=True, text=True,
                                   timeout=30).stdout.strip()
        (self.f / "archive.zip").write_bytes(archive)
        done = subprocess.run([AGE, "-r", recipient, "-o", "letter.age", "archive.zip"], cwd=self.f.path,
                              capture_output=True, timeout=30)
        self.assertEqual(done.returncode, 0, done.stderr)
        code, out, err, _ = vesperin("open", "letter.age", "--identity", "key.txt", "--files", "out", "-o", "words.txt",
                                     cwd=self.f.path)
        self.assertEqual(code, EXIT_WRITE, err)
        self.assertIn(f'vesperin open: file 2 of 3, "{long_name}": cannot ', err)
        self.assertIn("; saved before it into out: first.bin\n", err)
        self.assertEqual(files_in(self.f / "out"), {"first.bin": b"\x00\x01"}, "no partial file under any name")
        # An archive sealed by someone else's age that is no letter's is
        # the letter's bytes, as before files.
        (self.f / "other.zip").write_bytes(letter_archive([], letter=b"\xff not words"))
        subprocess.run([AGE, "-r", recipient, "-o", "other.age", "other.zip"], cwd=self.f.path, check=True,
                       capture_output=True, timeout=30)
        code, out, err, _ = vesperin("open", "other.age", "--identity", "key.txt", "--files", "other", cwd=self.f.path)
        self.assertEqual((code, out), (EXIT_OK, (self.f / "other.zip").read_bytes()), err)
        self.assertIn("the letter holds no files; nothing was written into other", err)
        self.assertFalse((self.f / "other").exists())


@unittest.skipUnless(VESPERIN and PEERS_READY, "vesperin (build/native) or the test peers not ready")
class AskPasswordWhenDue(unittest.TestCase):
    """open --ask-password at a real (pseudo) terminal: asked once, unseen,
    and only once a relay gave the round."""

    def open_at_terminal(self, sealed, answer, cwd):
        master, slave = os.openpty()

        def take_terminal():  # in the child, a session leader already
            fcntl.ioctl(slave, termios.TIOCSCTTY, 0)

        proc = subprocess.Popen([str(VESPERIN), "open", sealed, "--ask-password"], cwd=cwd, env=clean_environ(),
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                start_new_session=True, pass_fds=(slave,), preexec_fn=take_terminal)
        os.close(slave)
        shown = b""
        deadline = time.monotonic() + 30
        try:
            while proc.poll() is None and time.monotonic() < deadline:
                ready, _, _ = select.select([master], [], [], 0.2)
                if ready:
                    try:
                        chunk = os.read(master, 1024)
                    except OSError:
                        break
                    shown += chunk
                    if b"Password: " in shown and answer is not None:
                        os.write(master, answer.encode() + b"\n")
                        answer = None
            out, err = proc.communicate(timeout=30)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait(10)
            os.close(master)
        return proc.returncode, out, err.decode(), shown.decode("utf-8", "replace")

    def test_asked_once_and_only_when_due(self):
        f = Folder(self, "vesperin-ask-open-")
        early = relay(self, latest=ROUND - 1)
        good = relay(self, latest=ROUND)
        f.seal("early.exe", [early.url], password=True)
        f.seal("good.exe", [good.url], password=True)
        code, out, err, shown = self.open_at_terminal("early.exe", PASSWORD, f.path)
        self.assertEqual(code, EXIT_NOT_YET, err)
        self.assertNotIn("Password", shown)
        code, out, err, shown = self.open_at_terminal("good.exe", PASSWORD, f.path)
        self.assertEqual((code, out), (EXIT_OK, LETTER), err)
        self.assertEqual(shown.count("Password"), 1, shown)
        self.assertNotIn(PASSWORD, shown + err)
        code, out, err, shown = self.open_at_terminal("good.exe", PASSWORD + "x", f.path)
        self.assertEqual((code, out), (EXIT_WRONG_PASSWORD, b""), err)
        self.assertNotIn(PASSWORD, shown + err)


# -- with drand's own JavaScript implementation --

@unittest.skipUnless(VESPERIN and PEERS_READY, "vesperin (build/native) or the test peers not ready")
class TlockJsInterop(unittest.TestCase):
    def setUp(self):
        self.f = Folder(self, "vesperin-tlockjs-")
        self.relay = relay(self, latest=ROUND)

    def tlock(self, *args):
        return node("tlock.mjs", *args, cwd=self.f.path)

    def test_sealed_by_vesperin_opened_by_tlock_js(self):
        for password in (False, True):
            with self.subTest(password=password):
                self.f.seal("s.exe", [self.relay.url], password=password)
                code, out, err, _ = vesperin("export", "s.exe", "-o", "s.age", cwd=self.f.path)
                self.assertEqual(code, EXIT_OK, err)
                data = (self.f / "s.exe").read_bytes()
                age = (self.f / "s.age").read_bytes()
                self.assertIn(age, data)
                self.assertTrue(age.startswith(b"age-encryption.org/v1\n-> tlock " + str(ROUND).encode()))
                code, plain, err = self.tlock("decrypt", "--relay", self.relay.url, "--chain-info", "chain.json",
                                              "-i", "s.age")
                self.assertEqual(code, 0, err)
                if password:
                    # What tlock-js gives is an age file that age's scrypt opens.
                    (self.f / "inner.age").write_bytes(plain)
                    code, plain, err = node("age.mjs", "decrypt", "--passphrase-file", "passphrase.txt",
                                            "-i", "inner.age", cwd=self.f.path)
                    self.assertEqual(code, 0, err)
                self.assertEqual(plain, LETTER)

    def test_sealed_by_tlock_js_opened_by_vesperin(self):
        (self.f / "inner.age").write_bytes(b"")
        code, _, err = node("age.mjs", "encrypt", "--passphrase-file", "passphrase.txt", "-i", "letter.txt",
                            "-o", "inner.age", cwd=self.f.path)
        self.assertEqual(code, 0, err)
        cases = [
            # (name, plaintext file, armored, password file, exit code, letter)
            ("binary", "letter.txt", False, None, EXIT_OK, LETTER),
            ("armored", "letter.txt", True, None, EXIT_OK, LETTER),
            ("an age scrypt file inside, with its password", "inner.age", False, "pw.txt", EXIT_OK, LETTER),
            ("an age scrypt file inside, the wrong password", "inner.age", True, "wrong.txt", EXIT_WRONG_PASSWORD,
             b""),
        ]
        for name, plain, armored, password, code, letter in cases:
            with self.subTest(name):
                args = ["encrypt", "--round", ROUND, "--chain-info", "chain.json", "-i", plain, "-o", "t.age"]
                got, _, err = self.tlock(*(args + (["--armor"] if armored else [])))
                self.assertEqual(got, 0, err)
                self.assertEqual((self.f / "t.age").read_bytes().startswith(b"-----BEGIN AGE ENCRYPTED FILE-----"),
                                 armored)
                open_args = ["open", "t.age", "--relay", self.relay.url, "--chain-info", "chain.json"]
                if password:
                    open_args += ["--password-file", password]
                got, out, err, _ = vesperin(*open_args, cwd=self.f.path)
                self.assertEqual((got, out), (code, letter), err)

    def test_other_stanzas_beside_the_lock_are_named(self):
        # A bare age file may carry other stanzas (made by other tools):
        # open names each kind and count, never passing them over; a strong
        # sealed file with one is damaged (the core's unit tests).
        early = relay(self, latest=ROUND - 1)
        code, _, err = self.tlock("encrypt", "--round", ROUND, "--chain-info", "chain.json", "-i", "letter.txt",
                                  "-o", "t.age")
        self.assertEqual(code, 0, err)
        age = (self.f / "t.age").read_bytes()
        extra = b"-> X25519 " + b"A" * 43 + b"\n" + b"A" * 43 + b"\n-> scrypt " + b"A" * 22 + b" 18\n" + b"A" * 43 + b"\n"
        (self.f / "others.age").write_bytes(age.replace(b"\n--- ", b"\n" + extra + b"--- ", 1))
        code, out, err, _ = vesperin("open", "others.age", "--relay", early.url, "--chain-info", "chain.json",
                                     cwd=self.f.path)
        self.assertEqual((code, out), (EXIT_NOT_YET, b""), err)
        self.assertIn("besides its tlock stanza the age file holds other stanzas (1 of type X25519, 1 of type scrypt): "
                      "whoever holds their keys or passwords can open it without waiting for the round", err)

    def test_too_early_for_both(self):
        early = relay(self, latest=ROUND - 1)
        code, _, err = self.tlock("encrypt", "--round", ROUND, "--chain-info", "chain.json", "-i", "letter.txt",
                                  "-o", "t.age")
        self.assertEqual(code, 0, err)
        code, out, err, _ = vesperin("open", "t.age", "--relay", early.url, "--chain-info", "chain.json",
                                     cwd=self.f.path)
        self.assertEqual((code, out), (EXIT_NOT_YET, b""), err)
        self.assertIn("(by this computer's clock that has passed", err)
        code, out, err = self.tlock("decrypt", "--relay", early.url, "-i", "t.age")
        self.assertEqual((code, out), (1, b""), err)

    def test_an_empty_plaintext_without_its_final_chunk_is_refused(self):
        # tlock-js writes an empty plaintext with no final chunk, which the
        # age format forbids: it is no letter to hand out.
        (self.f / "empty.txt").write_bytes(b"")
        code, _, err = self.tlock("encrypt", "--round", ROUND, "--chain-info", "chain.json", "-i", "empty.txt",
                                  "-o", "t.age")
        self.assertEqual(code, 0, err)
        code, out, err, _ = vesperin("open", "t.age", "--relay", self.relay.url, "--chain-info", "chain.json",
                                     cwd=self.f.path)
        self.assertEqual((code, out), (EXIT_DAMAGED, b""), err)

    def test_the_go_implementations_quicknet_file(self):
        recorded = relay(self, recorded=QUICKNET_RECORDED)
        code, out, err, _ = vesperin("open", QUICKNET_FILE, "--relay", recorded.url)
        self.assertEqual((code, out), (EXIT_OK, b"hello world"), err)


# -- classic seals opened by the time server's clock --

@unittest.skipUnless(VESPERIN and VIEWER, "vesperin (build/native) or viewer.exe not built")
class ClassicOpen(unittest.TestCase):
    # 2031年2月3日4时5分6秒 on the viewer's clock is 2031-02-02 20:05:06 GMT.
    DUE = "Sun, 02 Feb 2031 20:05:06 GMT"
    EARLY = "Sun, 02 Feb 2031 20:05:05 GMT"
    LETTER = "亲爱的小雨：\n价格 €12\n"

    def setUp(self):
        self.f = Folder(self, "vesperin-classic-open-")
        (self.f / "classic.txt").write_text(self.LETTER, encoding="utf-8")
        for name, extra in (("c.exe", []), ("cp.exe", ["--password-file", "pw.txt"])):
            code, _, err, _ = vesperin("seal", "classic.txt", "--opens", "2031-02-03T04:05:06+08:00", "-o", name,
                                       *extra, cwd=self.f.path)
            self.assertEqual(code, EXIT_OK, err)

    def serve(self, *replies):
        server = TimeServer(replies=list(replies), lifetime=60).start()
        self.addCleanup(server.stop)
        return server

    def test_the_viewers_clock_and_rules(self):
        letter = self.LETTER.replace("\n", "\r\n").encode("utf-8")
        cases = [
            # (name, replies, file, password file, exit code, what stderr says)
            ("a second early", [Reply.date(self.EARLY)], "c.exe", None, EXIT_NOT_YET,
             "not yet: the letter opens at 2031年2月3日4时5分6秒 on the viewer's clock, 2031-02-02T20:05:06Z (UTC), "
             "2031-02-03T04:05:06+08:00 (GMT+8), 2031-02-02T21:05:06+01:00 (local time, CET); the time server "),
            ("at the moment", [Reply.date(self.DUE)], "c.exe", None, EXIT_OK, ""),
            ("a 404 that carries a Date", [Reply.date(self.DUE, status=404)], "c.exe", None, EXIT_OK, ""),
            ("a redirect, then the Date", [Reply(status=302, headers=[("Location", "/elsewhere")]),
                                           Reply.date(self.DUE)], "c.exe", None, EXIT_OK, ""),
            ("no Date header", [Reply(status=200)], "c.exe", None, EXIT_NO_TIME,
             "gave no time: answered 200 without a Date header the viewer reads"),
            ("closed without an answer", [Reply.close()], "c.exe", None, EXIT_NO_TIME, "gave no time"),
            ("with the password", [Reply.date(self.DUE)], "cp.exe", "pw.txt", EXIT_OK, ""),
            ("a wrong password", [Reply.date(self.DUE)], "cp.exe", "wrong.txt", EXIT_WRONG_PASSWORD, "wrong password"),
            ("a wrong password, too early", [Reply.date(self.EARLY)], "cp.exe", "wrong.txt", EXIT_NOT_YET, "not yet"),
        ]
        for name, replies, sealed, password, code, says in cases:
            with self.subTest(name):
                server = self.serve(*replies)
                args = ["open", sealed, "--time-server", server.url + "/"]
                if password:
                    args += ["--password-file", password]
                got, out, err, _ = vesperin(*args, cwd=self.f.path)
                self.assertEqual(got, code, err)
                self.assertIn(says, err)
                self.assertEqual(out, letter if code == EXIT_OK else b"")
                if code != EXIT_OK:
                    assert_no_secret(self, out, err)
                request = server.wait_request()
                self.assertEqual(request.line, b"GET /123.123 HTTP/1.1")
                self.assertEqual(request.header("If-Modified-Since"), "0")

    def test_the_default_server_through_the_proxy_variable(self):
        server = self.serve(Reply.date(self.DUE))
        got, out, err, _ = vesperin("open", "c.exe", cwd=self.f.path, env={"http_proxy": server.url})
        self.assertEqual(got, EXIT_OK, err)
        self.assertEqual(server.wait_request().line, b"GET http://example.com/123.123 HTTP/1.1")


# -- the Windows console program under Wine --

@unittest.skipUnless(VESPERIN_EXE and VESPERIN and PEERS_READY, "vesperin.exe, vesperin or the test peers not ready")
class StrongUnderWine(E2ETestCase):
    def wine(self, *args, cwd, env=None):
        environ = dict(self.env.environ)
        environ.update(env or {})
        started = time.monotonic()
        done = subprocess.run(["wine", str(VESPERIN_EXE), *map(str, args)], cwd=cwd, env=environ,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=120, start_new_session=True)
        return (done.returncode, done.stdout, done.stderr.decode("utf-8", "replace"), time.monotonic() - started)

    def setUp(self):
        super().setUp()
        self.work = self.dir / "work"
        self.work.mkdir()
        self.f = Folder(self, "vesperin-wine-strong-")
        for name in ("letter.txt", "pw.txt", "wrong.txt", "chain.json"):
            shutil.copy(self.f / name, self.work / name)

    def test_opens_what_the_native_build_sealed(self):
        good = relay(self, latest=ROUND)
        early = relay(self, latest=ROUND - 1)
        silent = [relay(self, latest=ROUND, mode="hang") for _ in range(2)]
        self.f.seal("good.exe", [good.url], password=True)
        self.f.seal("early.exe", [early.url], password=True)
        self.f.seal("silent.exe", [r.url for r in silent], password=True)
        data = (self.f / "good.exe").read_bytes()
        code, _, err, _ = vesperin("export", "good.exe", "-o", "good.age", cwd=self.f.path)
        self.assertEqual(code, EXIT_OK, err)
        tampered = bytearray(data)
        tampered[data.index((self.f / "good.age").read_bytes()) + (self.f / "good.age").stat().st_size - 20] ^= 0x01
        (self.work / "tampered.exe").write_bytes(bytes(tampered))
        for name in ("good.exe", "early.exe", "silent.exe"):
            shutil.copy(self.f / name, self.work / name)
        cases = [
            # (name, file, password file, exit code, what stderr says)
            ("at the round", "good.exe", "pw.txt", EXIT_OK, ""),
            ("one period before the round", "early.exe", "pw.txt", EXIT_NOT_YET,
             f"not yet: the letter opens at round {ROUND} of chain e498cbe2…, published 2025-06-01T12:00:00Z (UTC), "
             "2025-06-01T20:00:00+08:00 (GMT+8)"),
            ("all relays silent", "silent.exe", "pw.txt", EXIT_NO_TIME, "no answer within"),
            ("a changed byte", "tampered.exe", "pw.txt", EXIT_DAMAGED, "damaged"),
            ("a wrong password", "good.exe", "wrong.txt", EXIT_WRONG_PASSWORD, "wrong password"),
        ]
        for name, sealed, password, code, says in cases:
            with self.subTest(name):
                got, out, err, took = self.wine("open", sealed, "--password-file", password, cwd=self.work)
                self.assertEqual(got, code, err)
                self.assertIn(says, err)
                self.assertLess(took, WAIT_BOUND + 3)
                self.assertEqual(out, LETTER if code == EXIT_OK else b"")
                if code != EXIT_OK:
                    assert_no_secret(self, out, err)

        # export and inspect agree with the native build.
        got, out, err, _ = self.wine("export", "good.exe", "-o", "good.age", cwd=self.work)
        self.assertEqual(got, EXIT_OK, err)
        self.assertEqual((self.work / "good.age").read_bytes(), (self.f / "good.age").read_bytes())
        got, out, err, _ = self.wine("inspect", "--json", "good.exe", cwd=self.work)
        self.assertEqual(got, EXIT_OK, err)
        report = json.loads(out)
        self.assertEqual((report["kind"], report["round"], report["relays"], report["password_set"]),
                         ("strong", ROUND, [good.url], True))

        # Never written over the file it reads: the same file by another
        # path or a hard link, told by its volume and file index.
        os.link(self.work / "good.exe", self.work / "hard.exe")
        for output in (".\\good.exe", "hard.exe"):
            with self.subTest(output=output):
                got, out, err, _ = self.wine("export", "good.exe", "-o", output, cwd=self.work)
                self.assertEqual((got, out), (EXIT_USAGE, b""), err)
                self.assertIn(f"-o {output} is the same file as good.exe, which export reads", err)
                self.assertEqual((self.work / "good.exe").read_bytes(), data)

    def test_letters_with_files_both_ways(self):
        # Sealed by either build, opened by either, into a new folder: every
        # file byte for byte under its own name (the Chinese one too, in
        # either locale: the wide names, never the ANSI ones).
        good = relay(self, latest=ROUND)
        attach = write_attachments(self.work)
        write_attachments(self.f.path)
        expected = dict(attachments())
        got, out, err, _ = self.wine("seal", "letter.txt", "--strong", "--opens", OPENS, "--chain-info", "chain.json",
                                     "--relay", good.url, *attach, "-o", "w.exe", cwd=self.work)
        self.assertEqual(got, EXIT_OK, err)
        self.assertIn(f"             {CHINESE_NAME}  (25 bytes)", out.decode("utf-8"))
        code, _, err, _ = vesperin("seal", "letter.txt", "--strong", "--opens", OPENS, "--chain-info", "chain.json",
                                   "--relay", good.url, *attach, "-o", "n.exe", cwd=self.f.path)
        self.assertEqual(code, EXIT_OK, err)
        shutil.copy(self.f / "n.exe", self.work / "n.exe")
        shutil.copy(self.work / "w.exe", self.f / "w.exe")
        for sealed in ("w.exe", "n.exe"):
            with self.subTest(sealed=sealed, by="vesperin.exe"):
                got, out, err, _ = self.wine("open", sealed, "--files", f"out-{sealed}", cwd=self.work)
                self.assertEqual((got, out), (EXIT_OK, LETTER), err)
                self.assertEqual(files_in(self.work / f"out-{sealed}"), expected)
            with self.subTest(sealed=sealed, by="vesperin"):
                code, out, err, _ = vesperin("open", sealed, "--files", f"out-{sealed}", cwd=self.f.path)
                self.assertEqual((code, out), (EXIT_OK, LETTER), err)
                self.assertEqual(files_in(self.f / f"out-{sealed}"), expected)
        # Without --files, the note; into a folder not empty, nothing.
        got, out, err, _ = self.wine("open", "w.exe", cwd=self.work)
        self.assertEqual((got, out), (EXIT_OK, LETTER), err)
        self.assertIn("the letter holds 3 files besides its words; --files DIR saves them", err)
        got, out, err, _ = self.wine("open", "w.exe", "--files", "out-w.exe", cwd=self.work)
        self.assertEqual((got, out), (EXIT_USAGE, b""), err)
        self.assertEqual(files_in(self.work / "out-w.exe"), expected)
        got, out, err, _ = self.wine("inspect", "--json", "w.exe", cwd=self.work)
        self.assertEqual(json.loads(out)["files"], True, err)
        # Two names one to Windows: refused, nothing written.
        (self.work / "att" / "BIG.bin").write_bytes(b"x")
        got, out, err, _ = self.wine("seal", "letter.txt", "--strong", "--opens", OPENS, "--chain-info", "chain.json",
                                     "--relay", good.url, "--attach", "att/big.bin", "--attach", "att/BIG.bin", "-o",
                                     "twice.exe", cwd=self.work)
        self.assertEqual(got, EXIT_REFUSED, err)
        self.assertIn("is the same to Windows, which ignores case", err)
        self.assertFalse((self.work / "twice.exe").exists())

    @unittest.skipUnless(HOSTILE_ZIP_TOOL.is_file() and STRONG_VIEWER, "hostile_zip_tool or strong_viewer.exe not built")
    def test_hostile_archives_are_damaged_with_nothing_written(self):
        good = relay(self, latest=ROUND)  # kept: the letters ask it
        _, rows = hostile_letters(self, self.work, good.url)
        # Every archive whose names Windows would take otherwise, and the
        # first of each other kind.
        kinds = set()
        chosen = []
        for slug, zip_problem, letter_problem, what in rows:
            if zip_problem in ("bad-name", "same-name") or (zip_problem, letter_problem) not in kinds:
                chosen.append((slug, what))
            kinds.add((zip_problem, letter_problem))
        for slug, what in chosen:
            with self.subTest(slug, what=what):
                got, out, err, _ = self.wine("open", f"hostile/{slug}.exe", "--files", f"d-{slug}", cwd=self.work)
                if slug == "genuine":
                    self.assertEqual(got, EXIT_OK, err)
                    continue
                self.assertEqual((got, out), (EXIT_DAMAGED, b""), err)
                self.assertIn("damaged: the letter says it holds files, but they do not read", err)
                self.assertFalse((self.work / f"d-{slug}").exists(), "nothing made, nothing written")

    def test_seals_strongly_with_the_systems_random_source(self):
        good = relay(self, latest=ROUND)
        # The build under test carries the strong viewer: the Windows build
        # makes it before vesperin.exe, which embeds it.
        code, out, err, _ = self.wine("--version", cwd=self.work)
        self.assertEqual(code, EXIT_OK, err)
        self.assertIn("strong viewer image", out.decode())
        got, out, err, _ = self.wine("seal", "letter.txt", "--strong", "--opens", OPENS, "--chain-info", "chain.json",
                                     "--relay", good.url, "--password-file", "pw.txt", "-o", "w.exe", cwd=self.work)
        assert_no_secret(self, out, err)
        self.assertEqual(got, EXIT_OK, err)
        self.assertIn(f"round:     {ROUND} of chain e498cbe2…", out.decode())
        # Two seals of one letter differ throughout: fresh keys each time.
        got, _, err, _ = self.wine("seal", "letter.txt", "--strong", "--opens", OPENS, "--chain-info", "chain.json",
                                   "--relay", good.url, "-o", "w2.exe", cwd=self.work)
        self.assertEqual(got, EXIT_OK, err)
        code, out, err, _ = vesperin("open", self.work / "w.exe", "--password-file", self.f / "pw.txt")
        self.assertEqual((code, out), (EXIT_OK, LETTER), err)
        code, out, err, _ = vesperin("open", self.work / "w2.exe")
        self.assertEqual((code, out), (EXIT_OK, LETTER), err)

    @unittest.skipUnless(VIEWER, "viewer.exe not built")
    def test_without_the_generator_no_strong_seal_and_the_classic_one_seals(self):
        # Wine with bcrypt.dll turned off is a Windows without the
        # system-preferred generator, as Windows XP is: refused, nothing
        # written, nothing weaker taken instead.
        without = {"WINEDLLOVERRIDES": "winemenubuilder.exe=d;bcrypt=d"}
        good = relay(self, latest=ROUND)
        got, out, err, _ = self.wine("seal", "letter.txt", "--strong", "--opens", OPENS, "--chain-info", "chain.json",
                                     "--relay", good.url, "--password-file", "pw.txt", "-o", "w.exe", cwd=self.work,
                                     env=without)
        self.assertEqual((got, out), (EXIT_WRITE, b""), err)
        self.assertIn("the system's random source gave no random bytes, and a strong seal never uses weaker ones; "
                      "nothing was written", err)
        self.assertFalse((self.work / "w.exe").exists())
        (self.work / "classic.txt").write_text("信\n", encoding="utf-8")
        got, out, err, _ = self.wine("seal", "classic.txt", "--opens", "2031-02-03T04:05:06+08:00", "-o", "c.exe",
                                     cwd=self.work, env=without)
        self.assertEqual(got, EXIT_OK, err)
        self.assertTrue((self.work / "c.exe").read_bytes().startswith(VIEWER.read_bytes()))

    @unittest.skipUnless(VIEWER, "viewer.exe not built")
    def test_classic_open_by_the_time_server(self):
        (self.work / "classic.txt").write_text("信\n", encoding="utf-8")
        code, _, err, _ = vesperin("seal", "classic.txt", "--opens", "2031-02-03T04:05:06+08:00", "-o", "c.exe",
                                   cwd=self.work)
        self.assertEqual(code, EXIT_OK, err)
        for date, code, says in ((ClassicOpen.EARLY, EXIT_NOT_YET, "not yet: the letter opens at 2031年2月3日4时5分6秒"),
                                 (ClassicOpen.DUE, EXIT_OK, "")):
            with self.subTest(date=date):
                server = TimeServer(Reply.date(date), lifetime=60).start()
                self.addCleanup(server.stop)
                got, out, err, _ = self.wine("open", "c.exe", "--time-server", server.url, cwd=self.work)
                self.assertEqual(got, code, err)
                self.assertIn(says, err)
                self.assertEqual(out, "信\r\n".encode() if code == EXIT_OK else b"")
                self.assertEqual(server.wait_request().header("If-Modified-Since"), "0")


if __name__ == "__main__":
    unittest.main()
