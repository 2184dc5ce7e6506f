"""The recovery key on the command line, against the age format's
reference implementation (Debian's age and age-keygen), age-encryption and
tlock-js: a strong letter sealed with a key its sealer keeps opens with
that key at any time and asks no relay, opens with its round as before,
opens in age and age-encryption with the key, and reseals to a later round
with its password layer carried over as it is. Natively, on loopback
relays of the test chain.
"""

import json
import os
import pty
import select
import shutil
import stat
import subprocess
import time
import unittest

from relay import CHAIN_HASH, round_time
from test_cli_strong import (attachments, files_in, write_attachments, EXIT_DAMAGED, EXIT_NOT_YET, EXIT_OK, EXIT_REFUSED, EXIT_UNREADABLE, EXIT_USAGE, EXIT_WRITE,
                             LETTER, NODE, OPENS, PASSWORD, PEERS_READY, ROUND, VESPERIN, Folder, listing, node, relay,
                             vesperin, years_ahead)

EXIT_NOT_THE_KEY = 9
AGE = shutil.which("age")
AGE_KEYGEN = shutil.which("age-keygen")

# A later round of the test chain, also in the past (tlock-js checks the
# round's time by this computer's clock): a day after ROUND.
LATER_OPENS = "2025-06-02T12:00:00Z"
LATER_ROUND = ROUND + 86400 // 3


def age_with_passphrase(args, passphrase, cwd, timeout=60):
    """Debian's age, which reads a passphrase only from a terminal: run in a
    pseudo-terminal and answered there. (exit code, what it printed)."""
    pid, master = pty.fork()
    if pid == 0:
        os.chdir(cwd)
        os.execvp(AGE, [AGE, *map(str, args)])
    shown = b""
    answered = False
    deadline = time.monotonic() + timeout
    try:
        while time.monotonic() < deadline:
            ready, _, _ = select.select([master], [], [], 0.2)
            if ready:
                try:
                    chunk = os.read(master, 4096)
                except OSError:
                    break
                if not chunk:
                    break
                shown += chunk
                if not answered and b"passphrase" in shown.lower():
                    os.write(master, passphrase.encode("utf-8") + b"\n")
                    answered = True
        _, status = os.waitpid(pid, 0)
    finally:
        os.close(master)
    return os.waitstatus_to_exitcode(status), shown


def keygen(folder, name):
    """A new age-keygen identity file: (its path, its recipient)."""
    done = subprocess.run([AGE_KEYGEN, "-o", name], cwd=folder, capture_output=True, timeout=30)
    assert done.returncode == 0, done.stderr
    recipient = subprocess.run([AGE_KEYGEN, "-y", name], cwd=folder, capture_output=True, text=True, timeout=30)
    return folder / name, recipient.stdout.strip()


BECH32 = "qpzry9x8gf2tvdw0s3jn54khce6mua7l"


def _bech32_polymod(values):
    checksum = 1
    for value in values:
        top = checksum >> 25
        checksum = (checksum & 0x1FFFFFF) << 5 ^ value
        for i, g in enumerate((0x3B6A57B2, 0x26508E6D, 0x1EA119FA, 0x3D4233DD, 0x2A1462B3)):
            checksum ^= g if (top >> i) & 1 else 0
    return checksum


def recipient_text(key):
    """age's recipient text (age1…, Bech32) of 32 key bytes, whatever they are."""
    bits = int.from_bytes(key, "big") << 4  # 256 bits padded to 52 groups of 5
    data = [(bits >> 5 * (51 - i)) & 31 for i in range(52)]
    values = [ord(c) >> 5 for c in "age"] + [0] + [ord(c) & 31 for c in "age"] + data
    polymod = _bech32_polymod(values + [0] * 6) ^ 1
    return "age1" + "".join(BECH32[d] for d in data + [(polymod >> 5 * (5 - i)) & 31 for i in range(6)])


def recipient_key(text):
    """The 32 key bytes of a recipient text (its checksum not checked)."""
    bits = 0
    for c in text[4:-6]:
        bits = bits << 5 | BECH32.index(c)
    return (bits >> 4).to_bytes(32, "big")


def one_character_changed(text, at):
    """`text` with its character at `at` swapped for another of the Bech32 set."""
    upper = text[at].isupper()
    swapped = "q" if text[at].lower() != "q" else "p"
    return text[:at] + (swapped.upper() if upper else swapped) + text[at + 1:]


@unittest.skipUnless(VESPERIN and PEERS_READY and AGE and AGE_KEYGEN,
                     "vesperin (build/native), the test peers or Debian's age missing (scripts/setup.sh)")
class RecoveryKeyOnTheCommandLine(unittest.TestCase):
    def setUp(self):
        self.f = Folder(self, "vesperin-recovery-")
        # A relay one period behind the round: by drand, not yet.
        self.behind = relay(self, latest=ROUND - 1)

    def seal(self, out, *extra, password=False, opens=OPENS):
        args = ["seal", "letter.txt", "--strong", "--opens", opens, "--chain-info", "chain.json", "--relay",
                self.behind.url, "-o", out, *extra]
        if password:
            args += ["--password-file", "pw.txt"]
        return vesperin(*args, cwd=self.f.path)

    def inspect(self, name):
        code, out, err, _ = vesperin("inspect", "--json", name, cwd=self.f.path)
        self.assertIn(code, (EXIT_OK, EXIT_NOT_YET), err)
        return json.loads(out)

    def test_a_new_key_opens_the_letter_before_its_round_and_asks_no_relay(self):
        code, out, err, _ = self.seal("s.exe", "--new-recovery-key", "key.txt", password=True)
        self.assertEqual(code, EXIT_OK, err)
        key = self.f / "key.txt"
        self.assertEqual(stat.S_IMODE(key.stat().st_mode), 0o600, "readable by its owner only")
        text = key.read_text(encoding="utf-8")
        self.assertIn("# Vesperin recovery key", text)
        recipient = subprocess.run([AGE_KEYGEN, "-y", "key.txt"], cwd=self.f.path, capture_output=True, text=True,
                                   timeout=30).stdout.strip()
        self.assertTrue(recipient.startswith("age1"))
        self.assertIn(f"# public key: {recipient}\n", text)
        self.assertIn(f"recovery:  {recipient}", out.decode())
        self.assertIn("new key:   key.txt", out.decode())
        report = self.inspect("s.exe")
        self.assertEqual((report["whole"], report["recovery"], report["recovery_recipient"]), (True, True, recipient))

        # By the round: not yet. With the key: at once, and no relay asked.
        code, out, err, _ = vesperin("open", "s.exe", "--password-file", "pw.txt", cwd=self.f.path)
        self.assertEqual((code, out), (EXIT_NOT_YET, b""), err)
        asked = len(self.behind.requests())
        code, out, err, _ = vesperin("open", "s.exe", "--identity", "key.txt", "--password-file", "pw.txt",
                                     cwd=self.f.path)
        self.assertEqual((code, out), (EXIT_OK, LETTER), err)
        self.assertEqual(len(self.behind.requests()), asked, "the key asks no relay")
        code, out, err, _ = vesperin("open", "s.exe", "--identity", "key.txt", "--password-file", "wrong.txt",
                                     cwd=self.f.path)
        self.assertEqual((code, out), (8, b""), err)

        # A key file is never replaced: a second --new-recovery-key to it writes nothing.
        before = key.read_bytes()
        code, _, err, _ = self.seal("t.exe", "--new-recovery-key", "key.txt")
        self.assertEqual(code, EXIT_WRITE, err)
        self.assertIn("exists already: a key file is never replaced; nothing was written", err)
        self.assertEqual(key.read_bytes(), before)
        self.assertFalse((self.f / "t.exe").exists())

    def test_the_wrong_key_exits_9_and_prints_nothing_of_the_letter(self):
        code, _, err, _ = self.seal("s.exe", "--new-recovery-key", "key.txt")
        self.assertEqual(code, EXIT_OK, err)
        self.assertEqual(self.seal("plain.exe")[0], EXIT_OK)
        keygen(self.f.path, "other.txt")
        cases = [
            # (name, file, key, exit code, what stderr says)
            ("another key", "s.exe", "other.txt", EXIT_NOT_THE_KEY, "the key in other.txt does not open this letter"),
            ("a letter sealed without a key", "plain.exe", "key.txt", EXIT_NOT_THE_KEY, "does not open this letter"),
            ("a file that is no identity file", "s.exe", "letter.txt", EXIT_USAGE,
             "--identity letter.txt line 1 is neither a comment nor an age identity"),
        ]
        for name, sealed, key, code, says in cases:
            with self.subTest(name):
                got, out, err, _ = vesperin("open", sealed, "--identity", key, cwd=self.f.path)
                self.assertEqual((got, out), (code, b""), err)
                self.assertIn(says, err)
        self.assertEqual(self.behind.requests(), [], "no relay was asked")

    def test_age_keygens_keys_work_both_ways(self):
        identity, recipient = keygen(self.f.path, "k.txt")
        (self.f / "pub.txt").write_text(recipient + "\n", encoding="utf-8")
        for name, given in (("a recipient", recipient), ("age-keygen's identity file", "k.txt"),
                            ("age-keygen -y's output", "pub.txt")):
            with self.subTest(name):
                code, _, err, _ = self.seal("s.exe", "--recovery-key", given)
                self.assertEqual(code, EXIT_OK, err)
                self.assertEqual(self.inspect("s.exe")["recovery_recipient"], recipient)
                code, out, err, _ = vesperin("open", "s.exe", "--identity", identity, cwd=self.f.path)
                self.assertEqual((code, out), (EXIT_OK, LETTER), err)
        got, _, err, _ = vesperin("seal", "letter.txt", "--opens", OPENS, "--recovery-key", recipient, "-o", "c.exe",
                                  cwd=self.f.path)
        self.assertEqual(got, EXIT_USAGE, err)
        self.assertIn("--recovery-key belongs to a strong seal: add --strong", err)

    def test_a_key_given_for_sealing_is_refused_with_its_reason(self):
        # Each refusal before a letter is sealed to a key that would not
        # open it, or to a key nobody meant.
        identity, recipient = keygen(self.f.path, "k.txt")
        _, other = keygen(self.f.path, "other.txt")
        keygen_file = identity.read_text(encoding="utf-8")
        secret = keygen_file.splitlines()[2]
        self.assertTrue(secret.startswith("AGE-SECRET-KEY-1"))
        high = bytearray(recipient_key(recipient))
        high[31] |= 0x80  # bit 255: X25519 ignores it, age's key derivation does not
        files = {
            "broken.txt": keygen_file.replace(secret, one_character_changed(secret, 40)),
            "edited.txt": keygen_file.replace(recipient, other),
            "two.txt": keygen_file + (self.f / "other.txt").read_text(encoding="utf-8"),
            "pub-bad.txt": one_character_changed(recipient, 30) + "\n",
            "comments.txt": "# a recipient goes here\n\n",
        }
        for name, text in files.items():
            (self.f / name).write_text(text, encoding="utf-8")
        cases = [
            # (name, --recovery-key, exit code, what stderr says)
            ("a bad checksum", one_character_changed(recipient, 30), EXIT_USAGE,
             "is no age recipient: its checksum fails"),
            ("in upper case", recipient.upper(), EXIT_USAGE, "is in upper or mixed case"),
            ("in mixed case", "Age1" + recipient[4:], EXIT_USAGE, "is in upper or mixed case"),
            ("bit 255 set", recipient_text(bytes(high)), EXIT_USAGE,
             "names a key no identity can open a stanza for"),
            ("a point of small order", recipient_text(bytes(32)), EXIT_USAGE,
             "names a key no identity can open a stanza for"),
            ("the secret key pasted", secret, EXIT_USAGE,
             "--recovery-key was given a secret key (AGE-SECRET-KEY-1…), which stays in its file"),
            ("an identity line that does not decode", "broken.txt", EXIT_USAGE,
             "--recovery-key broken.txt line 3 is no valid age identity"),
            ("a public key comment that disagrees", "edited.txt", EXIT_USAGE,
             '--recovery-key edited.txt line 2: its "# public key:" names another key than the file holds'),
            ("two keys", "two.txt", EXIT_USAGE, "--recovery-key two.txt names more than one key (line 6 is another)"),
            ("a recipient line with a bad checksum", "pub-bad.txt", EXIT_USAGE,
             "--recovery-key pub-bad.txt line 1 is no age recipient: its checksum fails"),
            ("comments only", "comments.txt", EXIT_USAGE,
             "--recovery-key comments.txt holds no age recipient (age1…) and no identity (AGE-SECRET-KEY-1…)"),
            ("a file that is no key file", "letter.txt", EXIT_USAGE,
             "--recovery-key letter.txt line 1 is neither a comment, an age recipient (age1…) nor an identity"),
            ("a missing file", "nowhere.txt", EXIT_UNREADABLE, "cannot read nowhere.txt: no such file"),
        ]
        before = listing(self.f.path)
        for name, given, code, says in cases:
            with self.subTest(name):
                got, out, err, _ = self.seal("x.exe", "--recovery-key", given)
                self.assertEqual((got, out), (code, b""), err)
                self.assertIn(says, err)
                self.assertEqual(len(err.splitlines()), 1, err)
                self.assertNotIn(secret[16:], err, "the secret is never shown")
                self.assertEqual(listing(self.f.path), before, "nothing written")
        got, _, err, _ = self.seal("x.exe", "--recovery-key", recipient, "--new-recovery-key", "n.txt")
        self.assertEqual(got, EXIT_USAGE, err)
        self.assertIn("give either --recovery-key or --new-recovery-key, not both", err)

    def test_a_new_key_file_that_cannot_be_written_seals_nothing(self):
        (self.f / "old-key.txt").write_text("# an earlier key\n", encoding="utf-8")
        os.symlink("elsewhere.txt", self.f / "link-key.txt")
        cases = [
            # (name, --new-recovery-key, what stderr says)
            ("a file is there", "old-key.txt", '"old-key.txt" exists already: a key file is never replaced; '
                                               "nothing was written"),
            ("a symbolic link is there", "link-key.txt", '"link-key.txt" exists already'),
            ("its folder takes no files", "/proc/key.txt", 'cannot create a temporary file in "/proc"'),
            ("its folder is missing", "nowhere/key.txt", 'output folder "nowhere" does not exist'),
        ]
        before = listing(self.f.path)
        for name, key, says in cases:
            with self.subTest(name):
                code, out, err, _ = self.seal("s.exe", "--new-recovery-key", key)
                self.assertEqual((code, out), (EXIT_WRITE, b""), err)
                self.assertIn(says, err)
                self.assertNotIn("recovery key was written", err, "no key was written")
                self.assertEqual(listing(self.f.path), before, "nothing written")
                self.assertEqual((self.f / "old-key.txt").read_text(encoding="utf-8"), "# an earlier key\n")
        # The key written, the sealed file not: the message says where the key is.
        code, out, err, _ = self.seal("/proc/s.exe", "--new-recovery-key", "new-key.txt")
        self.assertEqual((code, out), (EXIT_WRITE, b""), err)
        self.assertIn('cannot create a temporary file in "/proc"', err)
        self.assertIn("the new recovery key was written to new-key.txt", err)
        done = subprocess.run([AGE_KEYGEN, "-y", "new-key.txt"], cwd=self.f.path, capture_output=True, timeout=30)
        self.assertEqual(done.returncode, 0, done.stderr)
        # -o naming the new key's file by another path: the key stays, the
        # sealed file is not written over it.
        code, out, err, _ = self.seal("./same-key.txt", "--new-recovery-key", "same-key.txt")
        self.assertEqual((code, out), (EXIT_USAGE, b""), err)
        self.assertIn("-o ./same-key.txt is the same file as the new recovery key's, same-key.txt, written just now", err)
        done = subprocess.run([AGE_KEYGEN, "-y", "same-key.txt"], cwd=self.f.path, capture_output=True, timeout=30)
        self.assertEqual(done.returncode, 0, done.stderr)

    def test_age_and_age_encryption_open_the_exported_letter_with_the_key(self):
        for password in (False, True):
            with self.subTest(password=password):
                code, _, err, _ = self.seal("s.exe", "--new-recovery-key", f"key{int(password)}.txt",
                                            password=password)
                self.assertEqual(code, EXIT_OK, err)
                code, _, err, _ = vesperin("export", "s.exe", "-o", "s.age", cwd=self.f.path)
                self.assertEqual(code, EXIT_OK, err)
                done = subprocess.run([AGE, "-d", "-i", f"key{int(password)}.txt", "-o", "out.bin", "s.age"],
                                      cwd=self.f.path, capture_output=True, timeout=60)
                self.assertEqual(done.returncode, 0, done.stderr)
                plain = (self.f / "out.bin").read_bytes()
                if password:
                    # The inner layer is age's scrypt: age opens it with the password.
                    (self.f / "inner.age").write_bytes(plain)
                    (self.f / "out.bin").unlink()
                    code, shown = age_with_passphrase(["-d", "-o", "out.bin", "inner.age"], PASSWORD, self.f.path)
                    self.assertEqual(code, 0, shown)
                    plain = (self.f / "out.bin").read_bytes()
                self.assertEqual(plain, LETTER)
                (self.f / "out.bin").unlink()
                code, plain, err = node("age.mjs", "decrypt", "--identity", f"key{int(password)}.txt", "-i", "s.age",
                                        cwd=self.f.path)
                self.assertEqual(code, 0, err)
                if password:
                    (self.f / "inner.age").write_bytes(plain)
                    code, plain, err = node("age.mjs", "decrypt", "--passphrase-file", "passphrase.txt",
                                            "-i", "inner.age", cwd=self.f.path)
                    self.assertEqual(code, 0, err)
                self.assertEqual(plain, LETTER)

    def test_tlock_js_still_opens_it_at_its_round(self):
        out = relay(self, latest=ROUND)
        code, _, err, _ = self.seal("s.exe", "--new-recovery-key", "key.txt")
        self.assertEqual(code, EXIT_OK, err)
        code, _, err, _ = vesperin("export", "s.exe", "-o", "s.age", cwd=self.f.path)
        self.assertEqual(code, EXIT_OK, err)
        code, plain, err = node("tlock.mjs", "decrypt", "--relay", out.url, "--chain-info", "chain.json", "-i", "s.age",
                                cwd=self.f.path)
        self.assertEqual((code, plain), (0, LETTER), err)
        code, plain, err, _ = vesperin("open", "s.exe", "--relay", out.url, cwd=self.f.path)
        self.assertEqual((code, plain), (EXIT_OK, LETTER), err)

    def test_reseal_moves_the_letter_to_a_later_round_with_its_key_and_password(self):
        code, _, err, _ = self.seal("s.exe", "--new-recovery-key", "key.txt", password=True)
        self.assertEqual(code, EXIT_OK, err)
        recipient = self.inspect("s.exe")["recovery_recipient"]
        code, out, err, _ = vesperin("reseal", "s.exe", "--identity", "key.txt", "--opens", LATER_OPENS, "-o",
                                     "later.exe", cwd=self.f.path)
        self.assertEqual(code, EXIT_OK, err)
        self.assertIn("letter:    inside its password layer, carried over as it was", out.decode())
        report = self.inspect("later.exe")
        self.assertEqual((report["round"], report["password_set"], report["recovery_recipient"], report["relays"]),
                         (LATER_ROUND, True, recipient, [self.behind.url]))
        self.assertEqual(round_time(LATER_ROUND), round_time(ROUND) + 86400)

        # Only at the later round, by drand: vesperin open and tlock-js alike.
        cases = [("one period before", LATER_ROUND - 1, EXIT_NOT_YET), ("at the round", LATER_ROUND, EXIT_OK)]
        for name, latest, expected in cases:
            with self.subTest(name):
                at = relay(self, latest=latest)
                code, out, err, _ = vesperin("open", "later.exe", "--relay", at.url, "--password-file", "pw.txt",
                                             cwd=self.f.path)
                self.assertEqual((code, out), (expected, LETTER if expected == EXIT_OK else b""), err)
        at = relay(self, latest=LATER_ROUND)
        self.assertEqual(vesperin("export", "later.exe", "-o", "later.age", cwd=self.f.path)[0], EXIT_OK)
        code, inner, err = node("tlock.mjs", "decrypt", "--relay", at.url, "--chain-info", "chain.json", "-i",
                                "later.age", cwd=self.f.path)
        self.assertEqual(code, 0, err)
        (self.f / "inner.age").write_bytes(inner)
        code, plain, err = node("age.mjs", "decrypt", "--passphrase-file", "passphrase.txt", "-i", "inner.age",
                                cwd=self.f.path)
        self.assertEqual((code, plain), (0, LETTER), err)
        # And still with the key.
        code, out, err, _ = vesperin("open", "later.exe", "--identity", "key.txt", "--password-file", "pw.txt",
                                     cwd=self.f.path)
        self.assertEqual((code, out), (EXIT_OK, LETTER), err)

    def test_reseal_carries_a_letters_files_over(self):
        # Its archive as it is, or the password layer around it: the new
        # letter says it holds files and gives the same ones.
        attach = write_attachments(self.f.path)
        expected = dict(attachments())
        for password in (False, True):
            with self.subTest(password=password):
                tag = "pw" if password else "plain"
                code, _, err, _ = self.seal(f"{tag}.exe", *attach, "--new-recovery-key", f"{tag}-key.txt",
                                            password=password)
                self.assertEqual(code, EXIT_OK, err)
                code, out, err, _ = vesperin("reseal", f"{tag}.exe", "--identity", f"{tag}-key.txt", "--opens",
                                             LATER_OPENS, "-o", f"{tag}-later.exe", cwd=self.f.path)
                self.assertEqual(code, EXIT_OK, err)
                self.assertIn("inside its password layer, carried over as it was, with its files" if password
                              else "letter:    its words and files, carried over as they were", out.decode())
                report = self.inspect(f"{tag}-later.exe")
                self.assertEqual((report["round"], report["files"], report["password_set"]),
                                 (LATER_ROUND, True, password))
                pw = ["--password-file", "pw.txt"] if password else []
                code, out, err, _ = vesperin("open", f"{tag}-later.exe", "--identity", f"{tag}-key.txt", *pw,
                                             "--files", f"{tag}-out", cwd=self.f.path)
                self.assertEqual((code, out), (EXIT_OK, LETTER), err)
                self.assertEqual(files_in(self.f / f"{tag}-out"), expected)
                at = relay(self, latest=LATER_ROUND)
                code, out, err, _ = vesperin("open", f"{tag}-later.exe", "--relay", at.url, *pw, cwd=self.f.path)
                self.assertEqual((code, out), (EXIT_OK, LETTER), err)
                self.assertIn("the letter holds 3 files besides its words", err)

    def test_a_reseal_of_an_exported_password_letter_with_files_keeps_them_as_files(self):
        # The exported age file has no tail, and its password layer cannot be
        # opened to look: the reseal carries it in a tail that does not say
        # files, and the letter's archive inside is still read as its files.
        attach = write_attachments(self.f.path)
        code, _, err, _ = self.seal("pw.exe", *attach, "--new-recovery-key", "key.txt", password=True)
        self.assertEqual(code, EXIT_OK, err)
        self.assertEqual(vesperin("export", "pw.exe", "-o", "pw.age", cwd=self.f.path)[0], EXIT_OK)
        code, out, err, _ = vesperin("reseal", "pw.age", "--identity", "key.txt", "--opens", LATER_OPENS,
                                     "--chain-info", "chain.json", "--relay", "http://127.0.0.1:9/", "-o",
                                     "later.exe", cwd=self.f.path)
        self.assertEqual(code, EXIT_OK, err)
        at = relay(self, latest=LATER_ROUND)
        for how in (["--identity", "key.txt"], ["--relay", at.url]):
            with self.subTest(how=how[0]):
                out_dir = f"out{how[0]}"
                code, out, err, _ = vesperin("open", "later.exe", *how, "--password-file", "pw.txt", "--files",
                                             out_dir, cwd=self.f.path)
                self.assertEqual((code, out), (EXIT_OK, LETTER), err)
                self.assertEqual(files_in(self.f / out_dir), dict(attachments()))

    def test_every_refused_reseal_exits_non_zero_and_writes_nothing(self):
        # `vesperin reseal keep.exe ... -o new.exe && rm keep.exe` must never
        # remove the only copy: every refusal exits non-zero, writes nothing
        # and leaves the letter it read as it was.
        code, _, err, _ = self.seal("s.exe", "--new-recovery-key", "key.txt")
        self.assertEqual(code, EXIT_OK, err)
        self.assertEqual(vesperin("export", "s.exe", "-o", "s.age", cwd=self.f.path)[0], EXIT_OK)
        recipient = subprocess.run([AGE_KEYGEN, "-y", "key.txt"], cwd=self.f.path, capture_output=True, text=True,
                                   timeout=30).stdout.strip()
        # Age files for the key alone, of what no strong letter holds.
        for name, plain in (("latin1", "café".encode("latin-1")), ("zero", b"ab\x00c")):
            (self.f / f"{name}.bin").write_bytes(plain)
            done = subprocess.run([AGE, "-r", recipient, "-o", f"{name}.age", f"{name}.bin"], cwd=self.f.path,
                                  capture_output=True, timeout=30)
            self.assertEqual(done.returncode, 0, done.stderr)
        keygen(self.f.path, "other.txt")
        (self.f / "old-key.txt").write_text("# an earlier key\n", encoding="utf-8")
        (self.f / "chain-not-json.json").write_text("public_key=aee0")
        os.link(self.f / "s.exe", self.f / "hard.exe")
        os.symlink("s.exe", self.f / "sym.exe")
        bad = one_character_changed(recipient, 30)
        reseal = ["reseal", "s.exe", "--identity", "key.txt", "--opens", LATER_OPENS, "-o", "new.exe"]
        cases = [
            # (name, arguments, exit code, what stderr says)
            ("a bad --recovery-key", reseal + ["--recovery-key", bad], EXIT_USAGE,
             f'--recovery-key "{bad}" is no age recipient: its checksum fails'),
            ("--new-recovery-key in a missing folder", reseal + ["--new-recovery-key", "nowhere/k.txt"], EXIT_WRITE,
             'output folder "nowhere" does not exist'),
            ("--new-recovery-key where a file is", reseal + ["--new-recovery-key", "old-key.txt"], EXIT_WRITE,
             '"old-key.txt" exists already: a key file is never replaced; nothing was written'),
            ("a bad --relay", reseal + ["--relay", "ftp://relay.example"], EXIT_USAGE,
             'bad relay "ftp://relay.example"'),
            ("a --chain-info that is no JSON", reseal + ["--chain-info", "chain-not-json.json"], EXIT_USAGE,
             "--chain-info chain-not-json.json is not one JSON object"),
            ("a missing --chain-info", reseal + ["--chain-info", "nowhere.json"], EXIT_UNREADABLE,
             "cannot read nowhere.json: no such file"),
            ("an age file of another chain than quicknet", ["reseal", "s.age"] + reseal[2:], EXIT_USAGE,
             f"the age file is locked to chain {CHAIN_HASH}, not drand quicknet: give the chain to reseal to with "
             "--chain-info"),
            ("an age file of another chain, without its relays", ["reseal", "s.age"] + reseal[2:] +
             ["--chain-info", "chain.json"], EXIT_USAGE,
             f"the age file names no relays, and drand's public relays serve quicknet alone: give the relays of "
             f"chain {CHAIN_HASH} with --relay"),
            ("an inner letter that is not UTF-8", ["reseal", "latin1.age"] + reseal[2:], EXIT_REFUSED,
             "the letter inside latin1.age is not UTF-8 text, which a strong letter is; nothing was written"),
            ("an inner letter with a zero character", ["reseal", "zero.age"] + reseal[2:], EXIT_REFUSED,
             "the letter inside zero.age holds a zero character, which a strong letter never does; nothing was "
             "written"),
            ("the wrong key", reseal[:3] + ["other.txt"] + reseal[4:], 9,
             "the key in other.txt does not open this letter"),
            ("a letter that is no sealed file", ["reseal", "letter.txt"] + reseal[2:], EXIT_DAMAGED,
             "not a sealed file"),
            ("-o the letter itself", reseal[:-1] + ["s.exe"], EXIT_USAGE,
             "-o s.exe is the same file as s.exe, which reseal reads"),
            ("-o the letter by another path", reseal[:-1] + ["./s.exe"], EXIT_USAGE,
             "-o ./s.exe is the same file as s.exe, which reseal reads"),
            ("-o a hard link to the letter", reseal[:-1] + ["hard.exe"], EXIT_USAGE,
             "-o hard.exe is the same file as s.exe, which reseal reads"),
            ("-o a symbolic link to the letter", reseal[:-1] + ["sym.exe"], EXIT_USAGE,
             "-o sym.exe is the same file as s.exe, which reseal reads"),
            ("-o the key", reseal[:-1] + ["key.txt"], EXIT_USAGE,
             "-o key.txt is the same file as key.txt, which reseal reads"),
        ]
        letter = (self.f / "s.exe").read_bytes()
        key = (self.f / "key.txt").read_bytes()
        before = listing(self.f.path)
        for name, args, code, says in cases:
            with self.subTest(name):
                got, out, err, _ = vesperin(*args, cwd=self.f.path)
                self.assertEqual((got, out), (code, b""), err)
                self.assertIn(says, err)
                self.assertEqual(len(err.splitlines()), 1, err)
                self.assertEqual(listing(self.f.path), before, "nothing written")
                self.assertEqual((self.f / "s.exe").read_bytes(), letter)
                self.assertEqual((self.f / "key.txt").read_bytes(), key)
                self.assertTrue((self.f / "sym.exe").is_symlink())
        self.assertEqual(self.behind.requests(), [], "no relay was asked")

        # With the age file's chain and its relays named, the same age file reseals.
        code, _, err, _ = vesperin("reseal", "s.age", "--identity", "key.txt", "--opens", LATER_OPENS, "--chain-info",
                                   "chain.json", "--relay", self.behind.url, "-o", "new.exe", cwd=self.f.path)
        self.assertEqual(code, EXIT_OK, err)
        report = self.inspect("new.exe")
        self.assertEqual((report["round"], report["recovery_recipient"], report["relays"]),
                         (LATER_ROUND, recipient, [self.behind.url]))

    def test_with_a_key_a_date_beyond_ten_years_is_sealed_after_a_warning(self):
        far = years_ahead(11)
        code, _, err, _ = self.seal("far.exe", opens=far)
        self.assertEqual(code, EXIT_REFUSED, err)
        self.assertIn("a later date needs a recovery key", err)
        code, _, err, _ = self.seal("far.exe", "--new-recovery-key", "key.txt", opens=far)
        self.assertEqual(code, EXIT_OK, err)
        self.assertIn("note: the letter opens more than 10 years ahead: drand may well have stopped by then, and the "
                      "letter would then open only with its recovery key", err)
        code, out, err, _ = vesperin("open", "far.exe", "--identity", "key.txt", cwd=self.f.path)
        self.assertEqual((code, out), (EXIT_OK, LETTER), err)


if __name__ == "__main__":
    unittest.main()
